// What the running vexmora.exe's window shows, for tests/win32/run: the edit
// box, each list's row count and rows, and part 0 of the status bar, printed as
// UTF-8 lines:
//   编辑框1：TEXT
//   题目：COUNT, then one line per row
//   答案：COUNT, then one line per row
//   状态条1：TEXT
// Exit code 1 when there is no such window or its process cannot be read.
//
// The list views and the status bar answer with texts only into memory of the
// window's own process (the system copies nothing across processes for their
// messages), so the buffers are made inside the program and read back.

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <commctrl.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

// The control identifiers the window gives its children.
constexpr int kEditId = 100, kQuestionsId = 101, kAnswersId = 102, kStatusId = 103;
constexpr int kMaxText = 4096;  // characters; a shown row is far shorter

void print(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// A block of memory inside the window's process, for one message at a time.
class Remote {
public:
    explicit Remote(HWND window) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        process_ =
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process_)
            base_ = static_cast<char*>(
                VirtualAllocEx(process_, nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    ~Remote() {
        if (base_) VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
        if (process_) CloseHandle(process_);
    }
    Remote(const Remote&) = delete;
    Remote& operator=(const Remote&) = delete;

    bool ok() const { return base_ != nullptr; }

    // Row `row` of a list view.
    std::wstring listText(HWND list, int row) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = reinterpret_cast<wchar_t*>(base_ + sizeof item);
        item.cchTextMax = kMaxText;
        if (!WriteProcessMemory(process_, base_, &item, sizeof item, nullptr)) return L"?";
        const auto n = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                    reinterpret_cast<LPARAM>(base_));
        return readText(sizeof item, static_cast<std::size_t>(n));
    }

    // Part 0 of a status bar.
    std::wstring statusText(HWND status) {
        const auto n = LOWORD(SendMessageW(status, SB_GETTEXTLENGTHW, 0, 0));
        if (n >= kMaxText) return L"?";
        SendMessageW(status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(base_));
        return readText(0, n);
    }

private:
    static constexpr std::size_t kSize = sizeof(LVITEMW) + (kMaxText + 1) * sizeof(wchar_t);

    std::wstring readText(std::size_t offset, std::size_t length) {
        std::wstring text(length, L'\0');
        if (length > 0 && !ReadProcessMemory(process_, base_ + offset, text.data(),
                                             length * sizeof(wchar_t), nullptr))
            return L"?";
        return text;
    }

    HANDLE process_ = nullptr;
    char* base_ = nullptr;
};

}  // namespace

int main() {
    _setmode(_fileno(stdout), _O_BINARY);  // lines end in \n alone, as the shell reads them
    const HWND window = FindWindowW(L"VexmoraMainWindow", nullptr);
    if (!window) {
        std::fputs("no vexmora window\n", stderr);
        return 1;
    }
    Remote remote(window);
    if (!remote.ok()) {
        std::fputs("cannot reach the window's process\n", stderr);
        return 1;
    }
    // WM_GETTEXT is one of the messages the system does copy across processes.
    wchar_t edit[kMaxText] = L"";
    SendDlgItemMessageW(window, kEditId, WM_GETTEXT, kMaxText, reinterpret_cast<LPARAM>(edit));
    print(std::wstring(L"\u7F16\u8F91\u6846"
                       L"1\uFF1A") +
          edit);                                                                    // 编辑框1：
    for (const auto& [id, name] : {std::pair{kQuestionsId, L"\u9898\u76EE\uFF1A"},  // 题目：
                                   std::pair{kAnswersId, L"\u7B54\u6848\uFF1A"}}) {  // 答案：
        const HWND list = GetDlgItem(window, id);
        const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        print(name + std::to_wstring(count));
        for (int row = 0; row < count; ++row) print(remote.listText(list, row));
    }
    print(std::wstring(L"\u72B6\u6001\u6761"
                       L"1\uFF1A") +  // 状态条1：
          remote.statusText(GetDlgItem(window, kStatusId)));
    return 0;
}

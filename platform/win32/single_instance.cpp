#include "platform/single_instance.h"

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

namespace vex::platform {
namespace {

// How long a later start waits for the running program to take its request.
constexpr DWORD kAnswerMs = 10'000;
// WM_COPYDATA's dwData of a request, so that another program's copy is known
// for none; and a request is a source's name: anything longer is none.
constexpr ULONG_PTR kRequestTag = 0x56455831;  // "VEX1"
constexpr DWORD kMaxRequestBytes = 1 << 20;
// Posted by the receiver to itself: gives the requests taken to the program,
// after WM_COPYDATA has answered the later start.
constexpr UINT kTakeRequests = WM_APP + 1;
constexpr wchar_t kReceiverClass[] = L"VexmoraLaterStart";

// The name of the program's place in `folder`, the same however the folder was
// written (its long form, in one case: NTFS names ignore case). A kernel
// object's name takes no backslash but its namespace's and is at most MAX_PATH
// long, so the folder is hashed; the standard library's hash is the same in
// every start of one program.
std::wstring placeName(const std::filesystem::path& folder) {
    std::wstring path = folder.native();
    if (const DWORD n = GetLongPathNameW(path.c_str(), nullptr, 0)) {
        std::wstring full(n, L'\0');
        const DWORD written = GetLongPathNameW(path.c_str(), full.data(), n);
        if (written > 0 && written < n) path.assign(full.data(), written);
    }
    if (!path.empty()) CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    wchar_t hash[17];
    std::swprintf(hash, 17, L"%016llx",
                  static_cast<unsigned long long>(std::hash<std::wstring>{}(path)));
    return L"Vexmora-" + std::wstring(hash);
}

}  // namespace

// The place is a mutex the holder's main thread owns while it runs (Local\: of
// this user's session); an event says its receiver, a message-only window named
// like the place, takes requests (WM_COPYDATA). A holder that died leaves the
// mutex abandoned, which the next start owns.
class SingleInstance::Impl {
public:
    explicit Impl(const std::filesystem::path& folder) : name(placeName(folder)) {
        mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
        ready = CreateEventW(nullptr, TRUE, FALSE, (L"Local\\" + name + L"-ready").c_str());
    }
    ~Impl() {
        if (receiver) DestroyWindow(receiver);
        if (holds) {
            if (ready) ResetEvent(ready);
            ReleaseMutex(mutex);
        }
        if (ready) CloseHandle(ready);
        if (mutex) CloseHandle(mutex);
    }
    // Owns the mutex when it is free, waiting at most `ms`. Without a mutex
    // (none could be made) the program runs as it would without one, rather
    // than not at all.
    bool take(DWORD ms) {
        if (!mutex) return holds = true;
        if (!holds) {
            const DWORD result = WaitForSingleObject(mutex, ms);
            holds = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
        }
        return holds;
    }
    static LRESULT CALLBACK receiverProc(HWND, UINT, WPARAM, LPARAM);

    std::wstring name;
    HANDLE mutex = nullptr;
    HANDLE ready = nullptr;
    HWND receiver = nullptr;
    bool holds = false;
    std::function<void(std::string)> received;
    std::vector<std::string> taken;  // requests answered, not yet given to received
};

LRESULT CALLBACK SingleInstance::Impl::receiverProc(HWND hwnd, UINT message, WPARAM wParam,
                                                    LPARAM lParam) {
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data->dwData != kRequestTag || data->cbData > kMaxRequestBytes) return FALSE;
        self->taken.emplace_back(static_cast<const char*>(data->lpData), data->cbData);
        // The later start waits in SendMessage until this returns: it is answered
        // now, and the request (a download, maybe) runs after.
        PostMessageW(hwnd, kTakeRequests, 0, 0);
        return TRUE;
    }
    if (self && message == kTakeRequests) {
        std::vector<std::string> requests = std::move(self->taken);
        self->taken.clear();
        for (std::string& request : requests) self->received(std::move(request));
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

SingleInstance::SingleInstance(const std::filesystem::path& folder)
    : d_(std::make_unique<Impl>(folder)) {
    d_->take(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::holdsPlace() const {
    return d_->holds;
}

bool SingleInstance::handOver(std::string_view request) {
    if (!d_->ready || request.size() > kMaxRequestBytes) return false;
    const ULONGLONG deadline = GetTickCount64() + kAnswerMs;
    const auto remaining = [deadline] {
        const ULONGLONG now = GetTickCount64();
        return static_cast<DWORD>(now < deadline ? deadline - now : 0);
    };
    // Until the holder's receiver is there, or the holder has ended.
    HANDLE waitFor[] = {d_->ready, d_->mutex};
    const DWORD woke = WaitForMultipleObjects(2, waitFor, FALSE, remaining());
    if (woke == WAIT_OBJECT_0 + 1 || woke == WAIT_ABANDONED_0 + 1) {
        d_->holds = true;
        return false;
    }
    if (woke == WAIT_OBJECT_0) {
        if (const HWND receiver =
                FindWindowExW(HWND_MESSAGE, nullptr, kReceiverClass, d_->name.c_str())) {
            // The holder brings its window to the front: Windows lets it only when
            // the process the player just started (this one) allows it.
            DWORD holder = 0;
            GetWindowThreadProcessId(receiver, &holder);
            AllowSetForegroundWindow(holder);
            COPYDATASTRUCT data{kRequestTag, static_cast<DWORD>(request.size()),
                                const_cast<char*>(request.data())};
            DWORD_PTR answer = FALSE;
            if (SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                    SMTO_ABORTIFHUNG, remaining(), &answer) &&
                answer == TRUE)
                return true;
        }
    }
    // No answer: the holder is ending, and its place comes free in a moment.
    d_->take(remaining());
    return false;
}

void SingleInstance::listen(std::function<void(std::string request)> received) {
    if (!d_->holds || !d_->ready) return;
    d_->received = std::move(received);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Impl::receiverProc;
    wc.hInstance = instance;
    wc.lpszClassName = kReceiverClass;
    RegisterClassExW(&wc);
    // Set by a holder that died while a later start held the event: nobody answers yet.
    ResetEvent(d_->ready);
    d_->receiver = CreateWindowExW(0, kReceiverClass, d_->name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, instance, nullptr);
    if (!d_->receiver) return;
    SetWindowLongPtrW(d_->receiver, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(d_.get()));
    SetEvent(d_->ready);
}

}  // namespace vex::platform

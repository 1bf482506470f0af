#include "platform/win32/number_dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/screen_text.h"

namespace vex::platform {
namespace {

// Fills an in-memory dialog template: DLGTEMPLATE and DLGITEMTEMPLATE records,
// each word-aligned, with class and title as words. In memory rather than a
// DIALOGEX resource, so the library carries it into every program that links it
// (the tests too), not only into the one built with the resource script.
class DialogTemplate {
public:
    DialogTemplate(const wchar_t* title, short width, short height) {
        DLGTEMPLATE t{};
        // Placed over its owner when it opens (DS_CENTER centres on the screen).
        t.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
        t.cx = width;
        t.cy = height;
        append(&t, sizeof t);
        word(0);  // no menu
        word(0);  // the standard dialog class
        text(title);
        word(9);  // point size of the font below
        text(L"MS Shell Dlg");
    }
    void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom,
              const wchar_t* title) {
        align(4);
        DLGITEMTEMPLATE i{};
        i.style = style | WS_CHILD | WS_VISIBLE;
        i.x = x;
        i.y = y;
        i.cx = cx;
        i.cy = cy;
        i.id = id;
        append(&i, sizeof i);
        word(0xFFFF);
        word(classAtom);
        text(title);
        word(0);  // no creation data
        auto* t = reinterpret_cast<DLGTEMPLATE*>(bytes_.data());
        ++t->cdit;
    }
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

private:
    void append(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    void word(WORD w) { append(&w, sizeof w); }
    void text(const wchar_t* s) { append(s, (wcslen(s) + 1) * sizeof(wchar_t)); }
    void align(std::size_t n) {
        while (bytes_.size() % n) bytes_.push_back(0);
    }
    std::vector<unsigned char> bytes_;
};

constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082;

struct DialogState {
    std::wstring prompt;
    std::wstring initial;
    std::int32_t value = 0;
};

// The field's whole text, however long.
std::wstring fieldText(HWND dialog) {
    const HWND field = GetDlgItem(dialog, kNumberFieldId);
    const int n = GetWindowTextLengthW(field);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(field, text.data(), n + 1)));
    return text;
}

// Centres the dialog on its owner, within the work area of the owner's monitor.
void centreOnOwner(HWND dialog) {
    const HWND owner = GetWindow(dialog, GW_OWNER);
    if (!owner) return;
    RECT over{}, own{};
    GetWindowRect(owner, &over);
    GetWindowRect(dialog, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const int x = std::clamp<int>((over.left + over.right - width) / 2, work.left,
                                  std::max<int>(work.left, work.right - width));
    const int y = std::clamp<int>((over.top + over.bottom - height) / 2, work.top,
                                  std::max<int>(work.top, work.bottom - height));
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK numberDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            state = reinterpret_cast<DialogState*>(lParam);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            centreOnOwner(dialog);
            SetDlgItemTextW(dialog, kNumberPromptId, state->prompt.c_str());
            SetDlgItemTextW(dialog, kNumberFieldId, state->initial.c_str());
            SendDlgItemMessageW(dialog, kNumberFieldId, EM_SETSEL, 0, -1);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                const std::wstring text = fieldText(dialog);
                const std::optional<std::int32_t> number = parseWholeNumber(std::u16string_view(
                    reinterpret_cast<const char16_t*>(text.data()), text.size()));
                if (!number) {
                    MessageBeep(MB_ICONWARNING);  // no whole number in range: stay open
                    return TRUE;
                }
                state->value = *number;
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

std::optional<std::int32_t> askNumber(HWND owner, const NumberQuestion& question) {
    const std::wstring title = toScreen(question.title);
    const std::wstring ok = toScreen(question.ok);
    const std::wstring cancel = toScreen(question.cancel);
    DialogTemplate t(title.c_str(), 160, 78);
    t.item(SS_LEFT, 7, 7, 146, 24, kNumberPromptId, kStatic, L"");
    t.item(WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 34, 146, 13, kNumberFieldId, kEdit, L"");
    t.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 49, 56, 50, 15, IDOK, kButton, ok.c_str());
    t.item(BS_PUSHBUTTON | WS_TABSTOP, 103, 56, 50, 15, IDCANCEL, kButton, cancel.c_str());
    DialogState state;
    state.prompt = toScreen(question.prompt);
    state.initial = toScreen(question.initial);
    const INT_PTR result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), owner, numberDialogProc,
                                reinterpret_cast<LPARAM>(&state));
    if (result != IDOK) return std::nullopt;
    return state.value;
}

}  // namespace vex::platform

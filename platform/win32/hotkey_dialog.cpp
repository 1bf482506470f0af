#include "platform/win32/hotkey_dialog.h"

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <commctrl.h>

#include <string>

#include "platform/win32/dialog_template.h"
#include "platform/win32/screen_region.h"
#include "platform/win32/screen_text.h"

namespace vex::platform {
namespace {

struct DialogState {
    std::wstring prompt;
    std::optional<Hotkey> chosen;
};

bool held(int virtualKey) {
    return GetKeyState(virtualKey) < 0;
}

// The modifiers of a key press, as its message and the keyboard's state give
// them: Ctrl, Alt, Shift and either Windows key held.
unsigned heldModifiers(UINT message, LPARAM lParam) {
    unsigned modifiers = 0;
    if (held(VK_CONTROL)) modifiers |= kCtrl;
    // A WM_SYSKEYDOWN says in bit 29 that Alt is down (F10 alone comes without it).
    if (held(VK_MENU) || (message == WM_SYSKEYDOWN && (lParam & (LPARAM{1} << 29))))
        modifiers |= kAlt;
    if (held(VK_SHIFT)) modifiers |= kShift;
    if (held(VK_LWIN) || held(VK_RWIN)) modifiers |= kWin;
    return modifiers;
}

// The dialog's one control that takes the keyboard is its 取消 button; it
// takes every key for the dialog, so that the dialog manager neither ends the
// dialog on Esc with a modifier or on Enter, nor pushes the button on Space,
// nor opens the system menu on Alt.
LRESULT CALLBACK catchKeys(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR data) {
    auto* state = reinterpret_cast<DialogState*>(data);
    switch (message) {
        case WM_GETDLGCODE:
            return DefSubclassProc(button, message, wParam, lParam) | DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            const unsigned modifiers = heldModifiers(message, lParam);
            const HWND dialog = GetParent(button);
            if (wParam == VK_ESCAPE && modifiers == 0) {
                EndDialog(dialog, IDCANCEL);
            } else if ((state->chosen =
                            hotkeyOfKeyPress(modifiers, static_cast<std::uint32_t>(wParam)))) {
                EndDialog(dialog, IDOK);
            }
            return 0;  // a modifier alone, or a key no combination ends in: still open
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_CHAR:
        case WM_SYSCHAR:
        case WM_DEADCHAR:
        case WM_SYSDEADCHAR:
            return 0;  // no beep, no menu, no click
        case WM_NCDESTROY:
            RemoveWindowSubclass(button, catchKeys, 1);
            break;
        default:
            break;
    }
    return DefSubclassProc(button, message, wParam, lParam);
}

INT_PTR CALLBACK hotkeyDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* state = reinterpret_cast<DialogState*>(lParam);
            centreOnOwner(dialog);
            excludeFromCapture(dialog);
            SetDlgItemTextW(dialog, kHotkeyPromptId, state->prompt.c_str());
            const HWND cancel = GetDlgItem(dialog, IDCANCEL);
            SetWindowSubclass(cancel, catchKeys, 1, reinterpret_cast<DWORD_PTR>(state));
            SetFocus(cancel);
            return FALSE;  // the keyboard set here
        }
        case WM_COMMAND:
            // 取消 clicked, and cancelDialog's message.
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

std::optional<Hotkey> askHotkey(HWND owner, const HotkeyQuestion& question) {
    const std::wstring title = toScreen(question.title);
    const std::wstring cancel = toScreen(question.cancel);
    DialogTemplate t(title.c_str(), 200, 76);
    t.item(SS_LEFT, 7, 7, 186, 42, kHotkeyPromptId, DialogTemplate::kStatic, L"");
    t.item(BS_PUSHBUTTON | WS_TABSTOP, 143, 55, 50, 14, IDCANCEL, DialogTemplate::kButton,
           cancel.c_str());
    DialogState state;
    state.prompt = toScreen(question.prompt);  // its "\r\n" break the static's lines
    const INT_PTR result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), owner, hotkeyDialogProc,
                                reinterpret_cast<LPARAM>(&state));
    if (result != IDOK) return std::nullopt;
    return state.chosen;
}

}  // namespace vex::platform

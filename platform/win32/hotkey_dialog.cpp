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

// A key the dialog's keyboard hook caught: wParam the virtual key, lParam the
// modifiers (HotkeyModifier bits) held with it.
constexpr UINT kKeyCaught = WM_APP + 10;
// The window property that marks a hotkey dialog waiting for a key; its value
// is the dialog's state. The hook finds the dialog through it, as a hook
// procedure gets no pointer of its own.
constexpr wchar_t kWaitingProperty[] = L"VexmoraHotkeyDialog";

struct DialogState {
    std::wstring prompt;
    std::wstring inUse;
    std::function<Text(const Hotkey&)> refusal;
    std::optional<Hotkey> chosen;
    HHOOK hook = nullptr;
};

bool held(int virtualKey) {
    return GetKeyState(virtualKey) < 0;
}

bool heldNow(int virtualKey) {
    return GetAsyncKeyState(virtualKey) < 0;
}

bool isModifierKey(DWORD key) {
    switch (key) {
        case VK_SHIFT:
        case VK_LSHIFT:
        case VK_RSHIFT:
        case VK_CONTROL:
        case VK_LCONTROL:
        case VK_RCONTROL:
        case VK_MENU:
        case VK_LMENU:
        case VK_RMENU:
        case VK_LWIN:
        case VK_RWIN:
            return true;
        default:
            return false;
    }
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

// Windows hands a combination another program registered with RegisterHotKey
// to that program as WM_HOTKEY, and the program's own ones to its window:
// neither comes to the dialog as a key press. A low-level keyboard hook sees
// each key before that happens, so while the dialog is the foreground window
// its keys go to it alone (the equivalent of an X11 keyboard grab); who holds
// a combination is then learnt by registering it (RegisterHotKey fails).
LRESULT CALLBACK catchEveryKey(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && (wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN)) {
        const HWND foreground = GetForegroundWindow();
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        if (foreground && GetPropW(foreground, kWaitingProperty) && !isModifierKey(key->vkCode)) {
            // The modifiers as they are held now, this key not counted.
            unsigned modifiers = 0;
            if (heldNow(VK_CONTROL)) modifiers |= kCtrl;
            if (heldNow(VK_MENU)) modifiers |= kAlt;
            if (heldNow(VK_SHIFT)) modifiers |= kShift;
            if (heldNow(VK_LWIN) || heldNow(VK_RWIN)) modifiers |= kWin;
            PostMessageW(foreground, kKeyCaught, key->vkCode, modifiers);
            return 1;  // to no one else
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A key pressed in the dialog: Esc alone cancels; a combination the window
// refuses shows why; another ends the dialog with it.
void takeKey(HWND dialog, DialogState& state, WPARAM key, unsigned modifiers) {
    if (key == VK_ESCAPE && modifiers == 0) {
        EndDialog(dialog, IDCANCEL);
        return;
    }
    const std::optional<Hotkey> pressed =
        hotkeyOfKeyPress(modifiers, static_cast<std::uint32_t>(key));
    if (!pressed) return;  // a key no combination ends in: still open
    const Text refused = state.refusal ? state.refusal(*pressed) : Text();
    if (!refused.empty()) {
        SetDlgItemTextW(dialog, kHotkeyRefusedId, toScreen(refused).c_str());
        return;
    }
    state.chosen = pressed;
    EndDialog(dialog, IDOK);
}

// The dialog's one control that takes the keyboard is its 取消 button; it
// takes every key for the dialog, so that the dialog manager neither ends the
// dialog on Esc with a modifier or on Enter, nor pushes the button on Space,
// nor opens the system menu on Alt. (With the hook in place the keys come as
// kKeyCaught instead; this stays for a system without low-level hooks.)
LRESULT CALLBACK catchKeys(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR data) {
    auto* state = reinterpret_cast<DialogState*>(data);
    switch (message) {
        case WM_GETDLGCODE:
            return DefSubclassProc(button, message, wParam, lParam) | DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            takeKey(GetParent(button), *state, wParam, heldModifiers(message, lParam));
            return 0;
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
    auto* state = reinterpret_cast<DialogState*>(GetPropW(dialog, kWaitingProperty));
    switch (message) {
        case WM_INITDIALOG: {
            state = reinterpret_cast<DialogState*>(lParam);
            SetPropW(dialog, kWaitingProperty, state);
            centreOnOwner(dialog);
            excludeFromCapture(dialog);
            SetDlgItemTextW(dialog, kHotkeyPromptId, state->prompt.c_str());
            SetDlgItemTextW(dialog, kHotkeyInUseId, state->inUse.c_str());
            const HWND cancel = GetDlgItem(dialog, IDCANCEL);
            SetWindowSubclass(cancel, catchKeys, 1, reinterpret_cast<DWORD_PTR>(state));
            SetFocus(cancel);
            state->hook =
                SetWindowsHookExW(WH_KEYBOARD_LL, catchEveryKey, GetModuleHandleW(nullptr), 0);
            return FALSE;  // the keyboard set here
        }
        case kKeyCaught:
            if (state) takeKey(dialog, *state, wParam, static_cast<unsigned>(lParam));
            return TRUE;
        case WM_COMMAND:
            // 取消 clicked, and cancelDialog's message.
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
        case WM_DESTROY:
            if (state && state->hook) UnhookWindowsHookEx(state->hook);
            RemovePropW(dialog, kWaitingProperty);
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
    DialogTemplate t(title.c_str(), 200, 100);
    t.item(SS_LEFT, 7, 7, 186, 42, kHotkeyPromptId, DialogTemplate::kStatic, L"");
    t.item(SS_LEFT, 7, 51, 186, 10, kHotkeyInUseId, DialogTemplate::kStatic, L"");
    t.item(SS_LEFT, 7, 63, 186, 10, kHotkeyRefusedId, DialogTemplate::kStatic, L"");
    t.item(BS_PUSHBUTTON | WS_TABSTOP, 143, 79, 50, 14, IDCANCEL, DialogTemplate::kButton,
           cancel.c_str());
    DialogState state;
    state.prompt = toScreen(question.prompt);  // its "\r\n" break the static's lines
    state.inUse = toScreen(question.inUse);
    state.refusal = question.refusal;
    const INT_PTR result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), owner, hotkeyDialogProc,
                                reinterpret_cast<LPARAM>(&state));
    if (result != IDOK) return std::nullopt;
    return state.chosen;
}

}  // namespace vex::platform

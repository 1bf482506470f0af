#include "platform/win32/number_dialog.h"

#include <string>

#include "platform/win32/dialog_template.h"
#include "platform/win32/screen_region.h"
#include "platform/win32/screen_text.h"

namespace vex::platform {
namespace {

constexpr WORD kButton = DialogTemplate::kButton, kEdit = DialogTemplate::kEdit,
               kStatic = DialogTemplate::kStatic;

struct DialogState {
    std::wstring prompt;
    std::wstring initial;
    std::int32_t value = 0;
};

// The field's whole text, however long.
std::wstring fieldText(HWND dialog) {
    const HWND field = GetDlgItem(dialog, kNumberFieldId);
    const int n = GetWindowTextLengthW(field);
    // GetWindowTextW also writes a terminator, so "42" needs three characters; the resize to its
    // returned count, 2, drops it again.
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(field, text.data(), n + 1)));
    return text;
}

INT_PTR CALLBACK numberDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            state = reinterpret_cast<DialogState*>(lParam);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            centreOnOwner(dialog);
            excludeFromCapture(dialog);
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
    // A dialog that could not be created returns 0 or -1, which counts as cancelled.
    if (result != IDOK) return std::nullopt;
    return state.value;
}

}  // namespace vex::platform

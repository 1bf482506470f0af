#include "platform/win32/screen_text.h"

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include "text/gbk.h"

namespace vex::platform {

std::wstring toScreenWhole(std::string_view gbk) {
    const std::u16string u = gbkToUtf16(gbk);
    return std::wstring(u.begin(), u.end());
}

std::wstring toScreen(std::string_view gbk) {
    const std::string_view shown = shownPart(gbk);
    std::wstring s = toScreenWhole(shown);
    if (shown.size() < gbk.size()) s += L'\u2026';
    return s;
}

Text fromScreen(std::wstring_view screen) {
    return utf16ToGbk(
        std::u16string_view(reinterpret_cast<const char16_t*>(screen.data()), screen.size()));
}

}  // namespace vex::platform

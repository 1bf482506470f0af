#pragma once

// Paths and UTF-16: a file name written in the program's source, or given on
// the command line, as the file system spells it (UTF-16 on Windows, UTF-8
// elsewhere).

#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

namespace vex::platform {

// UTF-8 of UTF-16, a lone surrogate as U+FFFD. Written here because the standard
// library's converters are deprecated (std::wstring_convert) or throw on a lone
// surrogate (std::filesystem::path), and a command-line argument may hold one.
[[nodiscard]] std::string utf8FromUtf16(std::u16string_view s);

// A path from UTF-16: taken as it is where paths are UTF-16 (Windows, where a
// file name may hold a lone surrogate, and where std::filesystem's own
// conversion would drag the whole locale library into the program), else in UTF-8.
[[nodiscard]] inline std::filesystem::path pathFromUtf16(std::u16string_view name) {
    if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>) {
        return std::filesystem::path(std::wstring(name.begin(), name.end()));
    } else {
        const std::string utf8 = utf8FromUtf16(name);
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    }
}

}  // namespace vex::platform

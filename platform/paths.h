#pragma once

// A file name written in the program's source as UTF-16, as the file system
// spells it: UTF-16 on Windows, UTF-8 elsewhere. On Windows the wide string is
// taken as it is, because std::filesystem's own conversion there drags the whole
// locale library into the program.

#include <filesystem>
#include <string>
#include <string_view>

namespace vex::platform {

[[nodiscard]] inline std::filesystem::path pathFromUtf16(std::u16string_view name) {
#ifdef _WIN32
    return std::filesystem::path(std::wstring(name.begin(), name.end()));
#else
    return std::filesystem::path(name);  // UTF-8, as the file system spells it here
#endif
}

}  // namespace vex::platform

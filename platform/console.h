#pragma once

// The command line's arguments and the console the program answers on, as this
// system gives them (platform/qt or platform/win32).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vex::platform {

// The arguments as the user gave them, in UTF-16, the program's name first.
[[nodiscard]] std::vector<std::u16string> commandLineArguments(int argc, char** argv);

// The local file a file:// address names, by the system's rules; nothing when
// it names none.
[[nodiscard]] std::optional<std::filesystem::path> pathOfFileUrl(std::u16string_view url);

// Writes GBK text to standard output, in the console's encoding.
void printText(std::string_view gbk);

// Writes GBK text to standard error, then more, which only a console shows (a
// usage in columns). A Windows program started from Explorer or a shortcut has
// nowhere to write: it shows the text in a message box instead.
void printError(std::string_view gbk, std::string_view more = {});

}  // namespace vex::platform

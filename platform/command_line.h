#pragma once

// The program's command line, read before any window exists, and the console
// it answers on. The rules are the same on every system; only reading the
// arguments, reading a file:// address and writing the answer are the
// system's.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bank_source.h"
#include "platform/text.h"

namespace vex::platform {

struct CommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    BankSource source;
    // UsageError: what was wrong, and the word of the command line it is about
    // (as GBK text).
    enum class Fault { None, UnknownOption, MissingSource, UnsupportedSource, ExtraArgument };
    Fault fault = Fault::None;
    Text culprit;
    Text program;  // how the program was called (the first argument), as GBK text
};

// Reads the arguments, the program's name first: -b/--bank SOURCE (also
// -bSOURCE and --bank=SOURCE), -h/--help and -v/--version, short options
// combined (-hv), and "--" ending the options. One argument that is no option
// is the source, as if given with --bank; any further one is a fault. A
// relative path is taken from the current directory, now.
[[nodiscard]] CommandLine parseCommandLine(std::span<const std::u16string> args);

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

#pragma once

// The program's command line, read before any window exists, and the console
// it answers on.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace vex::platform {

// Where every load takes the bank from.
struct BankSource {
    enum class Kind {
        Portal,  // the portal's bank page, as without options
        Web,     // an http:// or https:// address
        File     // a local file, given as a path or a file:// address
    };
    Kind kind = Kind::Portal;
    std::string address;         // Web: the address as given
    std::filesystem::path file;  // File: the absolute path
};

struct CommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    BankSource source;
    // UsageError: what was wrong, and the word of the command line it is about
    // (as GBK text).
    enum class Fault { None, UnknownOption, MissingSource, UnsupportedSource, ExtraArgument };
    Fault fault = Fault::None;
    Text culprit;
    Text program;  // how the program was called (argv[0]), as GBK text
};

// Reads -b/--bank SOURCE, -h/--help and -v/--version. A relative path is taken
// from the current directory, now.
[[nodiscard]] CommandLine parseCommandLine(int argc, char** argv);

// Writes GBK text to standard output or standard error, in the console's encoding.
void printText(std::string_view gbk, bool toStandardError = false);

}  // namespace vex::platform

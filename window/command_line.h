#pragma once

// The program's command line, read before any window exists. The rules are the
// same on every system; reading the arguments, reading a file:// address and
// writing the answer are the system's (platform/console.h).

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"
#include "window/bank_source.h"
#include "window/hotkey.h"
#include "window/window_core.h"

namespace vex::platform {

struct CommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    BankSource source;
    // The combinations that bring the window and that read the question; none
    // for --hotkey none, --read-hotkey none.
    std::optional<Hotkey> hotkey = kDefaultHotkey;
    std::optional<Hotkey> readHotkey = kDefaultReadHotkey;
    // Where the game shows its question, in screen pixels (--region).
    std::optional<Rect> region;
    // 自动识题 on from the start (--auto-read).
    bool autoRead = false;
    // UsageError: what was wrong, and the word of the command line it is about
    // (as GBK text).
    enum class Fault {
        None,
        UnknownOption,
        MissingSource,
        UnsupportedSource,
        ExtraArgument,
        MissingHotkey,
        BadHotkey,
        MissingRegion,
        BadRegion
    };
    Fault fault = Fault::None;
    Text culprit;
    Text program;  // how the program was called (the first argument), as GBK text
};

// Reads the arguments, the program's name first: -b/--bank SOURCE (also
// -bSOURCE and --bank=SOURCE), --hotkey KEYS and --read-hotkey KEYS (also
// --hotkey=KEYS; parseHotkey's combinations, or "none"), --region X,Y,W,H
// (parseRegion), --auto-read, -h/--help and -v/--version, short options
// combined (-hv), and "--" ending the options. One argument that is no option
// is the source, as if given with --bank; any further one is a fault. A
// relative path is taken from the current directory, now; a file:// address is
// read by fileUrlPath (platform::pathOfFileUrl: the system's rules).
using FileUrlReader = std::function<std::optional<std::filesystem::path>(std::u16string_view url)>;
// A region as --region gives it: four whole numbers joined by commas, the
// width and the height more than 0 (x and y may be negative: a monitor left of
// or above the first). Nothing for anything else.
[[nodiscard]] std::optional<Rect> parseRegion(std::string_view text);

[[nodiscard]] CommandLine parseCommandLine(std::span<const std::u16string> args,
                                           const FileUrlReader& fileUrlPath);

}  // namespace vex::platform

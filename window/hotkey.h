#pragma once

// The system-wide keys of the program, the same on every system: what a
// combination is, how it is written on the command line and shown, which key
// presses make one, and what text the clipboard gives the edit box. Each
// backend registers a combination with its system and maps its keys to these.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/text.h"

namespace vex::platform {

// Modifier bits of a combination.
enum HotkeyModifier : unsigned {
    kCtrl = 1,
    kAlt = 2,
    kShift = 4,
    kWin = 8,  // the Windows key; Super on X11
};

// A key with its modifiers. Keys are named by the Windows virtual-key codes,
// which every backend can map: 'A' to 'Z', '0' to '9', and F1 to F24 from kF1.
struct Hotkey {
    unsigned modifiers = 0;
    std::uint32_t key = 0;
    bool operator==(const Hotkey&) const = default;
};
inline constexpr std::uint32_t kF1 = 0x70;
inline constexpr std::uint32_t kF24 = kF1 + 23;

// What a system-wide key does: bring the window, or read the question off the
// screen (the window stays where it is, and the game keeps the keyboard).
enum class HotkeyUse { Window, ReadQuestion };
inline constexpr std::size_t kHotkeyUses = 2;

// The combinations at start: Ctrl+Alt+Q brings the window, Ctrl+Alt+R reads.
inline constexpr Hotkey kDefaultHotkey{kCtrl | kAlt, 'Q'};
inline constexpr Hotkey kDefaultReadHotkey{kCtrl | kAlt, 'R'};

// True for a key a combination may end in.
[[nodiscard]] bool isHotkeyKey(std::uint32_t key);

// The combination a key press makes, when it may be one: a key of isHotkeyKey
// held with at least one of Ctrl, Alt and Win (Shift alone would steal a
// capital letter from every program).
[[nodiscard]] std::optional<Hotkey> hotkeyOfKeyPress(unsigned modifiers, std::uint32_t key);

// A combination as written on the command line: modifiers and the key joined
// by '+', in any order and case ("ctrl+alt+q", "Win+F9"; "control", "super"
// and "meta" are also understood). Nothing when it is no valid combination.
[[nodiscard]] std::optional<Hotkey> parseHotkey(std::string_view text);

// The combination as shown: "Ctrl+Alt+Q".
[[nodiscard]] Text hotkeyText(const Hotkey& hotkey);

// What a hotkey registration came to.
enum class HotkeyResult {
    Registered,
    Taken,       // another program holds the combination
    Unavailable  // this desktop has no system-wide keys for programs (Wayland without X11)
};

// The keyword a text put on the clipboard gives: its first line that is not
// blank, without the spaces around it (ASCII and full-width), cut after
// kClipboardKeywordChars characters. Empty when the text holds no such line.
inline constexpr std::size_t kClipboardKeywordChars = 200;
[[nodiscard]] Text clipboardKeyword(std::string_view gbk);

}  // namespace vex::platform

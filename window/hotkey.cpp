/*
 * Turns key combinations from their written form or a key press into a Hotkey and back into text,
 * and picks a search keyword out of clipboard text. parseHotkey collects modifier bits and one
 * key, then hands them to hotkeyOfKeyPress, so a written combination and a pressed one pass the
 * same final check. The functions share no changing state and may be called in any order. A
 * refused combination gives nullopt, and a text with no usable line gives an empty Text.
 */
#include "window/hotkey.h"

#include <algorithm>
#include <array>
#include <string>

namespace vex::platform {
namespace {

struct ModifierName {
    std::string_view name;
    HotkeyModifier bit;
};
// Names that share a bit count as the same modifier, so "win+super+q" is refused as naming it
// twice.
constexpr std::array<ModifierName, 7> kModifierNames = {{{"ctrl", kCtrl},
                                                         {"control", kCtrl},
                                                         {"alt", kAlt},
                                                         {"shift", kShift},
                                                         {"win", kWin},
                                                         {"super", kWin},
                                                         {"meta", kWin}}};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The key a word names: a letter, a digit, or F1 to F24.
std::optional<std::uint32_t> keyOfWord(std::string_view word) {
    if (word.size() == 1) {
        const char c = lower(word[0]);
        if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 'A');
        if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c);
        return std::nullopt;
    }
    if (word.size() > 3 || lower(word[0]) != 'f' || word[1] < '1' || word[1] > '9')
        return std::nullopt;
    // "f12" gives 1, then 12, then kF1 + 11. A leading zero was refused above; "f25" to "f99" get
    // this far and fail the range check.
    unsigned n = static_cast<unsigned>(word[1] - '0');
    if (word.size() == 3) {
        if (word[2] < '0' || word[2] > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(word[2] - '0');
    }
    if (n < 1 || n > 24) return std::nullopt;
    return kF1 + n - 1;
}

// ASCII blanks and the full-width space (GBK A1A1).
bool isBlankAt(std::string_view s, std::size_t i) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\v' || c == '\f') return true;
    // i must be the start of a character: inside one, a trail byte A1 before a lead byte A1 would
    // pass for a full-width space.
    return c == '\xA1' && i + 1 < s.size() && s[i + 1] == '\xA1';
}

}  // namespace

// Letters must be upper case: 'a' is refused, and 'p' has the same value as kF1.
bool isHotkeyKey(std::uint32_t key) {
    return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || (key >= kF1 && key <= kF24);
}

std::optional<Hotkey> hotkeyOfKeyPress(unsigned modifiers, std::uint32_t key) {
    // Other bits are dropped, so that equal combinations also compare equal.
    modifiers &= kCtrl | kAlt | kShift | kWin;
    if (!isHotkeyKey(key) || (modifiers & (kCtrl | kAlt | kWin)) == 0) return std::nullopt;
    return Hotkey{modifiers, key};
}

std::optional<Hotkey> parseHotkey(std::string_view text) {
    unsigned modifiers = 0;
    std::optional<std::uint32_t> key;
    // "ctrl+alt+q" sets the bits to 1, then 3, then the key to 'Q'. Words are not trimmed, so
    // "ctrl + q" is refused.
    while (true) {
        const std::size_t plus = text.find('+');
        const std::string_view word = text.substr(0, plus);
        bool isModifier = false;
        for (const ModifierName& m : kModifierNames) {
            if (!equalsIgnoringCase(word, m.name)) continue;
            if (modifiers & m.bit) return std::nullopt;  // named twice
            modifiers |= m.bit;
            isModifier = true;
            break;
        }
        if (!isModifier) {
            if (key) return std::nullopt;  // a second key
            key = keyOfWord(word);
            if (!key) return std::nullopt;
        }
        if (plus == std::string_view::npos) break;
        text.remove_prefix(plus + 1);
    }
    if (!key) return std::nullopt;
    return hotkeyOfKeyPress(modifiers, *key);
}

// The order is fixed: "shift+ctrl+f5" is shown as "Ctrl+Shift+F5". The key is not checked here.
Text hotkeyText(const Hotkey& hotkey) {
    Text text;
    if (hotkey.modifiers & kCtrl) text += "Ctrl+";
    if (hotkey.modifiers & kAlt) text += "Alt+";
    if (hotkey.modifiers & kShift) text += "Shift+";
    if (hotkey.modifiers & kWin) text += "Win+";
    if (hotkey.key >= kF1 && hotkey.key <= kF24) {
        text += 'F';
        text += std::to_string(hotkey.key - kF1 + 1);
    } else {
        text += static_cast<char>(hotkey.key);
    }
    return text;
}

Text clipboardKeyword(std::string_view gbk) {
    std::size_t at = 0;
    while (at < gbk.size()) {
        std::size_t end = at;
        while (end < gbk.size() && gbk[end] != '\r' && gbk[end] != '\n')
            end += gbkCharWidth(gbk, end);
        end = std::min(end, gbk.size());
        // Blanks before the line's first character and after its last.
        std::size_t first = at;
        while (first < end && isBlankAt(gbk, first)) first += gbkCharWidth(gbk, first);
        std::size_t last = first;  // the end of the last character that is not blank
        std::size_t chars = 0;
        // The limit counts characters, not bytes, and inner blanks count too. "  ab  c " gives
        // first 2 and last 7, so the keyword is "ab  c".
        for (std::size_t i = first; i < end && chars < kClipboardKeywordChars; ++chars) {
            const std::size_t width = gbkCharWidth(gbk, i);
            if (!isBlankAt(gbk, i)) last = std::min(end, i + width);
            i += width;
        }
        if (last > first) {
            // A tab (a copied table's cells, say) parts words as a blank does:
            // the search splits the keyword at spaces only.
            Text keyword(gbk.substr(first, last - first));
            for (std::size_t i = 0; i < keyword.size(); i += gbkCharWidth(keyword, i))
                if (keyword[i] == '\t' || keyword[i] == '\v' || keyword[i] == '\f')
                    keyword[i] = ' ';
            return keyword;
        }
        // Steps over one line-break byte; the empty line inside a CR LF pair is passed over like a
        // blank one.
        at = end + 1;
    }
    return {};
}

}  // namespace vex::platform

#pragma once

// What the window does, the same with every toolkit: its menus and the handler
// each item runs, which key does what, where the controls go, which parts of a
// row are marked, and what the whole-number dialog takes. A backend builds its
// controls from these and reports its events in these terms; nothing here knows
// a toolkit.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "text/marks.h"
#include "text/text.h"
#include "window/bank_source.h"
#include "window/hotkey.h"

namespace vex::platform {

enum class List { 题目, 答案 };
// In the order the menus show them.
enum class MenuItem {
    下载题库,
    打开题库文件,
    发布题目,
    识题,
    总是在最前,
    关键字长度,
    拼音搜索,
    相似题目,
    搜索剪贴板,
    热键,
    识题区域,
    识题热键,
    自动识题,
    答案浮窗,
    作者,
    疑难解答
};
// The window's controls that take the keyboard, in their Tab order.
enum class Control { 编辑框1, 题目, 答案 };
// The keys that move the current row of the lists from the edit box.
enum class MoveKey { Up, Down, PageUp, PageDown };

// The routing table: one handler per event the window raises.
struct WindowHandlers {
    std::function<void()> created;
    std::function<void()> closeRequested;
    std::function<void()> keywordChanged;
    std::function<void()> questionSelected;
    std::function<void()> answerSelected;
    std::function<void()> reloadBank;
    std::function<void()> openBankFile;
    std::function<void()> openSubmitPage;
    std::function<void()> toggleAlwaysOnTop;
    std::function<void()> askKeywordLength;
    std::function<void()> togglePinyinSearch;
    std::function<void()> toggleSimilarQuestions;
    std::function<void()> toggleClipboardSearch;
    std::function<void()> askHotkey;
    // 题库 → 识题, and the hotkey that reads.
    std::function<void()> readQuestion;
    std::function<void()> askReadRegion;
    std::function<void()> askReadHotkey;
    // 自动识题 and 答案浮窗 flipped.
    std::function<void()> toggleAutoRead;
    std::function<void()> toggleAnswerWindow;
    // Each look at the region while it is watched (MainWindow::setWatchInterval).
    std::function<void()> watchTick;
    std::function<void()> showAuthor;
    std::function<void()> showFaq;
    // Up, Down, PageUp or PageDown in the edit box or a list.
    std::function<void(MoveKey)> moveRequested;
    // Enter in the edit box; Enter or Ctrl+C in a list; a double-click on a row.
    std::function<void()> copyRequested;
    // Esc in the edit box or a list.
    std::function<void()> escapePressed;
    // A file dropped on the window.
    std::function<void(const std::filesystem::path&)> fileDropped;
    // A later start of the program named this source (window/second_start.h).
    std::function<void(const BankSource&)> sourceHanded;
};

// ---- Menus

struct MenuEntry {
    MenuItem item;
    std::string_view caption;  // GBK
    std::function<void()> WindowHandlers::*handler;
    bool checkable;       // shows a check mark
    bool checkedAtStart;  // and has it at start
};

struct Menu {
    std::string_view caption;  // GBK
    std::span<const MenuEntry> entries;
};

// The menu bar, left to right, each menu's items top to bottom.
[[nodiscard]] std::span<const Menu> menuBar();
// The entry of an item.
[[nodiscard]] const MenuEntry& menuEntry(MenuItem item);
// How many items the menus hold: MenuItem values run from 0 to this, less one.
[[nodiscard]] int menuItemCount();

// ---- Keys

// A key as the window sees it; each backend maps its toolkit's keys to these.
enum class Key {
    Up,  // the four move keys, without modifiers
    Down,
    PageUp,
    PageDown,
    Enter,      // Return or the keypad's Enter, without modifiers
    Escape,     // without modifiers
    Copy,       // the system's copy shortcut (Ctrl+C)
    Tab,        // Tab, without Ctrl or Alt
    BackTab,    // Shift+Tab
    Character,  // a key that types a printable character, without Ctrl or Alt
    Other
};

// What becomes of a key.
enum class KeyRoute {
    Toolkit,  // the control handles it as its toolkit does
    Handled,  // the window handled it; the control must not
    ToEdit    // the edit box took the keyboard back with the caret at its end: the key
              // goes there, as if typed into it
};

// What the window does with a key.
enum class KeyAction {
    None,
    MoveUp,  // the current row of both lists, by one row or one page
    MoveDown,
    MovePageUp,
    MovePageDown,
    Copy,          // the current answer to the clipboard
    Clear,         // the edit box emptied
    NextControl,   // the keyboard to the next control in the Tab order
    PriorControl,  // or the one before
    TypeInEdit     // the edit box takes the keyboard back, with the caret at its end
};

struct KeyRule {
    KeyAction action = KeyAction::None;
    KeyRoute route = KeyRoute::Toolkit;
    bool operator==(const KeyRule&) const = default;
};

// What a key pressed in the edit box / in a list does, and where it goes: the
// one table of the window's keys.
[[nodiscard]] KeyRule editKeyRule(Key key);
[[nodiscard]] KeyRule listKeyRule(Key key);

// The control Tab (or Shift+Tab, `backwards`) moves the keyboard to from `from`:
// the edit box, 题目, 答案, and round again.
[[nodiscard]] Control tabNeighbour(Control from, bool backwards);
// The control of a list.
[[nodiscard]] constexpr Control controlOf(List list) {
    return list == List::题目 ? Control::题目 : Control::答案;
}

// ---- Layout

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct WindowLayout {
    Rect edit, questions, answers, status;
    int rowHeight = 0;  // of a list row
    bool operator==(const WindowLayout&) const = default;
};

// The client area the window asks for at `dpi` dots per inch, when the font's
// line is lineHeight pixels high: the design size (480 x 186 at 96), taller
// when the text needs more room.
[[nodiscard]] Size clientSize(int dpi, int lineHeight);

// Where the controls go in a client area of that size: the edit box on top, the
// two lists side by side below it, the status bar at the bottom, each as tall
// as its text needs and at least its design height.
[[nodiscard]] WindowLayout windowLayout(Size client, int dpi, int lineHeight);

// ---- Marks in the rows

// A half-open range of UTF-16 units of a row's screen text.
struct ScreenRange {
    std::size_t begin = 0, end = 0;
    bool operator==(const ScreenRange&) const = default;
};

// The marked parts of row as shown (the part shownPart keeps), in UTF-16 units
// of its screen text: sorted, merged where they touch or overlap, and widened
// to whole characters. None without a marker.
[[nodiscard]] std::vector<ScreenRange> screenMarks(std::string_view row, const RowMarker& marker);

// ---- The whole-number dialog

// The number a whole text names: blanks around it (ASCII or full-width) left
// out, an optional '-' or full-width '－', then ASCII digits or the full-width
// ones (０ to ９) a Chinese input method types, within 32 bits. Nothing for
// anything else, the empty text included.
[[nodiscard]] std::optional<std::int32_t> parseWholeNumber(std::u16string_view text);

// What the whole-number dialog shows (GBK).
struct NumberQuestion {
    std::string_view title;
    std::string_view prompt;  // lines end in "\r\n"
    std::string_view initial;
    std::string_view ok;
    std::string_view cancel;
    std::string_view invalid;  // the line shown under the prompt after a text that is no number
};

// ---- The file dialog

struct FileFilter {
    std::string_view name;      // GBK
    std::string_view patterns;  // "*.tk *.txt"; "*" for every file
};

struct FileQuestion {
    std::string_view title;  // GBK
    std::span<const FileFilter> filters;
};

// ---- The hotkey dialog

// What the dialog that asks for a new combination shows (GBK); it takes the next
// key press hotkeyOfKeyPress makes a combination of that refusal does not
// refuse, and Esc cancels it.
struct HotkeyQuestion {
    std::string_view title;
    std::string_view prompt;
    std::string_view inUse;  // the combination in use now, as a line
    std::string_view cancel;
    // Empty for a combination the dialog may take; else the line it shows.
    std::function<Text(const Hotkey&)> refusal;
};

// The text of a menu item that runs by a system-wide key: its caption, a tab,
// and the key, which the desktop's menus show right-aligned.
[[nodiscard]] Text menuText(MenuItem item, const std::optional<Hotkey>& key);

// ---- Reading the question off the screen

// What the screen showed in a region: 0xAARRGGBB, row by row from the top.
struct ScreenPicture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// How a program gets the screen's picture on this desktop.
enum class ScreenAccess {
    Open,        // it takes it itself
    AskDesktop,  // the desktop shares it once the player agreed in the desktop's own dialog
    Refused,     // the desktop asked, and the player (or the desktop) said no
    None         // the desktop gives no program the screen
};

// Where the answer window goes, of the given size, for a region on a screen
// (real pixels): just below the region, left edges aligned; above it when the
// screen has no room below; kept on the screen.
[[nodiscard]] Rect answerWindowPlace(const Rect& region, Size size, const Rect& screen);
inline constexpr int kAnswerWindowGap = 4;

// What the region selection says over the frozen screen (GBK).
struct RegionQuestion {
    std::string_view prompt;
};

// A drag over the frozen screen makes a region only when it spans at least this
// many real pixels in both directions: a shorter one is a click or a slip of the
// hand, and would replace a good region with one no line of text fits in.
inline constexpr int kLeastRegionPixels = 8;
// The region a drag gives, in real pixels: nothing for a drag shorter than
// kLeastRegionPixels either way (the region before stays).
[[nodiscard]] std::optional<Rect> regionOfDrag(const Rect& dragged);

// The dialog 打开题库文件… shows.
[[nodiscard]] FileQuestion bankFileQuestion();

}  // namespace vex::platform

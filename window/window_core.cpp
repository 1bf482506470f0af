#include "window/window_core.h"

#include <algorithm>
#include <array>

#include "text/gbk.h"
#include "window/window_texts.h"

namespace vex::platform {
namespace {

using H = WindowHandlers;

constexpr std::array<MenuEntry, 4> kBankMenu = {{
    {MenuItem::下载题库, texts::kMenuReload, &H::reloadBank, false, false},
    {MenuItem::打开题库文件, texts::kMenuOpenFile, &H::openBankFile, false, false},
    {MenuItem::发布题目, texts::kMenuSubmit, &H::openSubmitPage, false, false},
    {MenuItem::识题, texts::kMenuRead, &H::readQuestion, false, false},
}};
// 搜索剪贴板 starts off: a player turns it on knowing that each copy elsewhere
// replaces the keyword.
// 自动识题 and 答案浮窗 start off: the player turns watching on once the region
// is marked.
constexpr std::array<MenuEntry, 10> kSettingsMenu = {{
    {MenuItem::总是在最前, texts::kMenuOnTop, &H::toggleAlwaysOnTop, true, true},
    {MenuItem::关键字长度, texts::kMenuKeywordLength, &H::askKeywordLength, false, false},
    {MenuItem::拼音搜索, texts::kMenuPinyin, &H::togglePinyinSearch, true, true},
    {MenuItem::相似题目, texts::kMenuSimilar, &H::toggleSimilarQuestions, true, true},
    {MenuItem::搜索剪贴板, texts::kMenuClipboard, &H::toggleClipboardSearch, true, false},
    {MenuItem::热键, texts::kMenuHotkey, &H::askHotkey, false, false},
    {MenuItem::识题区域, texts::kMenuReadRegion, &H::askReadRegion, false, false},
    {MenuItem::识题热键, texts::kMenuReadHotkey, &H::askReadHotkey, false, false},
    {MenuItem::自动识题, texts::kMenuAutoRead, &H::toggleAutoRead, true, false},
    {MenuItem::答案浮窗, texts::kMenuAnswerWindow, &H::toggleAnswerWindow, true, false},
}};
constexpr std::array<MenuEntry, 2> kAboutMenu = {{
    {MenuItem::作者, texts::kMenuAuthor, &H::showAuthor, false, false},
    {MenuItem::疑难解答, texts::kMenuFaq, &H::showFaq, false, false},
}};
constexpr std::array<Menu, 3> kMenuBar = {{
    {texts::kMenuBank, kBankMenu},
    {texts::kMenuSettings, kSettingsMenu},
    {texts::kMenuAbout, kAboutMenu},
}};

constexpr std::array<FileFilter, 2> kBankFileFilters = {{
    {texts::kBankFiles, "*.tk *.gbk *.txt *.htm *.html *.shtml"},
    {texts::kAllFiles, "*"},
}};

// Design pixels (at 96 dots per inch) at dpi, rounded.
int scale(int pixels, int dpi) {
    return (pixels * dpi + 48) / 96;
}

struct Heights {
    int edit, status, row, gap;
};

// Each control is as tall as its design height or its text with the control's
// frame and margins, whichever is more.
Heights heights(int dpi, int lineHeight) {
    return {std::max(scale(24, dpi), lineHeight + scale(6, dpi)),
            std::max(scale(20, dpi), lineHeight + scale(4, dpi)), lineHeight + scale(2, dpi),
            scale(6, dpi)};
}

}  // namespace

std::span<const Menu> menuBar() {
    return kMenuBar;
}

const MenuEntry& menuEntry(MenuItem item) {
    for (const Menu& menu : kMenuBar)
        for (const MenuEntry& entry : menu.entries)
            if (entry.item == item) return entry;
    return kMenuBar.front().entries.front();  // every item is in the table
}

int menuItemCount() {
    int n = 0;
    for (const Menu& menu : kMenuBar) n += static_cast<int>(menu.entries.size());
    return n;
}

KeyRule editKeyRule(Key key) {
    using A = KeyAction;
    constexpr KeyRoute handled = KeyRoute::Handled;
    switch (key) {
        case Key::Up:
            return {A::MoveUp, handled};
        case Key::Down:
            return {A::MoveDown, handled};
        case Key::PageUp:
            return {A::MovePageUp, handled};
        case Key::PageDown:
            return {A::MovePageDown, handled};
        case Key::Enter:
            return {A::Copy, handled};
        case Key::Escape:
            return {A::Clear, handled};
        case Key::Tab:
            return {A::NextControl, handled};
        case Key::BackTab:
            return {A::PriorControl, handled};
        case Key::Copy:  // copies the edit box's own selection
        case Key::Character:
        case Key::Other:
            break;
    }
    return {};
}

KeyRule listKeyRule(Key key) {
    using A = KeyAction;
    constexpr KeyRoute handled = KeyRoute::Handled;
    switch (key) {
        case Key::Enter:
        case Key::Copy:
            return {A::Copy, handled};
        case Key::Escape:  // empties the edit box, as it does there
            return {A::Clear, handled};
        case Key::Tab:
            return {A::NextControl, handled};
        case Key::BackTab:
            return {A::PriorControl, handled};
        // Typing always refines the keyword, wherever the keyboard is: a list's
        // own type-ahead would jump to some row and show its answer instead.
        case Key::Character:
            return {A::TypeInEdit, KeyRoute::ToEdit};
        // The move keys move both lists as they do from the edit box: the same
        // rows, and the same cost (a list's own keyboard selection walks every
        // row of a virtual list on some systems).
        case Key::Up:
            return {A::MoveUp, handled};
        case Key::Down:
            return {A::MoveDown, handled};
        case Key::PageUp:
            return {A::MovePageUp, handled};
        case Key::PageDown:
            return {A::MovePageDown, handled};
        case Key::Other:
            break;
    }
    return {};
}

Control tabNeighbour(Control from, bool backwards) {
    constexpr std::array<Control, 3> kOrder = {Control::编辑框1, Control::题目, Control::答案};
    const auto at =
        static_cast<std::size_t>(std::find(kOrder.begin(), kOrder.end(), from) - kOrder.begin());
    return kOrder[(at + (backwards ? kOrder.size() - 1 : 1)) % kOrder.size()];
}

Size clientSize(int dpi, int lineHeight) {
    const Heights h = heights(dpi, lineHeight);
    // Room for three rows in the lists at least, with their frames.
    const int least = h.edit + 3 * h.row + scale(4, dpi) + h.gap + h.status;
    return {scale(480, dpi), std::max(scale(186, dpi), least)};
}

WindowLayout windowLayout(Size client, int dpi, int lineHeight) {
    const Heights h = heights(dpi, lineHeight);
    const int half = client.width / 2;
    const int statusTop = std::max(h.edit, client.height - h.status);
    const int listHeight = std::max(0, statusTop - h.gap - h.edit);
    WindowLayout layout;
    layout.edit = {0, 0, client.width, h.edit};
    layout.questions = {0, h.edit, half, listHeight};
    layout.answers = {half, h.edit, client.width - half, listHeight};
    layout.status = {0, statusTop, client.width - scale(1, dpi), h.status};
    layout.rowHeight = h.row;
    return layout;
}

std::vector<ScreenRange> screenMarks(std::string_view row, const RowMarker& marker) {
    if (!marker) return {};
    const std::string_view shown = shownPart(row);
    ByteRanges bytes;
    marker(shown, bytes);
    for (auto& [begin, end] : bytes) end = std::min(end, shown.size());
    std::erase_if(bytes, [](const auto& r) { return r.first >= r.second; });
    if (bytes.empty()) return {};
    mergeRanges(bytes);

    // One walk over the characters: widen each range to whole characters, merge
    // it with the last when they touch, and count the UTF-16 units of the text
    // between by decoding it, so the positions are the codec's own.
    std::vector<ScreenRange> marks;
    std::size_t at = 0;       // a character boundary of shown
    std::size_t counted = 0;  // the boundary up to which units are counted
    std::size_t units = 0;
    const auto unitsTo = [&](std::size_t boundary) {
        units += gbkToUtf16(shown.substr(counted, boundary - counted)).size();
        counted = boundary;
        return units;
    };
    std::size_t markEnd = 0;  // byte end of the last mark
    for (const auto& [begin, end] : bytes) {
        std::size_t start = at;
        while (at <= begin && at < shown.size()) {
            start = at;
            at += gbkCharWidth(shown, at);
        }
        while (at < end) at += gbkCharWidth(shown, at);
        if (!marks.empty() && start <= markEnd) {
            if (at > markEnd) marks.back().end = unitsTo(markEnd = at);
            continue;
        }
        const std::size_t first = unitsTo(start);
        marks.push_back({first, unitsTo(markEnd = at)});
    }
    return marks;
}

std::optional<std::int32_t> parseWholeNumber(std::u16string_view text) {
    // Blanks around the number are how it was typed or pasted, not part of it.
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    const bool negative = !text.empty() && (text.front() == u'-' || text.front() == u'\uFF0D');
    if (negative) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;  // the magnitude of INT32_MIN
    std::int64_t value = 0;
    for (const char16_t c : text) {
        int digit = 0;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'\uFF10' && c <= u'\uFF19')  // ０ to ９
            digit = c - u'\uFF10';
        else
            return std::nullopt;
        value = value * 10 + digit;
        if (value > kLimit) return std::nullopt;  // leading zeros never get here
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

Text menuText(MenuItem item, const std::optional<Hotkey>& key) {
    Text text(menuEntry(item).caption);
    if (key) {
        text += '\t';
        text += hotkeyText(*key);
    }
    return text;
}

std::optional<Rect> regionOfDrag(const Rect& dragged) {
    if (dragged.width < kLeastRegionPixels || dragged.height < kLeastRegionPixels)
        return std::nullopt;
    return dragged;
}

Rect answerWindowPlace(const Rect& region, Size size, const Rect& screen) {
    Rect r{region.x, region.y + region.height + kAnswerWindowGap, size.width, size.height};
    if (r.y + r.height > screen.y + screen.height) r.y = region.y - kAnswerWindowGap - size.height;
    r.x = std::max(screen.x, std::min(r.x, screen.x + screen.width - size.width));
    r.y = std::max(screen.y, std::min(r.y, screen.y + screen.height - size.height));
    return r;
}

FileQuestion bankFileQuestion() {
    return {texts::kOpenFileTitle, kBankFileFilters};
}

}  // namespace vex::platform

// The window's policy, once for both toolkits, through a toolkit of the test's
// own: the menus, the keys, the current rows under the mouse and the keyboard,
// the layout, the marks, the whole-number dialog and the close.

#include <doctest/doctest.h>

#include <map>
#include <memory>
#include <optional>

#include "app/shell.h"
#include "bank/bank_file.h"
#include "context/app_context.h"
#include "search/query.h"
#include "support/common.h"
#include "support/fake_toolkit.h"
#include "support/run.h"
#include "text/paths.h"
#include "ui/ui.h"
#include "window/window_texts.h"

using namespace vex;
using platform::Key;
using platform::KeyRoute;
using platform::List;
using platform::MenuItem;
using vex::test::FakeToolkit;
using vex::test::gbk;

namespace {

// The real handlers on the fake toolkit, the bank from a file as --bank gives it.
struct Run : test::Run {
    // options() is static because the base class needs its result before any part of this object
    // exists.
    Run() : test::Run(options()) {}
    static test::RunOptions options() {
        test::RunOptions o;
        o.tickStep = std::nullopt;  // the system's clock
        o.fakeToolkit = true;
        return o;
    }
};

// The status bar puts its own 答案： before the whole row of the answer list, so a row "答：麒麟" is
// expected as "答案：答：麒麟".
std::string answerShown(std::u16string_view answer) {
    return gbk(u"答案：") + gbk(answer);
}

}  // namespace

TEST_CASE("the menus, and the handler each item runs") {
    // Each menu is flattened to one string: its caption and a colon, then its entries, each ended
    // by a comma. A checkable entry gets * if it starts checked and - if not; a plain one gets no
    // sign. One comparison then pins captions, order and starting marks together.
    std::vector<std::string> shown;
    for (const platform::Menu& menu : platform::menuBar()) {
        std::string line = std::string(menu.caption) + ":";
        for (const platform::MenuEntry& entry : menu.entries)
            line += std::string(entry.caption) +
                    (entry.checkable ? (entry.checkedAtStart ? "*" : "-") : "") + ",";
        shown.push_back(line);
    }
    CHECK(shown == std::vector<std::string>{
                       gbk(u"题库:下载题库,打开题库文件…,发布题目,识题,"),
                       gbk(u"配置:总是在最前*,关键字长度,拼音搜索*,相似题目*,"
                           u"搜索剪贴板-,热键…,识题区域…,识题热键…,自动识题-,答案浮窗-,"),
                       gbk(u"关于:作者,疑难解答,")});

    // Each item runs its own handler and no other.
    std::string last;
    platform::WindowHandlers h;
    // Pointers to members let one loop fill the handlers with recorders, each of which writes its
    // own name into `last`. A handler added to the window needs a row here and one in `expected`
    // below.
    const std::pair<std::function<void()> platform::WindowHandlers::*, const char*> handlers[] = {
        {&platform::WindowHandlers::reloadBank, "reloadBank"},
        {&platform::WindowHandlers::openBankFile, "openBankFile"},
        {&platform::WindowHandlers::openSubmitPage, "openSubmitPage"},
        {&platform::WindowHandlers::toggleAlwaysOnTop, "toggleAlwaysOnTop"},
        {&platform::WindowHandlers::askKeywordLength, "askKeywordLength"},
        {&platform::WindowHandlers::togglePinyinSearch, "togglePinyinSearch"},
        {&platform::WindowHandlers::toggleSimilarQuestions, "toggleSimilarQuestions"},
        {&platform::WindowHandlers::toggleClipboardSearch, "toggleClipboardSearch"},
        {&platform::WindowHandlers::askHotkey, "askHotkey"},
        {&platform::WindowHandlers::readQuestion, "readQuestion"},
        {&platform::WindowHandlers::askReadRegion, "askReadRegion"},
        {&platform::WindowHandlers::askReadHotkey, "askReadHotkey"},
        {&platform::WindowHandlers::toggleAutoRead, "toggleAutoRead"},
        {&platform::WindowHandlers::toggleAnswerWindow, "toggleAnswerWindow"},
        {&platform::WindowHandlers::showAuthor, "showAuthor"},
        {&platform::WindowHandlers::showFaq, "showFaq"}};
    // The init-capture copies the name's pointer into the closure, since the loop's binding is
    // gone when the handler runs. `last` is held by reference and is declared before the handlers
    // and the window, so it outlives both.
    for (const auto& [member, name] : handlers) h.*member = [&last, name = name] { last = name; };
    FakeToolkit* ui = nullptr;
    // The window calls this factory with itself, so the toolkit can be built around the window it
    // reports to; the unique_ptr hands the toolkit over to the caller.
    platform::MainWindow window([&ui](platform::MainWindow& w) {
        auto fake = std::make_unique<FakeToolkit>(w);
        ui = fake.get();
        return fake;
    });
    window.loadWindow(h);
    // This ties the table below to the menus: with a seventeenth item the test stops here until
    // the item gets its row.
    REQUIRE(platform::menuItemCount() == 16);
    const std::pair<MenuItem, const char*> expected[] = {
        {MenuItem::下载题库, "reloadBank"},
        {MenuItem::打开题库文件, "openBankFile"},
        {MenuItem::发布题目, "openSubmitPage"},
        {MenuItem::总是在最前, "toggleAlwaysOnTop"},
        {MenuItem::关键字长度, "askKeywordLength"},
        {MenuItem::拼音搜索, "togglePinyinSearch"},
        {MenuItem::相似题目, "toggleSimilarQuestions"},
        {MenuItem::搜索剪贴板, "toggleClipboardSearch"},
        {MenuItem::热键, "askHotkey"},
        {MenuItem::识题, "readQuestion"},
        {MenuItem::识题区域, "askReadRegion"},
        {MenuItem::识题热键, "askReadHotkey"},
        {MenuItem::自动识题, "toggleAutoRead"},
        {MenuItem::答案浮窗, "toggleAnswerWindow"},
        {MenuItem::作者, "showAuthor"},
        {MenuItem::疑难解答, "showFaq"}};
    for (const auto& [item, name] : expected) {
        // An item that runs nothing then shows up as an empty name in the failure, not as the name
        // of the item before it.
        last.clear();
        window.menuChosen(item);
        CHECK(last == name);
    }
    // Every item has been chosen once by now, and the recorders touch no mark, so the starting
    // marks must still stand: choosing an item does not flip its mark by itself. 作者 is not
    // checkable and reads as unchecked.
    CHECK(window.menuChecked(MenuItem::总是在最前));
    CHECK(window.menuChecked(MenuItem::拼音搜索));
    CHECK(window.menuChecked(MenuItem::相似题目));
    CHECK_FALSE(window.menuChecked(MenuItem::搜索剪贴板));
    CHECK_FALSE(window.menuChecked(MenuItem::自动识题));
    CHECK_FALSE(window.menuChecked(MenuItem::答案浮窗));
    CHECK_FALSE(window.menuChecked(MenuItem::作者));
}

TEST_CASE("keys: the edit box's and a list's") {
    using A = platform::KeyAction;
    using R = KeyRoute;
    // The rule for a key pairs what the window does with where the key goes next: Handled ends it
    // there, Toolkit leaves it to the control that has the keyboard, ToEdit sends it on to the
    // edit box.
    struct Case {
        Key key;
        platform::KeyRule inEdit, inList;
    };
    // The edit box and a list differ at two keys, Copy and Character. Each of the others has the
    // same rule in both places, so moving, copying and clearing work wherever the keyboard is.
    const Case cases[] = {
        {Key::Up, {A::MoveUp, R::Handled}, {A::MoveUp, R::Handled}},  // both lists, from either
        {Key::Down, {A::MoveDown, R::Handled}, {A::MoveDown, R::Handled}},
        {Key::PageUp, {A::MovePageUp, R::Handled}, {A::MovePageUp, R::Handled}},
        {Key::PageDown, {A::MovePageDown, R::Handled}, {A::MovePageDown, R::Handled}},
        {Key::Enter, {A::Copy, R::Handled}, {A::Copy, R::Handled}},
        {Key::Escape, {A::Clear, R::Handled}, {A::Clear, R::Handled}},
        {Key::Copy, {A::None, R::Toolkit}, {A::Copy, R::Handled}},  // the edit box copies its text
        {Key::Character, {A::None, R::Toolkit}, {A::TypeInEdit, R::ToEdit}},
        {Key::Other, {A::None, R::Toolkit}, {A::None, R::Toolkit}},
        {Key::Tab,
         {A::NextControl, R::Handled},
         {A::NextControl, R::Handled}},  // the window's order
        {Key::BackTab, {A::PriorControl, R::Handled}, {A::PriorControl, R::Handled}},
    };
    for (const Case& c : cases) {
        CAPTURE(static_cast<int>(c.key));
        CHECK(platform::editKeyRule(c.key) == c.inEdit);
        CHECK(platform::listKeyRule(c.key) == c.inList);
    }

    Run run;
    run.typeText(u"Q(");
    // A search makes row 0 current, so two presses reach row 2 in both lists. Its answer row is
    // "答：麒麟", and the copy below leaves out the 答：.
    run.ui->press(Key::Down);
    run.ui->press(Key::Down);
    CHECK(run.current(List::题目) == 2);
    CHECK(run.current(List::答案) == 2);
    CHECK(run.ui->shown(List::答案) == 2);
    run.ui->press(Key::Enter);
    CHECK(run.ui->clipboard == gbk(u"麒麟"));
    // The click puts both lists on row 0 and the keyboard in the answer list, so the keys from
    // here on go through the list's rules. Down leads to row 1, Up back to row 0, and the Copy key
    // takes that row's answer.
    run.ui->click(List::答案, 0);
    CHECK_FALSE(run.ui->press(Key::Down));  // both lists move, as from the edit box
    CHECK(run.current(List::题目) == 1);
    CHECK(run.ui->shown(List::答案) == 1);
    run.ui->press(Key::Up);
    run.ui->press(Key::Copy);
    CHECK(run.ui->clipboard == gbk(u"只有一个"));
    // Enter in the edit box and the Copy key in the list both end in the same handler, once each.
    CHECK(run.ran["copyRequested"] == 2);
}

TEST_CASE("Tab and Shift+Tab go round the edit box and the lists, choosing no row") {
    using platform::Control;
    // The second argument asks for the way back. Forward goes from the edit box to 题目, to 答案 and
    // round again; backward must be the exact reverse, or Shift+Tab would not undo a Tab.
    CHECK(platform::tabNeighbour(Control::编辑框1, false) == Control::题目);
    CHECK(platform::tabNeighbour(Control::题目, false) == Control::答案);
    CHECK(platform::tabNeighbour(Control::答案, false) == Control::编辑框1);
    CHECK(platform::tabNeighbour(Control::编辑框1, true) == Control::答案);
    CHECK(platform::tabNeighbour(Control::答案, true) == Control::题目);
    CHECK(platform::tabNeighbour(Control::题目, true) == Control::编辑框1);

    Run run;
    run.typeText(u"Q(");
    // Row 1 is made current because a Tab that wrongly chose the first row, or dropped the current
    // one, would go unnoticed if row 0 were still current.
    run.ui->press(Key::Down);
    using Focus = FakeToolkit::Focus;
    // A Focus built without a list stands for the edit box.
    const Focus edit, questions(List::题目), answers(List::答案);
    const std::pair<Key, Focus> steps[] = {{Key::Tab, questions},     {Key::Tab, answers},
                                           {Key::Tab, edit},          {Key::BackTab, answers},
                                           {Key::BackTab, questions}, {Key::BackTab, edit}};
    for (const auto& [key, to] : steps) {
        CHECK_FALSE(run.ui->press(key));  // never the control's own Tab
        CHECK(run.ui->focus == to);
        CHECK(run.current(List::题目) == 1);  // the current row stays
        CHECK(run.ui->shown(List::题目) == 1);
    }
    // The Tab keys left no character in the keyword either.
    CHECK(run.ui->edit == gbk(u"Q("));
}

TEST_CASE("a list scrolled by the player takes the other with it") {
    Run run;
    run.typeText(u"Q(");
    const std::int64_t rows = run.window().listCount(List::题目);
    // Rows 3 and 1 are used as top rows below, so the search must find enough rows for both to
    // exist.
    REQUIRE(rows > 5);
    run.window().listScrolled(List::题目, 3);
    CHECK(run.ui->topRows[static_cast<std::size_t>(List::答案)] == 3);
    // The way back uses a different row, 1 and not 3, so the value left by the first scroll cannot
    // satisfy the check.
    run.window().listScrolled(List::答案, 1);
    CHECK(run.ui->topRows[static_cast<std::size_t>(List::题目)] == 1);
    // Scrolling is no choice: the current rows and the status stay.
    CHECK(run.current(List::题目) == 0);
    CHECK(run.ran["questionSelected"] + run.ran["answerSelected"] == 0);
}

TEST_CASE("typing while a list has the keyboard refines the keyword") {
    Run run;
    run.typeText(u"Q(");
    // Row 5 is clicked next, and the later drop from 10 rows to 2 shows that the search ran again
    // on the longer keyword.
    REQUIRE(run.window().listCount(List::题目) == 10);
    run.ui->click(List::题目, 5);
    REQUIRE(run.ui->focus == FakeToolkit::Focus(List::题目));
    // The click has already been counted, so the count is kept here and compared for equality
    // after the typing.
    const int chosen = run.ran["questionSelected"];

    // Each character follows the list's Character rule: it moves the keyboard to the edit box and
    // is added after "Q(", not in place of it. The old row 5 does not exist among the two new
    // results, so the current row starts again at 0.
    run.typeText(u"大小");
    CHECK(run.ui->edit == gbk(u"Q(大小"));
    CHECK(run.ui->focus == FakeToolkit::Focus());  // the edit box took the keyboard back
    CHECK(run.window().listCount(List::题目) == 2);
    CHECK(run.current(List::题目) == 0);
    CHECK(run.ui->status == answerShown(u"答：boss 小写"));
    CHECK(run.ran["questionSelected"] == chosen);  // no row was chosen by the typing
}

TEST_CASE("a click below the last row keeps both lists on their row") {
    Run run;
    run.typeText(u"Q(");
    run.ui->click(List::题目, 3);
    // Status and handler counts are kept from after the real click, so that any effect of the two
    // empty clicks shows as a difference.
    const std::string status = run.ui->status;
    const int chosen = run.ran["questionSelected"] + run.ran["answerSelected"];
    for (const List list : {List::题目, List::答案}) {
        // Row -1 is a click that hits no row. Both the window's current row and the row the
        // toolkit displays are checked, since a toolkit may drop its own selection on such a click
        // and the window has to put it back.
        run.ui->click(list, -1);
        CHECK(run.current(List::题目) == 3);
        CHECK(run.current(List::答案) == 3);
        CHECK(run.ui->shown(List::题目) == 3);
        CHECK(run.ui->shown(List::答案) == 3);
    }
    CHECK(run.ui->status == status);
    CHECK(run.ran["questionSelected"] + run.ran["answerSelected"] == chosen);
    run.ui->press(Key::Enter);  // and the answer is still there to copy
    CHECK(run.ui->clipboard == gbk(u"Q(连续问题二 龙舟 也在这里"));
}

// Copying overwrites the status while the current row stays the same. A click on that row must
// therefore not be skipped as "no change", or the answer could not be brought back.
TEST_CASE("choosing the current row again shows its answer again") {
    Run run;
    run.typeText(u"Q(");
    run.ui->click(List::答案, 2);
    run.ui->press(Key::Enter);
    REQUIRE(run.ui->status == gbk(u"已复制：麒麟"));
    run.ui->click(List::答案, 2);
    CHECK(run.ui->status == answerShown(u"答：麒麟"));
    // The second copy overwrites the answer again; without it the text left by the click on 答案
    // would satisfy the check for the click on 题目.
    run.ui->press(Key::Enter);
    run.ui->click(List::题目, 2);
    CHECK(run.ui->status == answerShown(u"答：麒麟"));
    // A double-click copies; the click before it shows the answer first.
    run.ui->doubleClick(List::题目, 2);
    CHECK(run.ui->status == gbk(u"已复制：麒麟"));
}

TEST_CASE("getting the keyboard chooses no row") {
    Run run;
    run.typeText(u"Q(");
    ui::showAuthor(*run.ctx);  // rows, none current
    const std::string status = run.ui->status;
    // Here the toolkit itself makes a row current as the list gets the keyboard. The window must
    // tell this from a player's choice: it runs no handler and sets the list back to -1.
    run.ui->giveFocus(List::题目);
    CHECK(run.current(List::题目) == -1);
    CHECK(run.ui->shown(List::题目) == -1);  // the row the toolkit made current is undone
    CHECK(run.ui->status == status);
    CHECK(run.ran["questionSelected"] == 0);

    // The click is made in 答案, and 题目 is brought along to row 1 without questionSelected being
    // run; that is why its count below is still 0.
    run.ui->click(List::答案, 1);
    run.ui->giveFocus(List::题目);  // with a current row, it stays
    CHECK(run.current(List::题目) == 1);
    CHECK(run.ui->shown(List::题目) == 1);
    CHECK(run.ran["questionSelected"] == 0);
}

TEST_CASE("the layout follows the resolution and the font") {
    using platform::Rect;
    // For a resolution and a line height: the client area expected, and in it the four rectangles
    // as left, top, width and height.
    struct Case {
        int dpi, lineHeight;
        platform::Size client;
        Rect edit, questions, answers, status;
    };
    // Sizes grow with the resolution and fractions are dropped: at 144 the status width 479
    // becomes 718.5, so 718. A taller font takes over where the design is too low: line height 30
    // gives an edit box of 36 and a status bar of 34, leaving 186 - 36 - 34 - 6 = 110 for the
    // lists. At 60 the same sum would leave 50, so the client area itself grows to 326 and the
    // lists get 190.
    const Case cases[] = {
        // The design, at 96 dots per inch with a font that fits it.
        {96,
         16,
         {480, 186},
         {0, 0, 480, 24},
         {0, 24, 240, 136},
         {240, 24, 240, 136},
         {0, 166, 479, 20}},
        {144,
         24,
         {720, 279},
         {0, 0, 720, 36},
         {0, 36, 360, 204},
         {360, 36, 360, 204},
         {0, 249, 718, 30}},
        {192,
         32,
         {960, 372},
         {0, 0, 960, 48},
         {0, 48, 480, 272},
         {480, 48, 480, 272},
         {0, 332, 958, 40}},
        // A large font: the edit box and the status bar grow, the lists keep room.
        {96,
         30,
         {480, 186},
         {0, 0, 480, 36},
         {0, 36, 240, 110},
         {240, 36, 240, 110},
         {0, 152, 479, 34}},
        {96,
         60,
         {480, 326},
         {0, 0, 480, 66},
         {0, 66, 240, 190},
         {240, 66, 240, 190},
         {0, 262, 479, 64}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.dpi);
        CAPTURE(c.lineHeight);
        const platform::Size client = platform::clientSize(c.dpi, c.lineHeight);
        CHECK(client == c.client);
        // The layout is worked out for the size clientSize gave, with the same resolution and line
        // height; the two functions have to agree for the lists to get their room.
        const platform::WindowLayout l = platform::windowLayout(client, c.dpi, c.lineHeight);
        CHECK(l.edit == c.edit);
        CHECK(l.questions == c.questions);
        CHECK(l.answers == c.answers);
        CHECK(l.status == c.status);
        // Rows as tall as their text, and at least three of them in a list.
        CHECK(l.rowHeight >= c.lineHeight);
        // At line height 60 the lists are 190 high, so a row may be at most 63 there.
        CHECK(l.questions.height >= 3 * l.rowHeight);
    }
}

// The plain search's marker (the keyword's bytes where they begin a character),
// and markers of the test's own.
TEST_CASE("the marks of a row, in the units of its screen text") {
    // A marker reports byte ranges of the GBK row, while the marks expected are half-open ranges
    // in units of the text on screen. In "Q(麒麟与麒麟" the matches are bytes 2 to 6 and 8 to 12, which
    // become units 2 to 4 and 5 to 7.
    struct Case {
        const char* name;
        std::string row;
        platform::RowMarker marker;
        std::vector<platform::ScreenRange> marks;
    };
    // The marker made here ignores the row and appends the given ranges as they are, so unsorted,
    // overlapping or overlong ones can be fed in. It keeps its own copy of them because it is
    // called after this function has returned.
    const auto ranges = [](platform::ByteRanges given) {
        return [given](std::string_view, platform::ByteRanges& out) {
            out.insert(out.end(), given.begin(), given.end());
        };
    };
    // With N for kMaxShownBytes, the letters fill bytes 0 to N - 2, so 麒 straddles the limit and 麟
    // lies wholly past it. A match on "a麒" starts at N - 2 and its mark stops at N; one on 麟 gives
    // no mark.
    const std::string longRow = std::string(platform::kMaxShownBytes - 1, 'a') + gbk(u"麒麟");
    // The terms case, traced: bytes 2 to 4 and 3 to 6 overlap and join into 2 to 6, which is 麒麟,
    // units 2 to 4; bytes 8 to 10 are 燕, unit 5. In the widened case, bytes 3 to 5 begin inside 麒
    // and end inside 麟, so both characters are marked whole.
    const Case cases[] = {
        {"every occurrence",
         gbk(u"Q(麒麟与麒麟"),
         bank::marksFor({gbk(u"麒麟"), false}),
         {{2, 4}, {5, 7}}},
        {"touching occurrences merge",
         gbk(u"Q(麒麟麒麟"),
         bank::marksFor({gbk(u"麒麟"), false}),
         {{2, 6}}},
        {"overlapping occurrences merge", "aaaa", bank::marksFor({"aa", false}), {{0, 4}}},
        {"only at a character boundary",
         gbk(u"答案鸢"),
         bank::marksFor({gbk(u"鸢"), false}),
         {{2, 3}}},
        {"ASCII and Chinese mixed", gbk(u"ab麒c麟d"), bank::marksFor({"c", false}), {{3, 4}}},
        {"no keyword, no marks", gbk(u"麒麟"), bank::marksFor({"", false}), {}},
        {"no marker, no marks", gbk(u"麒麟"), {}, {}},
        // A marker of several terms (a pinyin search's): any order, overlaps merged.
        {"several terms", gbk(u"Q(麒麟飞燕"), ranges({{8, 10}, {2, 4}, {3, 6}}), {{2, 4}, {5, 6}}},
        {"a range inside a character is widened", gbk(u"Q(麒麟"), ranges({{3, 5}}), {{2, 4}}},
        {"invalid bytes count one unit each", "\x81\xFF" + gbk(u"麒"), ranges({{2, 4}}), {{2, 3}}},
        {"ranges past the row are cut", "abc", ranges({{1, 99}, {50, 60}}), {{1, 3}}},
        {"only the shown part of a long row", longRow, bank::marksFor({gbk(u"麟"), false}), {}},
        {"a mark reaching past the shown part ends with it",
         longRow,
         bank::marksFor({gbk(u"a麒"), false}),
         {{platform::kMaxShownBytes - 2, platform::kMaxShownBytes}}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(platform::screenMarks(c.row, c.marker) == c.marks);
    }
}

TEST_CASE("the whole-number dialog takes a whole number and nothing else") {
    // An empty `number` means the text is refused as a whole; no leading part of it is used, as "5
    // 5" and "1.5" show.
    struct Case {
        std::u16string text;
        std::optional<std::int32_t> number;
    };
    // The limits are those of a signed 32-bit number, and the negative side reaches one further,
    // so -2147483648 must pass while 2147483648 must not. The length alone decides nothing: 31
    // zeros and a 4 make 4. Full-width and plain characters may be mixed, blanks are dropped at
    // the ends but not between sign and digits, and a plus sign is refused.
    const Case cases[] = {
        {u"42", 42},
        {u"-5", -5},
        {u"４２", 42},  // full-width, as a Chinese input method types
        {u"-４2", -42},
        {u"临", std::nullopt},  // 0x4E34: its low byte is '4'
        {u"中串", std::nullopt},
        {std::u16string(31, u'0') + u"4", 4},
        {u"2147483647", 2147483647},
        {u"2147483648", std::nullopt},
        {u"-2147483648", INT32_MIN},
        {u"-2147483649", std::nullopt},
        {u"99999999999999999999", std::nullopt},
        {u"", std::nullopt},
        {u"-", std::nullopt},
        {u"+5", std::nullopt},
        {u" 4", 4},  // blanks around, as typed or pasted
        {u"5 ", 5},
        {u"\t　6　 ", 6},
        {u"－３", -3},  // the full-width minus
        {u" -7 ", -7},
        {u"- 5", std::nullopt},
        {u"－", std::nullopt},
        {u"--5", std::nullopt},
        {u" ", std::nullopt},
        {u"5 5", std::nullopt},
        {u"abc", std::nullopt},
        {u"1.5", std::nullopt},
    };
    for (const Case& c : cases) {
        CAPTURE(gbk(c.text));
        CHECK(platform::parseWholeNumber(c.text) == c.number);
    }

    Run run;
    // The fake dialog calls numberAnswer for its result, so 7 stands for what the player typed
    // before pressing OK.
    run.ui->numberAnswer = [] { return 7; };
    ui::askKeywordLength(*run.ctx);
    CHECK(run.ctx->state.minKeywordBytes == 7);
    // The checks below read through `asked`, so the test has to stop here if no dialog was opened.
    REQUIRE(run.ui->asked);
    CHECK(run.ui->asked->title == "Vexmora");
    CHECK(run.ui->asked->ok == gbk(u"确定"));
    CHECK(run.ui->asked->cancel == gbk(u"取消"));
    // The dialog opens with the value in force, and that was still 2 when it was asked.
    CHECK(run.ui->asked->initial == "2");
}

TEST_CASE("one close: a dialog open in a handler is cancelled and the close follows") {
    SUBCASE("asked while no handler runs") {
        Run run;
        // With no handler running the close happens inside this call, without a turn of the event
        // loop, and it takes the bank file away with it.
        run.window().requestClose();
        CHECK(run.ui->closed);
        CHECK(run.ran["closeRequested"] == 1);
        CHECK_FALSE(std::filesystem::exists(run.bankFile()));
    }
    SUBCASE("asked while the dialog is open") {
        Run run;
        // The fake calls this lambda in place of showing the dialog, so its body runs while the
        // menu item's handler is still on the stack. The subcases below use it in the same way.
        run.ui->numberAnswer = [&run]() -> std::optional<std::int32_t> {
            run.window().requestClose();  // a terminate signal, a console's Ctrl+C
            CHECK(run.ui->dialogsCancelled == 1);
            CHECK_FALSE(run.ui->closed);  // not while the handler runs
            return std::nullopt;          // as cancelled
        };
        run.window().menuChosen(MenuItem::关键字长度);
        // The handler has ended, but the close is still pending: it is carried out by the event
        // loop, not on the way out of menuChosen.
        CHECK_FALSE(run.ui->closed);
        run.ui->runEventLoop();
        CHECK(run.ui->closed);
        CHECK(run.ran["closeRequested"] == 1);
        // The cancelled dialog changed nothing, so the keyword length is still the one from the
        // start.
        CHECK(run.ctx->state.minKeywordBytes == 2);
        CHECK_FALSE(std::filesystem::exists(run.bankFile()));
    }
    SUBCASE("the session ends while the dialog is open") {
        Run run;
        run.ui->numberAnswer = [&run]() -> std::optional<std::int32_t> {
            // Unlike requestClose, this does its clean-up before it returns, even with a handler
            // still on the stack, because the event loop may not get another turn.
            run.window().sessionEnding();
            // The bank is gone at once: nothing may run after the session.
            CHECK_FALSE(std::filesystem::exists(run.bankFile()));
            CHECK(run.ui->dialogsCancelled == 1);
            return std::nullopt;
        };
        run.window().menuChosen(MenuItem::关键字长度);
        run.ui->runEventLoop();
        CHECK(run.ui->closed);
    }
    SUBCASE("the close button while a handler runs waits for it") {
        Run run;
        run.ui->numberAnswer = [&run]() -> std::optional<std::int32_t> {
            // Here the player's answer still counts: the handler goes on with 3 and stores it, and
            // the window closes once the event loop runs.
            run.ui->closeButton();
            CHECK_FALSE(run.ui->closed);
            return 3;
        };
        run.window().menuChosen(MenuItem::关键字长度);
        CHECK(run.ctx->state.minKeywordBytes == 3);
        run.ui->runEventLoop();
        CHECK(run.ui->closed);
        CHECK(run.ran["closeRequested"] == 1);
    }
}

TEST_CASE("a notice follows the status bar's text, after any written meanwhile, each in its turn") {
    Run run;
    platform::MainWindow& w = run.window();
    w.setStatusText("first");
    // Notices queue up behind the text on show. It keeps its place until the timer runs out, and
    // the second notice waits behind the first.
    w.showStatusNotice("one");
    w.showStatusNotice("two");
    CHECK(run.ui->status == "first");
    CHECK(run.ui->statusTimer == platform::MainWindow::kNoticeDelayMs);
    // A text written meanwhile, a search's answer, has its few seconds too.
    run.ui->statusTimer.reset();
    run.type(u"麒麟");
    CHECK(run.ui->status == answerShown(u"答：麒麟"));
    CHECK(run.ui->statusTimer == platform::MainWindow::kNoticeDelayMs);
    run.ui->statusTimerRunsOut();
    CHECK(run.ui->status == "one");
    CHECK(w.statusText() == "one");
    // "two" is still waiting, so the timer is started again, this time with the time given for
    // reading a notice.
    CHECK(run.ui->statusTimer == platform::MainWindow::kNoticeReadMs);
    // While a handler runs (a dialog, a download), it says what it does: the
    // notice waits.
    run.ui->numberAnswer = [&run]() -> std::optional<std::int32_t> {
        // The timer runs out inside the handler. "two" must be neither shown nor lost, so the
        // window starts the delay once more.
        run.ui->statusTimerRunsOut();
        CHECK(run.ui->status == "one");
        CHECK(run.ui->statusTimer == platform::MainWindow::kNoticeDelayMs);
        return std::nullopt;
    };
    w.menuChosen(MenuItem::关键字长度);
    run.ui->statusTimerRunsOut();
    CHECK(run.ui->status == "two");
    CHECK_FALSE(run.ui->statusTimer);  // the last one stays
    run.ui->statusTimerRunsOut();      // a timer that ran out late changes nothing
    CHECK(run.ui->status == "two");
}

TEST_CASE("a later start brings the window and the source it names, after a running handler") {
    Run run;
    platform::MainWindow& w = run.window();
    // The window is put in the background and the keyboard in a list, so that both effects of
    // startedAgain can be seen.
    run.ui->active = false;
    run.ui->focus = List::答案;
    w.startedAgain({});  // no source: only the window
    CHECK(run.ui->active);
    CHECK(run.ui->focus == FakeToolkit::Focus());
    const std::string before = run.status();

    const std::filesystem::path other = run.dir.path() / "另一个 题库.gbk";
    test::writeFile(other, "Q(handed over\nA\n");
    const platform::BankSource handed{platform::BankSource::Kind::File, {}, other};
    // A dialog open: the load waits for its end.
    run.ui->numberAnswer = [&]() -> std::optional<std::int32_t> {
        // Called inside the handler, startedAgain returns with the source only noted; loading now
        // would change the bank under the open dialog.
        w.startedAgain(handed);
        CHECK(run.status() == before);
        return std::nullopt;
    };
    // The noted source is loaded by the time menuChosen returns, with no turn of the event loop
    // needed.
    w.menuChosen(MenuItem::关键字长度);
    CHECK(run.status().starts_with(gbk(u"题库下载并载入成功！题库量：1 ")));
    CHECK(run.ctx->state.bankSource.file == other);  // and at 下载题库 from now on
    CHECK(test::readFile(run.bankFile()) == "Q(handed over\nA\n");

    // A close asked for meanwhile: nothing more is loaded.
    run.ui->numberAnswer = [&]() -> std::optional<std::int32_t> {
        // The source is noted first and the close asked for after it; the pending close wins, and
        // the bank source remains the one loaded before.
        w.startedAgain({platform::BankSource::Kind::File, {}, run.source});
        w.requestClose();
        return std::nullopt;
    };
    w.menuChosen(MenuItem::关键字长度);
    CHECK(run.ctx->state.bankSource.file == other);
}

TEST_CASE("打开题库文件… and a dropped file: the bank from that file, now and at 下载题库") {
    Run run;
    const std::string loaded = gbk(u"题库下载并载入成功！题库量：");
    // The space after the number is part of the match; without it a count of 1 would also accept
    // 12.
    const auto loadedCount = [&](int n) {
        return run.ui->status.rfind(loaded + std::to_string(n) + " ", 0) == 0;
    };
    REQUIRE(loadedCount(12));
    const std::filesystem::path chosen = run.dir.path() / platform::pathFromUtf16(u"选的题库.txt");
    test::writeFile(chosen, gbk(u"Q(甲\n答：一\n"));

    // An empty answer is a cancelled file dialog. Status and bank source must both stay, or a
    // later 下载题库 would go to a file nobody chose.
    run.ui->fileAnswer = [] { return std::nullopt; };  // cancelled: nothing changes
    const std::string status = run.ui->status;
    run.window().menuChosen(MenuItem::打开题库文件);
    CHECK(run.ui->status == status);
    CHECK(run.ctx->state.bankSource.kind == platform::BankSource::Kind::Portal);

    run.ui->fileAnswer = [&] { return chosen; };
    run.window().menuChosen(MenuItem::打开题库文件);
    CHECK(loadedCount(1));
    CHECK(test::readFile(run.bankFile()) == test::readFile(chosen));
    // The same file now holds two questions, so the count going from 1 to 2 shows that 下载题库 reads
    // it anew from its path.
    test::writeFile(chosen, gbk(u"Q(甲\n答：一\nQ(乙\n答：二\n"));
    run.window().menuChosen(MenuItem::下载题库);
    CHECK(loadedCount(2));
    CHECK(test::readFile(run.bankFile()) == test::readFile(chosen));

    const std::filesystem::path dropped = run.dir.path() / "dropped.gbk";
    test::writeFile(dropped, gbk(u"Q(丙\n答：三\nQ(丁\n答：四\nQ(戊\n答：五\n"));
    run.window().fileDropped(dropped);
    CHECK(loadedCount(3));
    // With its source gone the next download has to fail. The bank of three questions stays
    // loaded, and the search below still finds 戊 and its answer in it.
    std::filesystem::remove(dropped);
    run.window().menuChosen(MenuItem::下载题库);
    CHECK(run.ui->status == gbk(u"题库下载失败：找不到题库文件，继续使用已载入的题库，题库量：3"));
    run.typeText(u"Q(戊");
    CHECK(run.window().listItemText(List::答案, 0) == gbk(u"答：五"));
}

// Choosing an answer at speed: moving the current row from the edit box, copying
// the answer, Esc, the whole text of a cut row, the keyword marked in the rows,
// and what a screen reader hears of each.

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "support/qt_harness.h"

using namespace vex;
using namespace vex::test;
using platform::List;

namespace {

// 30 questions holding 题库; every third answer begins with 答：, one question is
// far too long for its 240 pixels, one looks like markup.
QByteArray keysBank() {
    // Each question takes one line and its answer the next; that pairing is how the lists get a
    // question and an answer for the same row.
    QByteArray bank = "<html><pre>\n";
    for (int i = 0; i < 30; ++i) {
        QString question = QStringLiteral("Q(题库第%1题").arg(i);
        // The suffix goes to row 4, whose answer stays short, so one row number gives both a cut
        // question and an uncut answer.
        if (i == 4)
            question += QStringLiteral(
                "：这一题很长很长，长得一行放不下，要看完整的题目只能把鼠标"
                "停在这一行上面");
        // Holds a tag and an entity on purpose: if a tooltip took this row as rich text, the tag
        // would vanish and &amp; would shrink to &, and the text comparison would fail.
        if (i == 5) question += QStringLiteral(" <b>粗体</b> &amp; 其他，这一行也放不下");
        const QString answer =
            i % 3 == 0 ? QStringLiteral("答：答案%1").arg(i) : QStringLiteral("答案%1").arg(i);
        bank += QByteArray::fromStdString(g(qPrintable(question + u'\n' + answer + u'\n')));
    }
    return bank + "</pre></html>\n";
}

// What a screen reader reads of an object: its accessible name.
QString spoken(QObject* object) {
    // Qt returns null for an object it has no accessible interface for; the empty string given
    // back then fails the comparison with an expected text instead of crashing the test.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QString();
}

// The tooltip's own window, while it shows.
QWidget* toolTipWindow() {
    // QTipLabel is a private class of Qt, so it can only be recognised by its class name among the
    // top-level windows. A hidden label may outlive its tooltip, hence the visibility check.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) return w;
    return nullptr;
}

// A harness whose server answers any request with keysBank(). The window is shown, activated and
// given focus in the edit box, because the tests measure painted rows and send keys and clicks to
// real widgets.
struct Loaded : Harness {
    Loaded() : Harness([](const std::string&) { return LoopbackServer::ok(keysBank()); }) {
        start();
        window()->show();
        window()->activateWindow();
        edit()->setFocus();
    }
    QString shownStatus() const { return screen(status()); }
    // Reads the label inside the status bar, since that child carries the message; tests compare
    // it with shownStatus() so that what is seen and what is heard cannot drift apart.
    QString spokenStatus() const {
        return spoken(window()->findChild<QLabel*>(QStringLiteral("状态条1.part0")));
    }
    QString answerAt(std::int64_t row) const {
        return screen(ctx->window.listItemText(List::答案, row));
    }
    // The rectangle is in viewport coordinates, so mouse and help events built from it have to be
    // sent to view->viewport(), not to the view itself.
    QRect rowRect(const char* name, int row) const {
        QAbstractItemView* view = list(name);
        return view->visualRect(view->model()->index(row, 0));
    }
    // The whole row has to lie inside the viewport; a row cut off at the lower edge counts as not
    // visible.
    bool rowVisible(const char* name, int row) const {
        return list(name)->viewport()->rect().contains(rowRect(name, row));
    }
};

// Rows for letters that grow into "qilin": 麒麟 all the way, 七里 up to "qili",
// 骑 for "qi" only, and the letters themselves, found with the switch off too.
const char* const kPinyinBank =
    "Q(麒麟是神兽吗\n答：一\nQ(七里香\n答：二\nQ(骑马\n答：三\n"
    "Q(答案是qilin吗\n答：四\nQ(别的\n答：五\n";

// Like Loaded, but with the five pinyin questions, for following a search letter by letter.
struct PinyinLoaded : Harness {
    PinyinLoaded()
        : Harness([](const std::string&) {
              return LoopbackServer::ok(QByteArray::fromStdString(g(kPinyinBank)));
          }) {
        start();
        // Two bytes let "qi" search while a lone "q" does not, which the first two steps of the
        // pinyin test depend on.
        ctx->state.minKeywordBytes = 2;
        window()->show();
        window()->activateWindow();
        edit()->setFocus();
    }
    QString shownStatus() const { return screen(status()); }
    QStringList shownQuestions() const {
        QStringList out;
        for (const std::string& row : rows(List::题目)) out << screen(row);
        return out;
    }
    // Columns of a painted row in the mark's colour, left to right; none without.
    std::pair<int, int> markedColumns(int row) const {
        // Grabs the viewport as painted and looks for pixels of exactly the highlight colour. The
        // caller must pass a row that is not current, as a selected row's background could use the
        // same colour.
        QAbstractItemView* view = list("题目");
        const QColor mark = view->palette().color(QPalette::Highlight);
        const QImage image = view->viewport()->grab().toImage();
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        int left = -1, right = -1;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (image.pixelColor(x, y).rgb() == mark.rgb()) {
                    // The extremes are taken over all the pixel lines of the row, so a glyph drawn
                    // over part of the mark does not narrow the result.
                    if (left < 0 || x < left) left = x;
                    right = std::max(right, x);
                }
        return {left, right};
    }
};

}  // namespace

class KeysTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this ahead of each test function and each of its data rows. The known text lets
    // a test tell "nothing was copied" from a clipboard left over by an earlier one.
    void init() { QGuiApplication::clipboard()->setText(QStringLiteral("before")); }

    void shouldMoveBothListsFromTheEditBox_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("rows");   // the expected current row: rows + pages * page
        QTest::addColumn<int>("pages");  // (-1 and 0: no current row)
        const int up = Qt::Key_Up, down = Qt::Key_Down, pgUp = Qt::Key_PageUp,
                  pgDown = Qt::Key_PageDown;
        const QString all = QStringLiteral("题库");
        // One Down gives row 1 and not row 0, because a search that finds something already makes
        // row 0 current.
        QTest::newRow("down") << all << QList<int>{down} << 1 << 0;
        QTest::newRow("down three times") << all << QList<int>{down, down, down} << 3 << 0;
        QTest::newRow("down, up") << all << QList<int>{down, up} << 0 << 0;
        QTest::newRow("up at the first row") << all << QList<int>{up, up} << 0 << 0;
        QTest::newRow("page down") << all << QList<int>{pgDown} << 0 << 1;
        QTest::newRow("page down, down") << all << QList<int>{pgDown, down} << 1 << 1;
        QTest::newRow("page down, page up") << all << QList<int>{pgDown, pgUp} << 0 << 0;
        QTest::newRow("page up at the first row") << all << QList<int>{pgUp} << 0 << 0;
        // Paging stops at the last row, 29. Ten presses get there when a page holds three rows or
        // more: 10 * 3 = 30 passes the end.
        QTest::newRow("page down to the end") << all << QList<int>(10, pgDown) << 29 << 0;
        QTest::newRow("down past the last row") << all << QList<int>(40, down) << 29 << 0;
        // Counts back from the end: 29 - page, so with a page of 7 rows the expected row is 22.
        QTest::newRow("page up from the end")
            << all << (QList<int>(10, pgDown) << pgUp) << 29 << -1;
        // A search without results leaves no current row, and the keys must not invent one: -1 is
        // expected in both lists.
        QTest::newRow("no rows") << QStringLiteral("没有这个词") << QList<int>{down, pgDown} << -1
                                 << 0;
    }
    void shouldMoveBothListsFromTheEditBox() {
        QFETCH(QString, keyword);
        QFETCH(QList<int>, keys);
        QFETCH(int, rows);
        QFETCH(int, pages);
        Loaded h;
        h.type(keyword);
        const QString statusBefore = h.shownStatus();
        // The page size depends on the font and style in use, so it is asked for at run time and
        // the data rows are written in pages instead of fixed row numbers.
        const int page = static_cast<int>(h.ctx->window.listPageRows(List::题目));
        // With a page of one row, Page Down could not be told from Down; with 30 or more, nothing
        // would need to scroll and the visibility checks would prove nothing.
        QVERIFY2(page > 1 && page < 30, "the lists show a page of several rows");
        // The keys go to the edit box, which keeps the focus; the lists have to move without ever
        // receiving them.
        for (const int key : keys) QTest::keyClick(h.edit(), static_cast<Qt::Key>(key));

        // For "page down, down" this is 1 + 1 * page, so 8 with a page of 7. A negative row stands
        // for no current row and skips the sum.
        const int expected = rows < 0 ? -1 : rows + pages * page;
        QCOMPARE(h.ctx->window.listSelection(List::题目), expected);
        QCOMPARE(h.ctx->window.listSelection(List::答案), expected);
        QCOMPARE(h.edit()->text(), keyword);  // the keys did not edit the keyword
        if (expected < 0) {
            // There is no answer to show, so the message left by the search has to survive the
            // keys.
            QCOMPARE(h.shownStatus(), statusBefore);
            return;
        }
        // The answer is shown as the bank has it, its own prefix included: row 3 gives 答案：答：答案3,
        // row 1 gives 答案：答案1.
        const QString status = QStringLiteral("答案：") + h.answerAt(expected);
        QCOMPARE(h.shownStatus(), status);
        // Moving the current row must also scroll it into view, in the list beside it as well.
        QVERIFY(h.rowVisible("题目", expected));
        QVERIFY(h.rowVisible("答案", expected));
        QCOMPARE(h.spokenStatus(), status);
    }

    void shouldLeaveTheEditBoxItsOtherKeys() {
        Loaded h;
        h.type(QStringLiteral("题库"));
        QTest::keyClick(h.edit(), Qt::Key_Down);
        // Home and End belong to the text: the cursor goes to 0 and the current row stays where
        // Down put it. The keyword has two characters, so the positions run from 0 to 2.
        QTest::keyClick(h.edit(), Qt::Key_Home);
        QCOMPARE(h.edit()->cursorPosition(), 0);
        QTest::keyClick(h.edit(), Qt::Key_Right);
        QCOMPARE(h.edit()->cursorPosition(), 1);
        QTest::keyClick(h.edit(), Qt::Key_End);
        QCOMPARE(h.edit()->cursorPosition(), 2);
        QTest::keyClick(h.edit(), Qt::Key_Left);
        QCOMPARE(h.edit()->cursorPosition(), 1);
        QCOMPARE(h.ctx->window.listSelection(List::题目), 1);  // the lists did not move
        // hasFocus() is true only in the active window, and activation can arrive late from the
        // window system, so it is waited for first.
        QVERIFY(QTest::qWaitForWindowActive(h.window(), 60000));
        QVERIFY(h.edit()->hasFocus());
        // Typing goes on editing the keyword and searching with it.
        QTest::keyClick(h.edit(), Qt::Key_End);
        h.typeUtf8("第1");
        QCOMPARE(h.edit()->text(), QStringLiteral("题库第1"));
        // 第1 matches question 1 and the ten from 10 to 19, which makes 11; questions such as 21
        // have 第2 and drop out.
        QCOMPARE(h.ctx->window.listCount(List::题目), 11);  // 第1 and 第10 to 第19
    }

    void shouldCopyTheCurrentAnswer_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("copied");
        // Seven ways of copying times two answers. Row 3 divides by 3, so its answer begins with
        // 答： and must lose it; row 4 has no prefix and is copied whole.
        for (const char* how :
             {"enter in the edit box", "enter in 题目", "enter in 答案", "ctrl+c in 题目",
              "ctrl+c in 答案", "double-click in 题目", "double-click in 答案"}) {
            QTest::addRow("%s, 答： dropped", how) << how << 3 << QStringLiteral("答案3");
            QTest::addRow("%s, no 答：", how) << how << 4 << QStringLiteral("答案4");
        }
    }
    void shouldCopyTheCurrentAnswer() {
        QFETCH(QString, how);
        QFETCH(int, row);
        QFETCH(QString, copied);
        Loaded h;
        h.type(QStringLiteral("题库"));
        // Row 0 is current after the search, so pressing Down as many times as the row number
        // lands on it and scrolls it into view for the mouse cases.
        for (int i = 0; i < row; ++i) QTest::keyClick(h.edit(), Qt::Key_Down);
        // The choice falls to 答案 for the edit box case too, where the list is not used.
        QAbstractItemView* list = h.list(how.endsWith(u"题目") ? "题目" : "答案");
        if (how.startsWith(u"enter in the edit"))
            QTest::keyClick(h.edit(), Qt::Key_Return);
        else if (how.startsWith(u"enter"))
            QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
        else if (how.startsWith(u"ctrl+c"))
            QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        else {
            const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
            // The single click comes first, as with a real mouse: it chooses the row, and the
            // double click then copies it.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        }

        QCOMPARE(h.ctx->window.listSelection(List::答案), row);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        // The message names the text as copied, without 答：, unlike the message for a chosen row,
        // which keeps it.
        QCOMPARE(h.shownStatus(), QStringLiteral("已复制：") + copied);
        QCOMPARE(h.spokenStatus(), QStringLiteral("已复制：") + copied);
    }

    void shouldCopyTheInformationRows_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("copied");
        QTest::newRow("作者, the address") << "作者" << 2 << QStringLiteral("dallowyn@example.com");
        QTest::newRow("作者, the zone") << "作者" << 1 << QStringLiteral("浙江1区 Ostrelin");
        QTest::newRow("疑难解答, 答： dropped")
            << "疑难解答" << 2 << QStringLiteral("17173网页版太大了不方便，小型精美好！");
        QTest::newRow("疑难解答, no 答：")
            << "疑难解答" << 0
            << QStringLiteral("在编辑框输入题目后，在下面两个列表框，题目以及答案！");
    }
    void shouldCopyTheInformationRows() {
        QFETCH(QString, menu);
        QFETCH(int, row);
        QFETCH(QString, copied);
        Loaded h;
        // The menu fills the lists with its own rows in place of a search result. No row becomes
        // current, unlike after a search, which is what the next check relies on.
        h.action(qPrintable(menu))->trigger();
        // No row is current yet: nothing is copied and the status stays.
        const std::string status = h.status();
        QTest::keyClick(h.edit(), Qt::Key_Return);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(h.status(), status);

        QAbstractItemView* answers = h.list("答案");
        // A click makes the row current first; Return then copies it, with the same rule for a
        // leading 答： as for answers from the bank.
        QTest::mouseClick(answers->viewport(), Qt::LeftButton, {}, h.rowRect("答案", row).center());
        QTest::keyClick(answers, Qt::Key_Return);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QCOMPARE(h.shownStatus(), QStringLiteral("已复制：") + copied);
    }

    void shouldEmptyTheEditBoxOnEsc() {
        Loaded h;
        h.type(QStringLiteral("题库"));
        QCOMPARE(h.ctx->window.listCount(List::题目), 30);
        const std::string status = h.status();
        QTest::keyClick(h.edit(), Qt::Key_Escape);
        QCOMPARE(h.edit()->text(), QString());
        QCOMPARE(h.ctx->window.listCount(List::题目), 0);
        QCOMPARE(h.ctx->window.listCount(List::答案), 0);
        // Esc starts afresh: no answer shown beside the empty lists, nor a copy of one.
        QCOMPARE(h.status(), std::string());
        h.type(QStringLiteral("题库"));
        QCOMPARE(h.status(), status);
        QTest::keyClick(h.edit(), Qt::Key_Return);
        QTest::keyClick(h.edit(), Qt::Key_Escape);
        QCOMPARE(h.status(), std::string());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("答案0"));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // Nothing to copy now.
        QTest::keyClick(h.edit(), Qt::Key_Return);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

        // From either list the same: the next keyword is not added to the old one.
        QVERIFY(QTest::qWaitForWindowActive(h.window()));
        for (const char* name : {"题目", "答案"}) {
            h.type(QStringLiteral("题库"));
            QAbstractItemView* list = h.list(name);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, h.rowRect(name, 1).center());
            QVERIFY(list->hasFocus());
            QTest::keyClick(list, Qt::Key_Escape);
            QCOMPARE(h.edit()->text(), QString());
            QCOMPARE(h.ctx->window.listCount(List::题目), 0);
            QCOMPARE(h.status(), std::string());
            QTest::sendKeyEvent(QTest::Click, list, Qt::Key_unknown, QStringLiteral("题"), {});
            QCOMPARE(h.edit()->text(), QStringLiteral("题"));
            h.edit()->clear();
        }
    }

    // Typing goes on refining the keyword wherever the keyboard is: a list hands
    // the character to the end of the edit box and the edit box keeps the keyboard.
    void shouldTypeIntoTheEditBoxFromAList() {
        Loaded h;
        QVERIFY(QTest::qWaitForWindowActive(h.window()));
        h.type(QStringLiteral("题库第"));
        h.edit()->setCursorPosition(0);  // the typed text still goes to the end
        QAbstractItemView* questions = h.list("题目");
        // Gives the list the focus and makes row 5 current, so the test starts with the keyboard
        // away from the edit box.
        QTest::mouseClick(questions->viewport(), Qt::LeftButton, {}, h.rowRect("题目", 5).center());
        QVERIFY(questions->hasFocus());
        for (const QChar c : QStringLiteral("21"))
            QTest::sendKeyEvent(QTest::Click, questions, Qt::Key_unknown, QString(c), {});
        // The cursor stood at 0, so inserting there would have given 21题库第 instead.
        QCOMPARE(h.edit()->text(), QStringLiteral("题库第21"));
        QVERIFY(h.edit()->hasFocus());
        QCOMPARE(h.ctx->window.listCount(List::题目), 1);
        QCOMPARE(h.ctx->window.listSelection(List::答案), 0);
        // The narrower search leaves question 21 alone, at row 0, and its answer becomes the
        // current one; 21 divides by 3, hence the inner 答：.
        QCOMPARE(h.shownStatus(), QStringLiteral("答案：答：答案21"));
    }

    void shouldKeepBothListsOnTheirRowUnderTheMouse() {
        Loaded h;
        h.typeUtf8("1题");  // rows 1, 11 and 21: room below the last one
        QCOMPARE(h.ctx->window.listCount(List::题目), 3);
        QAbstractItemView* questions = h.list("题目");
        QAbstractItemView* answers = h.list("答案");
        QTest::mouseClick(questions->viewport(), Qt::LeftButton, {}, h.rowRect("题目", 1).center());
        const QString shown = h.shownStatus();

        // A click below the last row.
        const QRect last = h.rowRect("答案", 2);
        // This point lies one row height below the bottom of row 2, on empty viewport. A list view
        // could clear its selection here, which would leave the two lists apart and nothing to
        // copy.
        QTest::mouseClick(answers->viewport(), Qt::LeftButton, {},
                          QPoint(last.center().x(), last.bottom() + last.height()));
        for (QAbstractItemView* view : {questions, answers}) {
            // The current index and the selection are separate in Qt's views: a row can stay
            // current and still lose its highlight, so both are checked.
            QCOMPARE(view->currentIndex().row(), 1);
            QVERIFY(view->selectionModel()->isRowSelected(1));
        }
        QCOMPARE(h.ctx->window.listSelection(List::题目), 1);
        QCOMPARE(h.ctx->window.listSelection(List::答案), 1);
        QCOMPARE(h.shownStatus(), shown);
        QTest::keyClick(answers, Qt::Key_Return);  // still something to copy
        QCOMPARE(h.shownStatus(), QStringLiteral("已复制：答案11"));

        // The current row chosen again shows its answer again; a Ctrl+click
        // does not unselect it.
        QTest::mouseClick(answers->viewport(), Qt::LeftButton, {}, h.rowRect("答案", 1).center());
        QCOMPARE(h.shownStatus(), QStringLiteral("答案：答案11"));
        // Copies again so that the status changes; otherwise the answer would already be showing
        // and the Ctrl+click could pass without doing anything.
        QTest::keyClick(answers, Qt::Key_Return);
        QTest::mouseClick(questions->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          h.rowRect("题目", 1).center());
        QCOMPARE(h.shownStatus(), QStringLiteral("答案：答案11"));
        QVERIFY(questions->selectionModel()->isRowSelected(1));
        QCOMPARE(h.ctx->window.listSelection(List::答案), 1);
    }

    void shouldChooseNoRowByTheKeyboardEnteringAList() {
        Loaded h;
        QVERIFY(QTest::qWaitForWindowActive(h.window()));
        h.action("作者")->trigger();  // rows, none current
        const std::string status = h.status();
        // Qt's item views tend to pick a current row when the keyboard enters them; here that
        // would count as choosing an answer nobody asked for, so the lists must hold it back.
        QTest::keyClick(h.edit(), Qt::Key_Tab);
        QVERIFY(h.list("题目")->hasFocus());
        QVERIFY(!h.list("题目")->currentIndex().isValid());
        QCOMPARE(h.ctx->window.listSelection(List::题目), -1);
        QCOMPARE(h.ctx->window.listSelection(List::答案), -1);
        QCOMPARE(h.status(), status);
        // The keys move from there as they would: Down chooses the first row.
        QTest::keyClick(h.list("题目"), Qt::Key_Down);
        QCOMPARE(h.ctx->window.listSelection(List::答案), 0);
        QCOMPARE(h.shownStatus(), QStringLiteral("答案：Dallowyn"));
    }

    // Tab and Shift+Tab go round the edit box and the two lists, in the window's
    // order; the edit box takes the keyboard with its text selected, so typing
    // replaces it.
    void shouldMoveTheKeyboardByTabInTheWindowsOrder() {
        Loaded h;
        QVERIFY(QTest::qWaitForWindowActive(h.window()));
        h.type(QStringLiteral("题库"));
        QWidget* const edit = h.edit();
        QWidget* const questions = h.list("题目");
        QWidget* const answers = h.list("答案");
        struct Step {
            Qt::KeyboardModifiers modifiers;
            QWidget* to;
        };
        // Three Tabs forward and three back, each half ending in the edit box, so the wrap from
        // the last widget to the first is covered in both directions.
        const Step steps[] = {{Qt::NoModifier, questions},    {Qt::NoModifier, answers},
                              {Qt::NoModifier, edit},         {Qt::ShiftModifier, answers},
                              {Qt::ShiftModifier, questions}, {Qt::ShiftModifier, edit}};
        for (const Step& step : steps) {
            // Each key goes to whichever widget has the focus, so a step starts where the one
            // before ended and a single wrong stop makes the test fail there.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, step.modifiers);
            QCOMPARE(QApplication::focusWidget(), step.to);
        }
        // Moving through the lists must not cost the keyword: it is still there, wholly selected.
        QCOMPARE(h.edit()->selectedText(), QStringLiteral("题库"));
        // Tab chose no other row, and nothing was typed or searched.
        QCOMPARE(h.ctx->window.listSelection(List::题目), 0);
        QCOMPARE(h.ctx->window.listCount(List::题目), 30);
    }

    // However one list is scrolled, the other shows the same rows beside it.
    void shouldScrollBothListsTogether() {
        Loaded h;
        QVERIFY(QTest::qWaitForWindowActive(h.window()));
        h.type(QStringLiteral("题库"));
        QAbstractItemView* questions = h.list("题目");
        QAbstractItemView* answers = h.list("答案");
        // The row under a point just inside the viewport's corner is the topmost shown; an empty
        // list gives -1.
        const auto top = [](QAbstractItemView* view) { return view->indexAt(QPoint(2, 2)).row(); };
        const auto wheel = [](QAbstractItemView* view, int notches) {
            const QPointF at = view->viewport()->rect().center();
            // Qt counts 120 units of angle for one wheel notch, and a negative angle scrolls down:
            // 2 notches make -240. sendEvent() delivers at once, so the event can live on the
            // stack.
            QWheelEvent event(at, view->viewport()->mapToGlobal(at), {}, {0, -120 * notches},
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &event);
        };

        wheel(questions, 2);
        QVERIFY(top(questions) > 0);
        QCOMPARE(top(answers), top(questions));
        wheel(answers, 1);
        QVERIFY(top(answers) > 0);
        QCOMPARE(top(questions), top(answers));
        // The scroll bar dragged.
        questions->verticalScrollBar()->setSliderPosition(20);
        QCOMPARE(top(questions), 20);
        QCOMPARE(top(answers), 20);
        // Far more notches than needed, so the lists reach the top whatever number of rows one
        // notch scrolls.
        for (int notch = 0; notch < 30; ++notch) wheel(questions, -1);  // back to the top
        QCOMPARE(top(questions), 0);
        QCOMPARE(top(answers), 0);
        // Paging in a list scrolls it; the other follows, on the same current row.
        answers->setFocus();
        // Row 0 is still current, as the wheel and the bar moved no selection; the second press
        // carries the current row beyond the first page, so the list has to scroll.
        QTest::keyClick(answers, Qt::Key_PageDown);
        QTest::keyClick(answers, Qt::Key_PageDown);
        QVERIFY(top(answers) > 0);
        QCOMPARE(top(questions), top(answers));
        QCOMPARE(h.ctx->window.listSelection(List::题目), h.ctx->window.listSelection(List::答案));
        // A new search starts both at the top.
        h.type(QStringLiteral("第"));
        QCOMPARE(top(questions), 0);
        QCOMPARE(top(answers), 0);
    }

    void shouldShowTheWholeTextOfACutRow_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("cut");
        QTest::newRow("long question") << "题目" << 4 << true;
        QTest::newRow("markup shown as it is") << "题目" << 5 << true;
        QTest::newRow("short question") << "题目" << 1 << false;
        QTest::newRow("short answer") << "答案" << 4 << false;
    }
    void shouldShowTheWholeTextOfACutRow() {
        QFETCH(QString, list);
        QFETCH(int, row);
        QFETCH(bool, cut);
        Loaded h;
        h.type(QStringLiteral("题库"));
        QAbstractItemView* view = h.list(qPrintable(list));
        // Rows outside the viewport have no place for a pointer, so the row is brought into view
        // before its rectangle is taken.
        view->scrollTo(view->model()->index(row, 0));
        const QString text = view->model()->index(row, 0).data().toString();
        // A tooltip left from an earlier data row would make the check for "no tooltip" fail for
        // the wrong reason.
        QToolTip::hideText();
        const QPoint at = h.rowRect(qPrintable(list), row).center();
        // Sent directly in place of a hovering mouse, which spares the test the delay before a
        // tooltip and the real pointer.
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &help);

        if (!cut) {
            QVERIFY(!QToolTip::isVisible());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 60000);
        QTextDocument shown;
        // The tooltip holds rich text. Turning it back into plain text and comparing it with the
        // row shows that <b> in row 5 was escaped and not applied.
        shown.setHtml(QToolTip::text());
        QCOMPARE(shown.toPlainText(), text);
        QVERIFY(toolTipWindow());
        // A screen reader has to get the plain row, without the escapes or tags of the tooltip's
        // own markup.
        QCOMPARE(spoken(toolTipWindow()), text);
        QToolTip::hideText();
    }

    // The status bar's text, cut where the bar ends, shows whole where the
    // mouse rests on it; one that fits needs none.
    void shouldShowTheWholeStatusText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        QTest::newRow("a load's result and a notice")
            << QStringLiteral(
                   "题库下载并载入成功！题库量：12     耗时（下载题库，载入题库）291毫秒  "
                   "热键 Ctrl+Alt+Q 已被其他程序占用，请在“配置”菜单的“热键…”中另选一个")
            << true;
        QTest::newRow("markup shown as it is")
            << QStringLiteral("答案：<b>粗体</b> & <i>不是标记</i> ") + QString(60, QChar(u'长'))
            << true;
        QTest::newRow("a short answer") << QStringLiteral("答案：答：麒麟") << false;
    }
    void shouldShowTheWholeStatusText() {
        QFETCH(QString, text);
        QFETCH(bool, cut);
        Loaded h;
        h.ctx->window.setStatusText(g(text.toUtf8().constData()));
        auto* label = h.window()->findChild<QLabel*>(QStringLiteral("状态条1.part0"));
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QToolTip::hideText();
        const QPoint at = label->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, label->mapToGlobal(at));
        QApplication::sendEvent(label, &help);
        if (!cut) {
            QVERIFY(!QToolTip::isVisible());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 60000);
        QTextDocument shown;
        shown.setHtml(QToolTip::text());
        QCOMPARE(shown.toPlainText(), text);
        QToolTip::hideText();
    }

    void shouldMarkTheKeywordInThePaintedQuestions() {
        Loaded h;
        h.window()->resize(h.window()->size());
        h.type(QStringLiteral("题库"));
        QTest::keyClick(h.edit(), Qt::Key_Down);  // row 1 current: row 2 is a plain row
        const QColor mark = h.list("题目")->palette().color(QPalette::Highlight);
        // Counts the pixels of exactly the highlight colour inside one row; a comparison that
        // holds adds 1 to n.
        const auto marked = [&](const char* name, int row) {
            const QImage image = h.list(name)->viewport()->grab().toImage();
            const QRect rect = h.rowRect(name, row);
            int n = 0;
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    n += image.pixelColor(x, y).rgb() == mark.rgb();
            return n;
        };
        QVERIFY2(marked("题目", 2) > 0, "the keyword is not marked in a question row");
        QCOMPARE(marked("答案", 2), 0);  // answers hold no mark
        // These rows come from the menu, so the marks of the last search must not stay behind on
        // them.
        h.action("作者")->trigger();     // rows no search found: no mark
        QCOMPARE(marked("题目", 2), 0);
    }

    void shouldListPinyinMatchesAsEachLetterArrives() {
        PinyinLoaded h;
        const QString kQilin = QStringLiteral("Q(麒麟是神兽吗"),
                      kSeven = QStringLiteral("Q(七里香"), kRide = QStringLiteral("Q(骑马"),
                      kLetters = QStringLiteral("Q(答案是qilin吗");
        // The results shrink as letters arrive, in the order of the bank: 骑 stops matching at
        // "qil", 七里 at "qilin", while the question holding the letters themselves stays
        // throughout.
        const QList<QStringList> expected = {{},  // "q": one byte, below the minimum
                                             {kQilin, kSeven, kRide, kLetters},
                                             {kQilin, kSeven, kLetters},
                                             {kQilin, kSeven, kLetters},
                                             {kQilin, kLetters}};
        const QString typed = QStringLiteral("qilin");
        for (int i = 0; i < typed.size(); ++i) {
            h.type(typed.mid(i, 1));
            QCOMPARE(h.edit()->text(), typed.left(i + 1));
            // Compared after each letter, so a step that searched too late or kept a row too long
            // is caught where it happens.
            QCOMPARE(h.shownQuestions(), expected[i]);
        }
        QCOMPARE(h.shownStatus(), QStringLiteral("答案：答：一"));

        // The marks sit on the characters each match covered: 麒麟, and the letters.
        using Marks = std::vector<platform::ScreenRange>;
        // A range gives the first character and the one past the last. Q and ( take 0 and 1, so 麒麟
        // covers 2 and 3: {2, 4}. In the row below, qilin follows five characters: {5, 10}.
        QCOMPARE(h.ctx->window.rowMarks(List::题目, 0), (Marks{{2, 4}}));
        QCOMPARE(h.ctx->window.rowMarks(List::题目, 1), (Marks{{5, 10}}));
        QTest::keyClick(h.edit(), Qt::Key_Down);  // row 1 current: row 0 is a plain row
        const auto [left, right] = h.markedColumns(0);
        const QFontMetrics metrics(h.list("题目")->font());
        QVERIFY2(left >= 0, "the pinyin match is not marked");
        // About as wide as 麒麟, and not at the row's start where Q( is.
        QVERIFY(std::abs((right - left + 1) - metrics.horizontalAdvance(QStringLiteral("麒麟"))) <=
                4);
        QVERIFY(left >= metrics.horizontalAdvance(QStringLiteral("Q(")));

        // The switch has to repeat the search by itself, since the text of the edit box does not
        // change.
        h.action("拼音搜索")->trigger();  // off: the letters only, searched at once
        QVERIFY(!h.ctx->window.menuChecked(platform::MenuItem::拼音搜索));
        QCOMPARE(h.shownQuestions(), QStringList{kLetters});
        QCOMPARE(h.shownStatus(), QStringLiteral("答案：答：四"));
        // The question with the letters has moved up to row 0 and keeps the range it had in row 1,
        // as ranges count characters within their own row.
        QCOMPARE(h.ctx->window.rowMarks(List::题目, 0), (Marks{{5, 10}}));
        h.action("拼音搜索")->trigger();
        QCOMPARE(h.shownQuestions(), expected.back());
    }
};

// The test class is declared in this .cpp, so the moc output has to be included after it for the
// slots to be found.
QTEST_MAIN(KeysTest)
#include "tst_keys.moc"

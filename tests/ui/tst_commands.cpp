// The menu commands: always on top, keyword length, author, FAQ, submission page.

#include <QApplication>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "support/qt_harness.h"
// moc cannot read the window's Chinese identifiers; it needs nothing from these.
#ifndef Q_MOC_RUN
#include "ui/ui.h"
#endif

using namespace vex;
using namespace vex::test;
using platform::List;
using platform::MenuItem;

namespace {

const QByteArray kBank = "Q(first 麒麟\n答：one\nQ(second 麒 x\n答：two\n";

// A running program whose loopback server answers any request with the same three-question bank,
// encoded by g(). The constructor calls start(), so a test begins with a started window. Typing 麒
// finds the first two questions and "a" finds only the third, which is what the searches below
// count on.
struct Loaded : Harness {
    Loaded()
        : Harness([](const std::string&) {
              return LoopbackServer::ok(
                  QByteArray(g("Q(甲 麒麟\n答：一\nQ(乙 麒 x\n答：二\nQ(abc\n答：三\n").c_str()));
          }) {
        start();
    }
    // The window's real state and the menu's tick are read apart, so a test can catch one changing
    // without the other.
    bool onTop() const { return ctx->window.windowAlwaysOnTop(); }
    bool marked() const { return ctx->window.menuChecked(MenuItem::总是在最前); }
    // trigger() runs the command before it returns. A command that opens a modal dialog therefore
    // blocks here until the dialog is closed, and whatever is to answer the dialog must be queued
    // before this call.
    void choose(const char* item) const { action(item)->trigger(); }
    QString shownStatus() const { return screen(status()); }
};

// What the keyword-length dialog looked like while open.
struct DialogSeen {
    // Stays false when no input dialog was the active modal widget. Check it first, as the other
    // fields then hold only their defaults.
    bool opened = false;
    QString title;
    QString label;
    QString initial;
    QStringList buttons;
    // Starts as true so that a dialog that never opened fails the check that the window was not on
    // top meanwhile.
    bool windowOnTopMeanwhile = true;
    bool stayedOpen = false;  // after the answer was confirmed
    QString labelAfter;       // the dialog's prompt then
};

// Chooses 关键字长度 and answers the dialog by typing `typed` over its field, then
// Return (confirm) or Escape.
DialogSeen answerKeywordLength(const Loaded& h, const QString& typed, bool confirm) {
    // The order matters: the zero timer is queued first, then choose() opens the dialog and
    // blocks, and the dialog's own event loop fires the timer. The lambda works on this function's
    // locals by reference, which are alive because choose() has not returned yet.
    DialogSeen seen;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen.opened = true;
        seen.title = dialog->windowTitle();
        seen.label = dialog->labelText();
        for (const QPushButton* b : dialog->findChildren<QPushButton*>()) seen.buttons << b->text();
        // Sorted because the order in which a button box lays out its buttons depends on the
        // platform's style.
        seen.buttons.sort();
        auto* field = dialog->findChild<QLineEdit*>();
        seen.initial = field->text();
        seen.windowOnTopMeanwhile = h.onTop();
        // The old number is deleted explicitly rather than typed over: with an empty `typed`
        // nothing would replace it, and Return would confirm the old minimum instead of an empty
        // field.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        // One key event per character: a Chinese input method commits its text so.
        for (const QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), {});
        QTest::keyClick(field, confirm ? Qt::Key_Return : Qt::Key_Escape);
        // Read straight after the key and before the reject below, so it tells whether the dialog
        // itself accepted the key. A refused entry leaves it true, with the prompt as the refusal
        // changed it.
        seen.stayedOpen = dialog->isVisible();
        seen.labelAfter = dialog->labelText();
        if (dialog->isVisible()) dialog->reject();  // never leave a test hanging
    });
    // Returns only once the dialog has closed, so `seen` is complete on the next line.
    h.choose("关键字长度");
    return seen;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot named with _data supplies the rows for the
// slot of the same name. Each test builds its own Loaded, so a minimum, a bank or a tick changed
// in one does not reach the next.
class CommandsTest : public QObject {
    Q_OBJECT

private slots:
    void shouldToggleMarkAndWindowTogether() {
        Loaded h;
        QVERIFY(h.marked() && h.onTop());
        // Changing a widget's window flags through Qt hides it and may recreate its native window.
        // The handle is kept here to show that three toggles, off, on and off, do neither.
        QWindow* native = h.window()->windowHandle();
        h.choose("总是在最前");
        QVERIFY(!h.marked());
        QVERIFY(!h.onTop());
        h.choose("总是在最前");
        QVERIFY(h.marked() && h.onTop());
        h.choose("总是在最前");
        QVERIFY(!h.marked() && !h.onTop());
        // The same native window all along, still shown.
        QCOMPARE(h.window()->windowHandle(), native);
        QVERIFY(h.window()->isVisible());
    }

    // The four rows cross the tick with the way the dialog ends, since the window must come back
    // the same way after a confirm and after a cancel.
    void shouldRestoreOnTopFromTheMarkAfterTheDialog_data() {
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("marked, confirmed") << true << true;
        QTest::newRow("marked, cancelled") << true << false;
        QTest::newRow("clear, confirmed") << false << true;
        QTest::newRow("clear, cancelled") << false << false;
    }
    void shouldRestoreOnTopFromTheMarkAfterTheDialog() {
        QFETCH(bool, marked);
        QFETCH(bool, confirm);
        Loaded h;
        if (!marked) h.choose("总是在最前");
        const DialogSeen seen = answerKeywordLength(h, QStringLiteral("3"), confirm);
        QVERIFY(seen.opened);
        // The window gives up being on top while the dialog is open, in the unticked rows too.
        // Afterwards the tick decides: ticked goes back on top, unticked stays off even though the
        // dialog has come and gone.
        QVERIFY(!seen.windowOnTopMeanwhile);
        QCOMPARE(h.marked(), marked);
        QCOMPARE(h.onTop(), marked);
        QCOMPARE(h.ctx->state.minKeywordBytes, confirm ? 3 : 2);
    }

    void shouldOfferTheCurrentMinimum() {
        Loaded h;
        DialogSeen seen = answerKeywordLength(h, QStringLiteral("6"), true);
        QCOMPARE(seen.label, QStringLiteral("请输入关键字长度\n一个字=2"));
        QCOMPARE(seen.initial, QStringLiteral("2"));
        // Offers the 6 confirmed before, not the default. The 1 typed here is cancelled, so 6 is
        // still in force afterwards.
        seen = answerKeywordLength(h, QStringLiteral("1"), false);
        QCOMPARE(seen.initial, QStringLiteral("6"));
        QCOMPARE(h.ctx->state.minKeywordBytes, 6);
        // Loading the bank again puts the minimum back to 2, so the next dialog offers 2 and not
        // 6.
        h.choose("下载题库");
        seen = answerKeywordLength(h, QStringLiteral("1"), false);
        QCOMPARE(seen.initial, QStringLiteral("2"));
    }

    void shouldApplyTheConfirmedMinimumAtTheNextChange_data() {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("searches");
        // Lengths count encoded bytes, two for a Chinese character and one for a letter. Against a
        // minimum of 4, 麒 is 2 and abc is 3, both too short, while 麒麟 is exactly 4 and is
        // searched: the minimum itself is long enough.
        QTest::newRow("4: one Chinese") << "4"
                                        << "麒" << false;
        QTest::newRow("4: three letters") << "4"
                                          << "abc" << false;
        QTest::newRow("4: two Chinese") << "4"
                                        << "麒麟" << true;
        QTest::newRow("0: one letter") << "0"
                                       << "a" << true;
        // Negative minimums let any non-empty keyword through. The comparison has to be signed: as
        // an unsigned length, -7 or the lowest int would become a huge minimum and block every
        // search.
        QTest::newRow("-7: one letter") << "-7"
                                        << "a" << true;
        QTest::newRow("lowest: one letter") << "-2147483648"
                                            << "a" << true;
        // Twelve bytes against the highest int: the largest value the dialog takes must work as a
        // minimum without overflowing.
        QTest::newRow("highest: long keyword") << "2147483647"
                                               << "麒麟麒麟麒麟" << false;
        QTest::newRow("1000: long keyword") << "1000"
                                            << "麒麟麒麟" << false;
    }
    void shouldApplyTheConfirmedMinimumAtTheNextChange() {
        QFETCH(QString, entered);
        QFETCH(QString, typed);
        QFETCH(bool, searches);
        Loaded h;
        h.type(QStringLiteral("麒"));
        // Two rows found under the default minimum of 2. They are the reference for both checks
        // below: the dialog must not touch them, nor may a keyword that is too short.
        const auto before = h.rows(List::题目);
        QCOMPARE(before.size(), std::size_t{2});
        answerKeywordLength(h, entered, true);
        QCOMPARE(h.ctx->state.minKeywordBytes, entered.toInt());
        QCOMPARE(h.rows(List::题目), before);  // a new minimum changes nothing by itself

        // A marker no search would write: if it is still there after the text changes, no search
        // ran. setText() makes the change in one step, so no shorter prefix of the keyword is
        // searched on the way.
        h.ctx->window.setStatusText("before");
        h.edit()->setText(typed);
        QCOMPARE(h.status() != "before", searches);
        if (!searches) QCOMPARE(h.rows(List::题目), before);
        // Emptying only clears, whatever the minimum.
        h.edit()->clear();
        QCOMPARE(h.ctx->window.listCount(List::题目), 0);
        QCOMPARE(h.ctx->window.listCount(List::答案), 0);
    }

    void shouldCloseAfterTheDialogWhenAskedToCloseDuringIt() {
        Loaded h;
        bool dialogWasOpen = false;
        // Nothing in this test closes the dialog, so choose() below returns only because the close
        // request ends it. dialogWasOpen proves that the request really came while the dialog was
        // up.
        QTimer::singleShot(0, [&] {
            dialogWasOpen = QApplication::activeModalWidget() != nullptr;
            h.ctx->window.requestClose();  // what a terminate signal does
        });
        h.choose("关键字长度");
        QVERIFY(dialogWasOpen);
        QCOMPARE(h.ctx->state.minKeywordBytes, 2);  // the dialog was cancelled
        // The window may close only after control is back in the event loop, so this waits while
        // handling events. The bank file is looked for after that, as its removal belongs to
        // closing.
        QTRY_VERIFY_WITH_TIMEOUT(!h.window()->isVisible(), 60000);
        QVERIFY(!std::filesystem::exists(h.bankFile()));
    }

    void shouldKeepTheMinimumWhenCancelled() {
        Loaded h;
        const DialogSeen seen = answerKeywordLength(h, QStringLiteral("9"), false);
        // Escape itself closed the dialog, not the fallback reject in the helper.
        QVERIFY(!seen.stayedOpen);
        QCOMPARE(h.ctx->state.minKeywordBytes, 2);
    }

    // Only a whole number closes the dialog: the rest keeps it open with the minimum as it was.
    void shouldTakeOnlyAWholeNumber_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        // For a refused entry this is 2, the default that has to survive.
        QTest::addColumn<int>("minimum");
        QTest::newRow("full-width digits") << "４２" << true << 42;
        QTest::newRow("minus, full-width") << "-５" << true << -5;
        QTest::newRow("the full-width minus") << "－３" << true << -3;
        // An ASCII space before the digit and a full-width one after it; both are trimmed.
        QTest::newRow("blanks around") << " 4　" << true << 4;
        QTest::newRow("a Chinese character") << "临" << false << 2;
        QTest::newRow("letters") << "abc" << false << 2;
        QTest::newRow("a fraction") << "1.5" << false << 2;
        QTest::newRow("empty") << "" << false << 2;
        // One more than the highest 32-bit int, 2147483647. It must be refused, not wrapped round
        // to a negative minimum.
        QTest::newRow("beyond 32 bits") << "2147483648" << false << 2;
    }
    void shouldTakeOnlyAWholeNumber() {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(int, minimum);
        Loaded h;
        const DialogSeen seen = answerKeywordLength(h, typed, true);
        QVERIFY(seen.opened);
        // An accepted number closes the dialog on Return. A refused one leaves it open until the
        // helper rejects it, so the minimum checked next is the one from before.
        QCOMPARE(seen.stayedOpen, !taken);
        QCOMPARE(h.ctx->state.minKeywordBytes, minimum);
        // What it needs is said in the dialog.
        if (!taken)
            QCOMPARE(seen.labelAfter, QStringLiteral("请输入关键字长度\n一个字=2\n请输入一个整数"));
    }

    void shouldSpeakChineseInTheDialog() {
        Loaded h;
        const DialogSeen seen = answerKeywordLength(h, QStringLiteral("3"), true);
        QCOMPARE(seen.title, QStringLiteral("Vexmora"));
        // In the helper's sorted order, by character code: 取 is U+53D6 and 确 is U+786E, so cancel
        // comes first whatever the layout on screen.
        QCOMPARE(seen.buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
    }

    void shouldFillTheListsWithInformationRows_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("values");
        // Labels fill the upper list and values the lower one, paired by index. The address is
        // passed with its size, so it need not end in a null character.
        QTest::newRow("作者") << "作者"
                              << QStringList{"作者：", "找到作者：", "作者邮箱：",
                                             "需要那部分更新联系我哦！"}
                              << QStringList{"Dallowyn", "浙江1区 Ostrelin",
                                             QString::fromLatin1(ui::authorEmail.data(),
                                                                 ui::authorEmail.size()),
                                             "发现了某个BUG联系我哦！"};
        QTest::newRow("疑难解答") << "疑难解答"
                                  << QStringList{"问：如何使用？", "问：你们的题目总是更新吗？",
                                                 "问：那样方便吗？", "问：真是个好东西！免费吗？"}
                                  << QStringList{
                                         "在编辑框输入题目后，在下面两个列表框，题目以及答案！",
                                         "答：我们的题目来源是17173的题库，17173更新了我们也更新",
                                         "答：17173网页版太大了不方便，小型精美好！",
                                         "答：本程序永久免费使用！"};
    }
    void shouldFillTheListsWithInformationRows() {
        QFETCH(QString, item);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, values);
        Loaded h;
        // A search comes first so that there are rows to replace, and a status, an edit text and a
        // keyword that the command must leave alone.
        h.type(QStringLiteral("麒"));
        const std::string statusAfterSearch = h.status();
        // `state` is a reference to the live state while `keyword` is a copy, so comparing them
        // later shows whether the command changed it.
        const AppState& state = h.ctx->state;
        const std::string keyword = state.keyword;

        h.choose(item.toUtf8().constData());
        h.choose(item.toUtf8().constData());  // twice: still four rows
        auto shown = [&](List l) {
            QStringList out;
            for (const auto& r : h.rows(l)) out << screen(r);
            return out;
        };
        QCOMPARE(shown(List::题目), labels);
        QCOMPARE(shown(List::答案), values);
        QCOMPARE(h.ctx->window.listSelection(List::题目), -1);
        QCOMPARE(h.ctx->window.listSelection(List::答案), -1);
        QCOMPARE(h.status(), statusAfterSearch);
        QCOMPARE(h.edit()->text(), QStringLiteral("麒"));
        QCOMPARE(state.keyword, keyword);

        // The third row of either list shows the third value.
        h.ctx->window.setListSelection(List::题目, 2);
        // Down and Up take the selection from row 2 to 3 and back to 2 by key, so the other list
        // and the status bar have to follow a real key press and not just the selection set above.
        QTest::keyClick(h.list("题目"), Qt::Key_Down);
        QTest::keyClick(h.list("题目"), Qt::Key_Up);
        QCOMPARE(h.ctx->window.listSelection(List::答案), 2);
        QCOMPARE(h.shownStatus(), "答案：" + values[2]);
        // Both lists go back to the first row, so the 2 expected below can come only from the two
        // Down keys, this time pressed in the answer list.
        h.ctx->window.setListSelection(List::题目, 0);
        h.ctx->window.setListSelection(List::答案, 0);
        QTest::keyClick(h.list("答案"), Qt::Key_Down);
        QTest::keyClick(h.list("答案"), Qt::Key_Down);
        QCOMPARE(h.ctx->window.listSelection(List::题目), 2);
        QCOMPARE(h.shownStatus(), "答案：" + values[2]);

        // A keyword shorter than the minimum leaves the rows; emptying clears them.
        h.edit()->setText(QStringLiteral("x"));
        QCOMPARE(shown(List::题目), labels);
        h.edit()->clear();
        QCOMPARE(h.ctx->window.listCount(List::题目), 0);
    }

    // 打开题库文件… and a file dropped on the window take the bank from that file,
    // now and at every 下载题库 after; the portal is asked no more.
    void shouldTakeTheBankFromAChosenOrDroppedFile() {
        Loaded h;
        QTemporaryDir dir;
        const QString chosen = dir.filePath(QStringLiteral("选的题库.txt"));
        // Replaces the whole file with the text in the bank's encoding. The lambda must return
        // nothing, because a failing QVERIFY leaves its function with a bare return.
        const auto write = [](const QString& path, const char* utf8) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(g(utf8).c_str());
        };
        // Each file written below holds a different number of questions from the bank loaded
        // before it, so the count tells which content is in use. The blank after the number keeps
        // 1 from matching 10 or 15.
        const auto loaded = [&h](int count) {
            return h.shownStatus().startsWith(
                QStringLiteral("题库下载并载入成功！题库量：%1 ").arg(count));
        };
        write(chosen, "Q(甲 选的\n答：一\n");
        // Taken after the first load from the portal. The same count at the end shows that two
        // further 下载题库 read the file instead.
        const int portalRequests = h.server.requestCount();

        QString title;
        QStringList qtLabels;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            title = dialog->windowTitle();
            // These are the object names inside Qt's own widget dialog; a native file dialog would
            // have no such children to find.
            for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                if (auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name)))
                    qtLabels << label->text();
            if (auto* box = dialog->findChild<QDialogButtonBox*>())
                for (const QAbstractButton* b : box->buttons()) qtLabels << b->text();
            dialog->selectFile(chosen);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();    // as its Open button does
            if (dialog->isVisible()) dialog->reject();  // never leave a test hanging
        });
        h.choose("打开题库文件…");
        QCOMPARE(title, QStringLiteral("打开题库文件"));
        // Qt's own texts in Chinese too (Qt's translation), not "Look in:", "Open".
        QCOMPARE(qtLabels,
                 (QStringList{"查找范围：", "文件名称(&N)：", "文件类型：", "打开(&O)", "取消"}));
        QVERIFY(loaded(1));
        // Same path, new content: a count of 2 shows the file is read again, not remembered.
        write(chosen, "Q(甲\n答：一\nQ(乙\n答：二\n");
        h.choose("下载题库");
        QVERIFY(loaded(2));

        const QString dropped = dir.filePath(QStringLiteral("dropped.gbk"));
        write(dropped, "Q(丙\n答：三\nQ(丁\n答：四\nQ(戊\n答：五\n");
        QMimeData mime;
        // The folder stands first on purpose, so taking simply the first URL would fail. The
        // events hold only a pointer to `mime`, which must outlive them.
        mime.setUrls({QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(dropped)});
        const QPoint at = h.window()->rect().center();
        // In a real drag the drop arrives only if the enter was accepted. Here both events are
        // sent by hand, so the acceptance is checked separately.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(h.window(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(h.window(), &drop);
        QVERIFY(loaded(3));  // the folder is passed over for the file
        // The file chosen earlier still holds two questions, so a count of 1 proves that the
        // dropped file has replaced it as the source.
        write(dropped, "Q(丙\n答：三\n");
        h.choose("下载题库");
        QVERIFY(loaded(1));
        // Leaves one answer in the list, which must still be there after the failed load below.
        h.type(QStringLiteral("Q(丙"));
        QCOMPARE(h.rows(List::答案), std::vector<std::string>{g("答：三")});
        QCOMPARE(h.server.requestCount(), portalRequests);

        // A picture chosen by mistake holds no question: the bank in use and its file stay.
        const QString picture = dir.filePath(QStringLiteral("picture.png"));
        {
            QFile f(picture);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(fixture(QStringLiteral("picture.png")));
        }
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            dialog->selectFile(picture);
            static_cast<QDialog*>(dialog)->accept();
            if (dialog->isVisible()) dialog->reject();
        });
        h.choose("打开题库文件…");
        QCOMPARE(h.shownStatus(),
                 QStringLiteral("题库下载失败：页面中没有题目，继续使用已载入的题库，题库量：1"));
        QCOMPARE(h.rows(List::答案), std::vector<std::string>{g("答：三")});
        // The bank file holds the same bytes as the dropped file, and a load that fails must not
        // overwrite it.
        QCOMPARE(vex::test::readFile(h.bankFile()), g("Q(丙\n答：三\n"));

        // A drag of no file is refused.
        QMimeData text;
        // The text looks like a question, yet the drag is refused: what counts is that it carries
        // a file, not what it says.
        text.setText(QStringLiteral("Q(甲"));
        QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, {});
        QApplication::sendEvent(h.window(), &refused);
        QVERIFY(!refused.isAccepted());
    }

    void shouldHandTheBrowserItsOneArgument() {
        Loaded h;
        h.choose("发布题目");
        // The harness records the launch instead of starting anything. Program and argument are
        // compared separately because the path contains blanks and must arrive whole, not split or
        // joined with the address.
        QCOMPARE(h.launches, 1);
        QCOMPARE(h.launchedProgram,
                 std::string(R"(C:\Program Files\Internet Explorer\IEXPLORE.EXE)"));
        QCOMPARE(
            h.launchedArgument,
            std::string("http://member.17173.com/member/nmem_article_submit.php?class_id=1116"));
    }

    void shouldDoNothingVisibleWhenNoBrowserStarts() {
        Loaded h;
        // Puts the platform's real launcher in place of the harness's recording one, so the
        // command meets a program that cannot be started.
        h.ctx->services.runCommandLine = platform::runCommandLine;
        const std::string status = h.status();
        const auto rows = h.rows(List::题目);
        h.choose("发布题目");
        QCOMPARE(h.status(), status);
        QCOMPARE(h.rows(List::题目), rows);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // The launcher reports the failure as false, which the command above passes over without a
        // message.
        QVERIFY(!platform::runCommandLine("/nonexistent/browser", "not a url"));
    }
};

// The tests need widgets, so this main creates a QApplication before running them.
QTEST_MAIN(CommandsTest)
#include "tst_commands.moc"

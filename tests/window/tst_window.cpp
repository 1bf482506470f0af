// The window as built, the keyword search through the edit box, and the two
// lists kept on the same row by mouse and keyboard.

#include <QAbstractItemModel>
#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

// moc cannot read the window's Chinese identifiers; it needs nothing from these.
#ifndef Q_MOC_RUN
#include "bank/bank_texts.h"
#endif
#include "support/qt_harness.h"
#include "support/qt_texts.h"

using namespace vex;
using namespace vex::test;
using platform::List;

namespace {

// Read once, while the program's globals are set up, and shared by the tests; it is constant, so
// no test can change the bank for another.
const QByteArray kBank = fixture(QStringLiteral("rules_lf.gbk"));

// Counts how often the lists report a choice made by the user, while the window goes on working as
// usual.
struct Loaded : Harness {
    int questionEvents = 0;
    int answerEvents = 0;
    Loaded() : Harness([](const std::string&) { return LoopbackServer::ok(kBank); }) {
        start([this](platform::WindowHandlers& h) {
            // The capture copies the existing handler before the assignment replaces it, so
            // inner() calls the old one and not itself. The lambda holds this, so the object must
            // stay where it was built.
            h.questionSelected = [this, inner = h.questionSelected] {
                ++questionEvents;
                // The original handler must still run: it brings the other list to the same row
                // and shows the answer.
                inner();
            };
            h.answerSelected = [this, inner = h.answerSelected] {
                ++answerEvents;
                inner();
            };
        });
    }
    QString shownStatus() const { return screen(status()); }
    std::int64_t selection(List l) const { return ctx->window.listSelection(l); }
    void click(const char* list, int row) const {
        // this-> is needed because the parameter has the same name as the harness method. The row
        // must be inside the viewport, or the click misses it.
        QAbstractItemView* view = this->list(list);
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Takes the text the model hands to the view, after conversion for the screen, whereas rows()
    // is compared with the bank's own bytes.
    QString shownRow(const char* list, int row) const {
        QAbstractItemView* view = this->list(list);
        return view->model()->data(view->model()->index(row, 0)).toString();
    }
};

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void shouldBuildTheWindowAsDesigned() {
        Loaded h;
        QMainWindow* w = h.window();
        QCOMPARE(w->windowTitle(), QStringLiteral("Vexmora V1.0 测试版"));
        QCOMPARE(w->pos(), QPoint(50, 50));

        struct Control {
            const char* name;
            QRect rect;
        };
        for (const Control& c :
             {Control{"编辑框1", {0, 0, 480, 24}}, Control{"题目", {0, 24, 240, 136}},
              Control{"答案", {240, 24, 240, 136}}, Control{"状态条1", {0, 166, 479, 20}}}) {
            auto* widget = w->findChild<QWidget*>(QString::fromUtf8(c.name));
            QVERIFY2(widget, c.name);
            QCOMPARE(widget->geometry(), c.rect);
            QVERIFY(widget->isVisible());
            QVERIFY(widget->isEnabled());
        }
        QCOMPARE(h.edit()->accessibleName(), QStringLiteral("编辑框1"));
        QCOMPARE(h.list("题目")->accessibleName(), QStringLiteral("题目"));
        QCOMPARE(h.list("答案")->accessibleName(), QStringLiteral("答案"));
        // The status bar reads out its message, not its name.
        auto* part0 = w->findChild<QLabel*>(QStringLiteral("状态条1.part0"));
        QVERIFY(part0->text().startsWith(QStringLiteral("题库下载并载入成功！题库量：12")));
        QVERIFY(part0->accessibleName().isEmpty());

        QStringList menus;
        for (QAction* m : w->menuBar()->actions()) {
            QStringList items;
            for (QAction* a : m->menu()->actions())
                items << a->text() + (a->isCheckable() && a->isChecked() ? "*" : "");
            menus << m->text() + ":" + items.join(',');
        }
        QCOMPARE(menus, (QStringList{"题库:下载题库,打开题库文件…,发布题目,识题",
                                     "配置:总是在最前*,关键字长度,拼音搜索*,相似题目*,搜索剪贴板,"
                                     "热键…,识题区域…,识题热键…,自动识题,答案浮窗",
                                     "关于:作者,疑难解答"}));
        QVERIFY(h.ctx->window.windowAlwaysOnTop());
        QVERIFY(w->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(h.ctx->window.menuChecked(platform::MenuItem::总是在最前));
    }

    void shouldSearchAtEveryChangeThatReachesTheMinimum() {
        Loaded h;
        // One Chinese character is two bytes: it searches.
        h.typeUtf8("麒");
        QCOMPARE(h.rows(List::题目), std::vector<std::string>{g("Q(双重出现的麒麟是什么")});
        QCOMPARE(h.rows(List::答案), std::vector<std::string>{g("答：麒麟")});
        QCOMPARE(h.selection(List::题目), 0);
        QCOMPARE(h.selection(List::答案), 0);
        QCOMPARE(h.shownStatus(), QStringLiteral("答案：答：麒麟"));
        QCOMPARE(h.shownRow("题目", 0), QStringLiteral("Q(双重出现的麒麟是什么"));
        // The search set row 0 in both lists itself. If that raised the events, the handlers meant
        // for the user's choices would run during a search.
        QCOMPARE(h.questionEvents + h.answerEvents, 0);  // writes by program raise nothing
        // A screen reader reads the lists as lists of rows.
        for (const char* list : {"题目", "答案"}) {
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(h.list(list));
            QVERIFY(read && read->tableInterface());
            QCOMPARE(read->role(), QAccessible::List);
            QCOMPARE(read->tableInterface()->rowCount(), 1);
            QCOMPARE(read->tableInterface()->cellAt(0, 0)->text(QAccessible::Name),
                     h.shownRow(list, 0));
        }

        // Emptying clears both lists and keeps the keyword and the status.
        h.edit()->clear();
        QCOMPARE(h.ctx->window.listCount(List::题目), 0);
        QCOMPARE(h.ctx->window.listCount(List::答案), 0);
        QCOMPARE(h.ctx->state.keyword, g("麒"));
        QCOMPARE(h.shownStatus(), QStringLiteral("答案：答：麒麟"));

        // Two letters typed one at a time: the first leaves everything, the second searches.
        h.typeUtf8("唯一");
        // Each refill or clearing of the list resets its model, so the count shows whether a
        // search ran even when the rows would look the same.
        QSignalSpy resets(h.list("题目")->model(), &QAbstractItemModel::modelAboutToBeReset);
        h.edit()->clear();
        h.type(QStringLiteral("b"));
        QCOMPARE(resets.count(), 1);  // the clear only
        QCOMPARE(h.ctx->state.keyword, g("唯一"));
        h.type(QStringLiteral("o"));
        QVERIFY(resets.count() > 1);
        QCOMPARE(h.ctx->state.keyword, std::string("bo"));
        QCOMPARE(h.rows(List::题目), std::vector<std::string>{g("Q(大小写 boss 战")});

        // Deleting down to one letter leaves the last result.
        QTest::keyClick(h.edit(), Qt::Key_Backspace);
        QCOMPARE(h.rows(List::题目), std::vector<std::string>{g("Q(大小写 boss 战")});
    }

    void shouldShowNotFoundWhenTheFirstAnswerIsEmpty() {
        Loaded h;
        h.typeUtf8("白鹤");
        QCOMPARE(h.ctx->window.listCount(List::题目), 1);
        // The question is found and listed, yet the status reports nothing found, because it goes
        // by the first answer, which is empty here.
        QCOMPARE(h.status(), std::string(bank::texts::kNotFound));
        h.edit()->clear();
        h.typeUtf8("凤凰");  // only in an answer line
        // Questions alone are searched, so a word that occurs just in an answer finds no row.
        QCOMPARE(h.ctx->window.listCount(List::题目), 0);
        QCOMPARE(h.status(), std::string(bank::texts::kNotFound));
        QCOMPARE(h.selection(List::题目), -1);
    }

    void shouldApplyTheMinimumByBytes_data() {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("searches");
        // A Chinese character takes two bytes in the bank's encoding: at a minimum of 4, 麒 has 2
        // and bos has 3, both too short, while 麒麟 has exactly 4 and searches. Zero and negative
        // minimums let one letter through.
        QTest::newRow("min 2, one letter") << 2 << "b" << false;
        QTest::newRow("min 0, one letter") << 0 << "b" << true;
        QTest::newRow("min -5, one letter") << -5 << "b" << true;
        QTest::newRow("min 4, one Chinese") << 4 << "麒" << false;
        QTest::newRow("min 4, three letters") << 4 << "bos" << false;
        QTest::newRow("min 4, two Chinese") << 4 << "麒麟" << true;
    }
    void shouldApplyTheMinimumByBytes() {
        QFETCH(int, minimum);
        QFETCH(QString, typed);
        QFETCH(bool, searches);
        Loaded h;
        h.ctx->state.minKeywordBytes = minimum;
        // A marker that a search overwrites whatever it finds; if it survives, no search ran.
        h.ctx->window.setStatusText("before");
        // Sets the text in one change. Typed letter by letter, a shorter beginning could reach the
        // minimum and search before the text is complete.
        h.edit()->setText(typed);
        // A search stores the keyword it ran with, so the stored one equals the edit box exactly
        // when this text was searched.
        QCOMPARE(h.ctx->state.keyword == h.ctx->window.editContent(), searches);
        QCOMPARE(h.status() != "before", searches);
    }

    void shouldKeepTheListsOnTheSameRow() {
        Loaded h;
        h.type(QStringLiteral("Q("));
        QCOMPARE(h.ctx->window.listCount(List::题目), 10);
        QCOMPARE(h.shownStatus(), QStringLiteral("答案：答：只有一个"));

        h.click("题目", 3);
        QCOMPARE(h.selection(List::题目), 3);
        QCOMPARE(h.selection(List::答案), 3);
        QCOMPARE(h.shownStatus(), QStringLiteral("答案：Q(连续问题二 龙舟 也在这里"));
        QCOMPARE(h.questionEvents, 1);
        QCOMPARE(h.answerEvents, 0);

        h.click("答案", 7);
        QCOMPARE(h.selection(List::题目), 7);
        QCOMPARE(h.shownStatus(), QStringLiteral("答案：答：Boss"));
        QCOMPARE(h.answerEvents, 1);
        QCOMPARE(h.questionEvents, 1);

        // Arrow keys in a list move both, as from the edit box.
        QTest::keyClick(h.list("答案"), Qt::Key_Up);
        QCOMPARE(h.selection(List::题目), 6);
        QCOMPARE(h.list("题目")->currentIndex().row(), 6);
        QCOMPARE(h.shownStatus(), QStringLiteral("答案：答：boss 小写"));
        QTest::keyClick(h.list("题目"), Qt::Key_Up);  // 题目 is at 6 too
        QCOMPARE(h.selection(List::答案), 5);
        QCOMPARE(h.list("答案")->currentIndex().row(), 5);
        // An empty answer shows the prefix alone.
        QCOMPARE(h.shownStatus(), QStringLiteral("答案："));
    }

    void shouldShowInvalidBytesAsReplacementCharacters() {
        // In GBK, 0x81 opens a two-byte character: here a space follows it, and in the answer
        // nothing does. 0xFF opens none. Each bad byte must become one U+FFFD without swallowing
        // the space or the line break after it.
        Harness h([](const std::string&) { return LoopbackServer::ok("Q(\x81 bad \xFF\nA\x81"); });
        h.start();
        h.type(QStringLiteral("Q("));
        auto* model = h.list("题目")->model();
        QCOMPARE(model->data(model->index(0, 0)).toString(), QStringLiteral("Q(\uFFFD bad \uFFFD"));
        QCOMPARE(screen(h.status()), QStringLiteral("答案：A\uFFFD"));
    }
};

// As the class is declared in this .cpp, its moc output is included below, after the declaration
// it refers to.
QTEST_MAIN(WindowTest)
#include "tst_window.moc"

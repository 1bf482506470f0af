// The window on an X11 desktop with a window manager (tests/desktop/run): the
// system-wide key brings it over another program's window and gives the
// keyboard back, in this process's window and in the real program; a key
// another program holds is reported; what another program copies is searched
// while 搜索剪贴板 is checked.

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "support/qt_harness.h"
#include "support/qt_installed.h"
#ifndef Q_MOC_RUN
#include "read/text_reader.h"
#include "ui/ui.h"
#include "window/hotkey.h"
#endif

using namespace vex;
using namespace vex::test;
using platform::List;

namespace {

const QByteArray kBank = fixture(QStringLiteral("rules_lf.gbk"));

// Runs a desktop tool to its end; its standard output, trimmed.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        qWarning() << program << args << "did not finish";
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void pressHotkey() {
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+q")});
}

QString activeWindow() {
    return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
}

// Another program's window, made active as a player's click on it would.
struct OtherWindow {
    QWidget widget;
    OtherWindow() {
        widget.setWindowTitle(QStringLiteral("游戏"));
        widget.resize(300, 200);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        activate();
    }
    void activate() {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id()});
        QTRY_VERIFY_WITH_TIMEOUT(widget.isActiveWindow(), 30000);
    }
    QString id() const { return QString::number(widget.winId()); }
};

// Text put on the clipboard by xclip, which owns it until another program takes
// it, and is stopped at the end.
struct Copied {
    QProcess xclip;
    explicit Copied(const QString& text) {
        xclip.start(
            QStringLiteral("xclip"),
            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet")});
        QVERIFY(xclip.waitForStarted());
        xclip.write(text.toUtf8());
        xclip.closeWriteChannel();
        // Once the clipboard is xclip's, this process has heard of the change too.
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), text, 30000);
    }
    ~Copied() {
        if (xclip.state() != QProcess::NotRunning) {
            xclip.kill();
            xclip.waitForFinished();
        }
    }
};

struct Loaded : Harness {
    // hotkey: the combination the window registers at start (none: none).
    explicit Loaded(std::optional<platform::Hotkey> hotkey = platform::kDefaultHotkey)
        : Harness([](const std::string&) { return LoopbackServer::ok(kBank); }) {
        ctx->state.hotkeys = {hotkey, std::nullopt};
        start();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }
};

// The question as a game draws it: pixels in a window of the test's own, which
// has the keyboard.
struct QuestionOnScreen {
    QLabel label;
    explicit QuestionOnScreen(const QString& question) {
        QImage picture(560, 40, QImage::Format_RGB32);
        picture.fill(QColor(225, 225, 225));
        QPainter p(&picture);
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(18);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(picture.rect().adjusted(10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   question);
        p.end();
        label.setPixmap(QPixmap::fromImage(picture));
        label.setWindowTitle(QStringLiteral("游戏"));
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                        QString::number(label.winId())});
        QTRY_VERIFY_WITH_TIMEOUT(label.isActiveWindow(), 30000);
    }
    // Where the picture is on the screen.
    platform::Rect region() const {
        const QPoint at = label.mapToGlobal(QPoint(0, 0));
        return {at.x(), at.y(), label.width(), label.height()};
    }
};

QByteArray sampleBank() {
    QFile f(QFileInfo(QStringLiteral(VEX_MAKE_BANK))
                .dir()
                .filePath(QStringLiteral("../docs/sample-bank.gbk")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void shouldBringTheWindowByTheHotkeyAndGiveTheKeyboardBack() {
        Loaded h;
        h.edit()->setText(QStringLiteral("麒麟"));
        OtherWindow game;

        pressHotkey();
        QTRY_VERIFY_WITH_TIMEOUT(h.window()->isActiveWindow(), 30000);
        QVERIFY(h.edit()->hasFocus());
        QCOMPARE(h.edit()->selectedText(), QStringLiteral("麒麟"));  // typing replaces it

        pressHotkey();
        QTRY_VERIFY_WITH_TIMEOUT(game.widget.isActiveWindow(), 30000);

        // Minimised, it comes back too.
        h.window()->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(h.window()->isMinimized(), 30000);
        game.activate();
        pressHotkey();
        QTRY_VERIFY_WITH_TIMEOUT(h.window()->isActiveWindow(), 30000);
        QVERIFY(!h.window()->isMinimized());
    }

    // The real program holds the key: this window is told so; the real program
    // comes over the other window at the key, takes typing, and gives the
    // keyboard back.
    void shouldReportAKeyAnotherProgramHoldsAndAnswerItInTheRealProgram() {
        QTemporaryDir files;
        const QString bank = files.filePath(QStringLiteral("bank.gbk"));
        {
            QFile f(bank);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kBank);
        }
        Installed app;
        app.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        app.process.start(app.program, {QStringLiteral("--bank"), bank});
        QVERIFY(app.process.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(app.bankBytes(), kBank, 60000);

        Loaded h(std::nullopt);
        // The program grabs the key once its load is over: until then this window
        // may get it, and lets it go again at once.
        QDeadlineTimer deadline(60000);
        platform::HotkeyResult result = platform::HotkeyResult::Registered;
        while (!deadline.hasExpired()) {
            result = h.ctx->window.setHotkey(platform::HotkeyUse::Window, platform::kDefaultHotkey);
            if (result != platform::HotkeyResult::Registered) break;
            (void)h.ctx->window.setHotkey(platform::HotkeyUse::Window, std::nullopt);
            QTest::qWait(50);
        }
        QCOMPARE(result, platform::HotkeyResult::Taken);
        const QString loaded = screen(h.status());
        h.ctx->state.hotkeys[0] = platform::kDefaultHotkey;
        ui::applyHotkey(*h.ctx, platform::HotkeyUse::Window, false);
        QCOMPARE(screen(h.status()),
                 loaded + QStringLiteral("  热键 Ctrl+Alt+Q "
                                         "已被其他程序占用，请在“配置”菜单的“热键…”中另选一个"));

        const QString programWindow = run(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--pid"), QString::number(app.process.processId())});
        QVERIFY(!programWindow.isEmpty());
        OtherWindow game;
        pressHotkey();
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), programWindow, 30000);
        // The keyboard is in its edit box: a keyword typed and Enter copy the answer.
        run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                        QStringLiteral("100"), QStringLiteral("双重出现")});
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("麒麟"),
                                  30000);
        pressHotkey();
        QTRY_VERIFY_WITH_TIMEOUT(game.widget.isActiveWindow(), 30000);
    }

    // 热键…: keys that make no combination are passed over, the next that does
    // is the hotkey from then on; Esc cancels and keeps the one before.
    void shouldTakeANewHotkeyFromItsDialog() {
        Loaded h;
        const auto answerDialog = [](const std::function<void(QWidget*)>& keys) {
            QTimer::singleShot(0, [keys] {
                QWidget* dialog = QApplication::activeModalWidget();
                QVERIFY(dialog);
                QCOMPARE(dialog->objectName(), QStringLiteral("hotkeyDialog"));
                QCOMPARE(dialog->windowTitle(), QStringLiteral("设置热键"));
                keys(dialog);
            });
        };
        answerDialog([](QWidget* dialog) {
            QTest::keyClick(dialog, Qt::Key_A, Qt::ShiftModifier);        // a capital letter
            QTest::keyClick(dialog, Qt::Key_Space, Qt::ControlModifier);  // no such key
            QTest::keyClick(dialog, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
        });
        h.action("热键…")->trigger();
        QCOMPARE(screen(h.status()), QStringLiteral("热键已设为 Ctrl+Alt+F"));

        // The new combination brings the window.
        OtherWindow game;
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+f")});
        QTRY_VERIFY_WITH_TIMEOUT(h.window()->isActiveWindow(), 30000);

        answerDialog([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
        h.ctx->window.setStatusText({});
        h.action("热键…")->trigger();
        QCOMPARE(h.status(), std::string());
        QCOMPARE(h.ctx->state.hotkeys[0],
                 (platform::Hotkey{platform::kCtrl | platform::kAlt, 'F'}));
    }

    // 识题: the reading key reads the question the game shows where the region
    // says, lists its rows and shows its answer; the game keeps the keyboard.
    void shouldReadTheQuestionOffTheScreenByItsKey() {
        const QByteArray bank = sampleBank();
        QVERIFY(!bank.isEmpty());
        Harness h([&bank](const std::string&) { return LoopbackServer::ok(bank); });
        h.readingModel = std::string(read::kSystemModelDirectory);
        h.start();
        QVERIFY(QTest::qWaitForWindowExposed(h.window()));
        // Without a region, the key says where to mark one.
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+r")});
        QTRY_COMPARE_WITH_TIMEOUT(
            screen(h.status()),
            QStringLiteral("请先在“配置”菜单的“识题区域…”中框出游戏显示题目的地方"), 30000);

        QuestionOnScreen game(QStringLiteral("下列哪个副本需要组队才能进入？"));
        h.ctx->state.readRegion = game.region();
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+r")});
        QTRY_COMPARE_WITH_TIMEOUT(h.rows(List::题目),
                                  std::vector<std::string>{g("Q(下列哪个副本需要组队才能进入？")},
                                  60000);
        QVERIFY(screen(h.status()).startsWith(QStringLiteral("答案：")));
        QVERIFY(game.label.isActiveWindow());  // the game kept the keyboard
        QVERIFY(!h.window()->isActiveWindow());
    }

    void shouldSearchWhatAnotherProgramCopiesWhileAskedTo() {
        Loaded h;
        const QString copied = QStringLiteral("  双重出现的麒麟\n别的行");
        {
            Copied c(copied);
            QCOMPARE(h.edit()->text(), QString());  // 搜索剪贴板 is off at start
            QVERIFY(h.rows(List::题目).empty());
        }
        h.action("搜索剪贴板")->trigger();
        QVERIFY(h.ctx->window.menuChecked(platform::MenuItem::搜索剪贴板));
        Copied c(copied);
        QTRY_COMPARE_WITH_TIMEOUT(h.edit()->text(), QStringLiteral("双重出现的麒麟"), 30000);
        QCOMPARE(h.rows(List::题目), std::vector<std::string>{g("Q(双重出现的麒麟是什么")});
        QCOMPARE(screen(h.status()), QStringLiteral("答案：答：麒麟"));

        // Enter copies the answer: the program's own copy is no keyword.
        h.edit()->setFocus();
        QTest::keyClick(h.edit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("麒麟"),
                                  30000);
        QVERIFY(QGuiApplication::clipboard()->ownsClipboard());
        QCOMPARE(h.edit()->text(), QStringLiteral("双重出现的麒麟"));

        // A question copied with a character worded otherwise: its similar question.
        Copied changed(QStringLiteral("双重出现的麒麟是啥么？"));
        QTRY_COMPARE_WITH_TIMEOUT(h.edit()->text(), QStringLiteral("双重出现的麒麟是啥么？"),
                                  30000);
        QCOMPARE(h.rows(List::题目), std::vector<std::string>{g("Q(双重出现的麒麟是什么")});
        QCOMPARE(screen(h.status()), QStringLiteral("相似题答案：答：麒麟"));
    }
};

QTEST_MAIN(DesktopTest)
#include "tst_desktop.moc"

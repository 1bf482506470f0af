// The window on an X11 desktop with a window manager (tests/desktop/run): the
// system-wide key brings it over another program's window and gives the
// keyboard back, in this process's window and in the real program; a key
// another program holds is reported; the keyboard is where it was after a menu,
// and in the edit box when the window is activated with no control holding it;
// the hotkey dialog sees every key, a key another X client grabbed included;
// what another program copies is searched
// while 搜索剪贴板 is checked; the reading key reads the question a game shows,
// in this process's window and in the real program, and the game keeps the
// keyboard.

#include <poll.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "support/qt_harness.h"
#include "support/qt_installed.h"
#ifndef Q_MOC_RUN
#include "read/ocr_network.h"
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

// A window of the test's made active through the window manager, as a player's
// click on it would.
void makeActive(QWidget& window) {
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                    QString::number(window.winId())});
    QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow(), 30000);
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
    void activate() { makeActive(widget); }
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

// Another X client: a connection of its own, which grabs a combination as a
// program's hotkey does, and tells whether some client holds the keyboard.
struct OtherClient {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    ~OtherClient() { xcb_disconnect(connection); }
    // Grabs Ctrl+Alt and the key of the lower-case letter on the root window.
    bool grabCtrlAlt(char letter) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
        if (!map) return false;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        xcb_keycode_t keycode = 0;
        for (unsigned i = 0; i < count && keycode == 0; ++i)
            if (syms[i * map->keysyms_per_keycode] == static_cast<xcb_keysym_t>(letter))
                keycode = static_cast<xcb_keycode_t>(setup->min_keycode + i);
        std::free(map);
        if (keycode == 0) return false;
        xcb_generic_error_t* error = xcb_request_check(
            connection,
            xcb_grab_key_checked(connection, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                 keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
    // True while another client holds an active grab of the keyboard.
    bool keyboardHeldElsewhere() {
        xcb_grab_keyboard_reply_t* reply =
            xcb_grab_keyboard_reply(connection,
                                    xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        const bool held = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS)
            xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
        std::free(reply);
        return held;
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

// A game's window, in a program of its own (tools/render_question.cpp): a dark
// scene with the question drawn near its top, black on white at 22 pixels.
// Stopped at the end.
struct Game {
    QTemporaryDir dir;
    QProcess process;
    platform::Rect region;  // the question's line on the screen, in real pixels
    QString id;             // its X window
    QImage line;            // the line as drawn, in Qt's pixels
    // at: where on the screen the window goes (else where the window manager
    // puts it).
    explicit Game(const QString& question, std::optional<QPoint> at = std::nullopt) {
        const QString picture = dir.filePath(QStringLiteral("line.png"));
        QStringList args{QStringLiteral("--text=") + question, QStringLiteral("--size=22"),
                         QStringLiteral("--show=560x160"), picture};
        if (at) args << QStringLiteral("--at=%1,%2").arg(at->x()).arg(at->y());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process.start(QStringLiteral(VEX_RENDER_QUESTION), args);
        QVERIFY(process.waitForStarted());
        // Once shown, it says where the line is, then its window.
        QByteArray said;
        QDeadlineTimer deadline(60000);
        while (said.count('\n') < 2 && !deadline.hasExpired() &&
               process.state() == QProcess::Running) {
            process.waitForReadyRead(1000);
            said += process.readAllStandardOutput();
        }
        const QList<QByteArray> lines = said.split('\n');
        QVERIFY2(lines.size() >= 2 && lines[1].startsWith("window "), said.constData());
        const QList<QByteArray> r = lines[0].split(',');
        QCOMPARE(r.size(), 4);
        region = {r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()};
        id = QString::fromLatin1(lines[1].mid(7));
        QVERIFY(line.load(picture));
    }
    ~Game() {
        process.kill();
        process.waitForFinished();
    }
    // Made active as a player's click on it would.
    void activate() {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), id, 30000);
    }
};

// A connection of the test's own to the X server, beside Qt's: it follows the
// window manager's _NET_ACTIVE_WINDOW from its making on, and pings a program's
// window (_NET_WM_PING), which the program answers from its event loop only:
// the answer says that whatever the program was handling before the ping (a
// key) is over.
class X11Watch {
public:
    X11Watch() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        protocols_ = atom("WM_PROTOCOLS");
        ping_ = atom("_NET_WM_PING");
        active_ = atom("_NET_ACTIVE_WINDOW");
        // The answers to pings come to the root window.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        noteActive(activeWindow());
    }
    ~X11Watch() { xcb_disconnect(connection_); }
    X11Watch(const X11Watch&) = delete;
    X11Watch& operator=(const X11Watch&) = delete;

    bool connected() const { return !xcb_connection_has_error(connection_); }

    // Pings window; true once its answer came back (false after a minute,
    // which only ends a hang).
    bool ping(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols_;
        event.data.data32[0] = ping_;
        event.data.data32[1] = ++serial_;  // the answer carries it back
        event.data.data32[2] = window;
        char wire[32];
        std::memcpy(wire, &event, sizeof wire);
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, wire);
        xcb_flush(connection_);
        return waitFor([&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
            return m->window == root_ && m->type == protocols_ && m->data.data32[0] == ping_ &&
                   m->data.data32[1] == serial_;
        });
    }

    // Every window the window manager named active since the watch began, the
    // one active then first.
    const std::vector<xcb_window_t>& activeWindows() {
        // The round trip reads every event the server sent before it, which
        // are then handled.
        (void)activeWindow();
        (void)waitFor([](const xcb_generic_event_t*) { return false; }, 0);
        return activeWindows_;
    }

private:
    // A change only: the window manager may say the same window again (as a
    // key's grab takes the focus away and back).
    void noteActive(xcb_window_t w) {
        if (activeWindows_.empty() || activeWindows_.back() != w) activeWindows_.push_back(w);
    }

    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(r);
        return a;
    }

    xcb_window_t activeWindow() {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root_, active_, XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        xcb_window_t w = XCB_WINDOW_NONE;
        if (r && xcb_get_property_value_length(r) >= 4)
            std::memcpy(&w, xcb_get_property_value(r), 4);
        std::free(r);
        return w;
    }

    // Handles the events that come until one satisfies done, or boundMs pass.
    template <typename Done>
    bool waitFor(Done done, int boundMs = 60000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
                bool found = done(e);
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && p->atom == active_)
                    noteActive(activeWindow());
                std::free(e);
                if (found) return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !connected()) return false;
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            (void)::poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t protocols_ = XCB_ATOM_NONE, ping_ = XCB_ATOM_NONE, active_ = XCB_ATOM_NONE;
    std::uint32_t serial_ = 0;
    std::vector<xcb_window_t> activeWindows_;
};

QString regionOf(const Harness& h) {
    const std::optional<platform::Rect>& r = h.ctx->state.readRegion;
    return r ? QStringLiteral("%1,%2 %3x%4").arg(r->x).arg(r->y).arg(r->width).arg(r->height)
             : QStringLiteral("none");
}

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

    // A menu opened with the mouse and closed by Esc leaves the keyboard where
    // it was (Qt's menu bar would keep it, to go on by the arrow keys), and the
    // window made active with no control holding the keyboard gives it to the
    // edit box: typing always arrives.
    void shouldNeverLoseTheKeyboard() {
        Loaded h;
        makeActive(*h.window());
        QMenuBar* bar = h.window()->menuBar();
        const auto openAndEscape = [&](int menu) {
            QTest::mouseClick(bar, Qt::LeftButton, {},
                              bar->actionGeometry(bar->actions().at(menu)).center());
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), 30000);
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), 30000);
        };
        const auto typeWhereTheKeyboardIs = [](const QString& text) {
            for (const QChar c : text)
                QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown,
                                    QString(c), {});
        };
        h.type(QStringLiteral("Q"));
        openAndEscape(1);  // 配置
        QTRY_VERIFY_WITH_TIMEOUT(h.edit()->hasFocus(), 30000);
        typeWhereTheKeyboardIs(QStringLiteral("("));
        QCOMPARE(h.edit()->text(), QStringLiteral("Q("));
        QVERIFY(h.ctx->window.listCount(List::答案) > 1);

        // From a list, back to the list, its current row as it was.
        QAbstractItemView* answers = h.list("答案");
        QTest::mouseClick(answers->viewport(), Qt::LeftButton, {},
                          answers->visualRect(answers->model()->index(1, 0)).center());
        QVERIFY(h.list("答案")->hasFocus());
        openAndEscape(0);  // 题库
        QTRY_VERIFY_WITH_TIMEOUT(h.list("答案")->hasFocus(), 30000);
        QCOMPARE(h.ctx->window.listSelection(List::答案), 1);

        // Made active again, as by the taskbar, with the keyboard in no control
        // (the menu bar's).
        OtherWindow game;
        bar->setFocus();
        makeActive(*h.window());
        QTRY_VERIFY_WITH_TIMEOUT(h.edit()->hasFocus(), 30000);
        h.edit()->clear();
        typeWhereTheKeyboardIs(QStringLiteral("麒麟"));
        QCOMPARE(h.edit()->text(), QStringLiteral("麒麟"));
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
        // The load's result first, then the notice, whole.
        QCOMPARE(screen(h.status()), loaded);
        QTRY_COMPARE_WITH_TIMEOUT(
            screen(h.status()),
            QStringLiteral("热键 Ctrl+Alt+Q 已被其他程序占用，请在“配置”菜单的“热键…”中另选一个"),
            30000);
        QCOMPARE(h.window()->findChild<QLabel*>(QStringLiteral("状态条1.part0"))->text(),
                 screen(h.status()));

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

    // A later start of the real program brings the running one over the other
    // window, also when minimised, and ends with 0.
    void shouldBringTheRunningProgramAtALaterStart() {
        QTemporaryDir files;
        const QString bank = files.filePath(QStringLiteral("bank.gbk"));
        {
            QFile f(bank);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kBank);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), files.path());
        Installed app;
        app.process.setProcessEnvironment(env);
        app.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        app.process.start(app.program, {QStringLiteral("--bank"), bank});
        QVERIFY(app.process.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(app.bankBytes(), kBank, 60000);
        const QString programWindow = run(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--pid"), QString::number(app.process.processId())});
        QVERIFY(!programWindow.isEmpty());
        const auto startAgain = [&] {
            QProcess again;
            again.setProcessEnvironment(env);
            again.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            again.start(app.program, {});
            QVERIFY(again.waitForFinished(60000));
            QCOMPARE(again.exitStatus(), QProcess::NormalExit);
            QCOMPARE(again.exitCode(), 0);
        };
        OtherWindow game;
        startAgain();
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), programWindow, 30000);

        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowminimize"), QStringLiteral("--sync"), programWindow});
        game.activate();
        startAgain();
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), programWindow, 30000);
        QCOMPARE(app.process.state(), QProcess::Running);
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

    // 热键… sees every key while it waits: one another X client has grabbed and
    // the program's own reading key are refused with a line in the dialog (and
    // the reading key reads nothing behind it); the next is taken. The menus
    // show the keys in use.
    void shouldSeeEveryKeyInTheHotkeyDialog() {
        Loaded h;
        h.ctx->state.hotkeys[1] = platform::kDefaultReadHotkey;
        ui::applyHotkey(*h.ctx, platform::HotkeyUse::ReadQuestion, false);
        QCOMPARE(h.action("热键…")->text(), QStringLiteral("热键…\tCtrl+Alt+Q"));
        QCOMPARE(h.action("识题")->text(), QStringLiteral("识题\tCtrl+Alt+R"));
        QCOMPARE(h.action("识题热键…")->text(), QStringLiteral("识题热键…\tCtrl+Alt+R"));
        OtherClient other;
        QVERIFY(other.grabCtrlAlt('g'));
        h.ctx->window.setStatusText({});
        QStringList refused;
        QString inUse;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            QCOMPARE(dialog->objectName(), QStringLiteral("hotkeyDialog"));
            inUse = dialog->findChild<QLabel*>(QStringLiteral("hotkeyInUse"))->text();
            auto* line = dialog->findChild<QLabel*>(QStringLiteral("hotkeyRefused"));
            QTRY_VERIFY_WITH_TIMEOUT(other.keyboardHeldElsewhere(), 30000);  // the dialog's grab
            for (const char* keys : {"ctrl+alt+g", "ctrl+alt+r"}) {
                line->clear();
                run(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)});
                QTRY_VERIFY_WITH_TIMEOUT(!line->text().isEmpty(), 30000);
                refused << line->text();
            }
            QVERIFY(dialog->isVisible());
            run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+h")});
        });
        h.action("热键…")->trigger();
        QCOMPARE(inUse, QStringLiteral("当前热键：Ctrl+Alt+Q"));
        QCOMPARE(refused, (QStringList{QStringLiteral("这个组合键已被其他程序占用，请另按一个"),
                                       QStringLiteral("这个组合键已是识题热键，请另按一个")}));
        QCOMPARE(screen(h.status()), QStringLiteral("热键已设为 Ctrl+Alt+H"));
        QCOMPARE(h.action("热键…")->text(), QStringLiteral("热键…\tCtrl+Alt+H"));
        QVERIFY(!other.keyboardHeldElsewhere());  // the grab ended with the dialog
    }

    // 识题: the reading key reads the question the game shows where the region
    // says, lists its rows and shows its answer; the game keeps the keyboard.
    void shouldReadTheQuestionOffTheScreenByItsKey() {
        const QByteArray bank = sampleBank();
        QVERIFY(!bank.isEmpty());
        Harness h([&bank](const std::string&) { return LoopbackServer::ok(bank); });
        h.readingModel = std::string(VEX_OCR_MODEL_DIR);
        h.start();
        QVERIFY(QTest::qWaitForWindowExposed(h.window()));
        // Without a region, the key says where to mark one.
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+r")});
        QTRY_COMPARE_WITH_TIMEOUT(
            screen(h.status()),
            QStringLiteral("请先在“配置”菜单的“识题区域…”中框出游戏显示题目的地方"), 30000);

        Game game(QStringLiteral("下列哪个副本需要组队才能进入？"));
        game.activate();
        h.ctx->state.readRegion = game.region;
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+r")});
        QTRY_COMPARE_WITH_TIMEOUT(h.rows(List::题目),
                                  std::vector<std::string>{g("Q(下列哪个副本需要组队才能进入？")},
                                  60000);
        QVERIFY(screen(h.status()).startsWith(QStringLiteral("答案：")));
        QCOMPARE(activeWindow(), game.id);  // the game kept the keyboard
        QTRY_VERIFY_WITH_TIMEOUT(!h.window()->isActiveWindow(), 30000);
    }

    // 识题区域…: the screen frozen under a veil, one window over each monitor
    // (where the X server puts them: no window manager moves them); the
    // rectangle dragged with the mouse is the region, in the screen's real
    // pixels whatever scale Qt draws at (tests/CMakeLists.txt runs this again
    // at twice the scale, where the mouse's real pixels are two of Qt's, on two
    // monitors, and on two of different scales), also dragged from one monitor
    // into the other; Esc keeps the region before.
    void shouldTakeTheRegionDraggedOverTheFrozenScreen() {
        Loaded h;
        QStringList monitors;  // each screen's area in real pixels
        std::vector<QRect> areas;
        for (const QScreen* s : QGuiApplication::screens()) {
            const QRect g = s->geometry();
            const qreal scale = s->devicePixelRatio();
            areas.emplace_back(g.topLeft(),
                               QSize(qRound(g.width() * scale), qRound(g.height() * scale)));
            monitors << QStringLiteral("%1,%2 %3x%4")
                            .arg(g.x())
                            .arg(g.y())
                            .arg(areas.back().width())
                            .arg(areas.back().height());
        }
        monitors.sort();
        QStringList covered;  // the overlays' windows, as the X server has them
        const auto onOverlay = [&covered](QStringList xdotool) {
            QTimer::singleShot(0, [xdotool, &covered] {
                // Whatever is found wrong, the drag ends the overlay.
                const auto drag =
                    qScopeGuard([&xdotool] { run(QStringLiteral("xdotool"), xdotool); });
                QWidget* overlay = QApplication::activeModalWidget();
                QVERIFY(overlay);
                QCOMPARE(overlay->objectName(), QStringLiteral("regionOverlay"));
                covered.clear();
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (w->objectName() != QLatin1String("regionOverlay") || !w->isVisible())
                        continue;
                    QVERIFY(QTest::qWaitForWindowExposed(w));
                    const QStringList info =
                        run(QStringLiteral("xwininfo"),
                            {QStringLiteral("-id"), QString::number(w->winId())})
                            .split(QLatin1Char('\n'));
                    const auto value = [&info](const char* name) {
                        for (const QString& line : info)
                            if (line.trimmed().startsWith(QLatin1String(name) + QLatin1Char(':')))
                                return line.section(QLatin1Char(':'), 1).trimmed();
                        return QString();
                    };
                    covered << QStringLiteral("%1,%2 %3x%4")
                                   .arg(value("Absolute upper-left X"),
                                        value("Absolute upper-left Y"), value("Width"),
                                        value("Height"));
                }
                covered.sort();
            });
        };
        const auto to = [](int x, int y) {
            return QStringList{QStringLiteral("mousemove"), QString::number(x), QString::number(y)};
        };
        const QStringList down{QStringLiteral("mousedown"), QStringLiteral("1")};
        const QStringList up{QStringLiteral("mouseup"), QStringLiteral("1")};

        // On the last monitor.
        const QRect last = areas.back();
        const int x = last.x() + 100, y = last.y() + 120;
        onOverlay(to(x, y) + down + to(x + 100, y + 30) + to(x + 200, y + 40) + up);
        h.action("识题区域…")->trigger();
        QCOMPARE(covered, monitors);
        QCOMPARE(regionOf(h), QStringLiteral("%1,%2 200x40").arg(x).arg(y));
        QCOMPARE(screen(h.status()), QStringLiteral("识题区域：%1,%2  200×40").arg(x).arg(y));

        if (areas.size() > 1) {
            // From the first monitor's right edge into the second.
            const int from = areas[0].x() + areas[0].width() - 100;
            onOverlay(to(from, 300) + down + to(areas[1].x() + 100, 330) +
                      to(areas[1].x() + 200, 348) + up);
            h.action("识题区域…")->trigger();
            QCOMPARE(regionOf(h),
                     QStringLiteral("%1,300 %2x48").arg(from).arg(areas[1].x() + 200 - from));
        }

        const QString before = regionOf(h);
        onOverlay({QStringLiteral("key"), QStringLiteral("Escape")});
        h.action("识题区域…")->trigger();
        QCOMPARE(regionOf(h), before);

        // A slip of the hand (3×2) keeps it too.
        onOverlay(to(x + 300, y + 180) + down + to(x + 303, y + 182) + up);
        h.action("识题区域…")->trigger();
        QCOMPARE(regionOf(h), before);
    }

    // What the region shows is captured from the game's window, in the
    // screen's real pixels (run again at twice the scale): the line as the game
    // drew it, also while windows of the program's own cover it (an unmanaged
    // one, as its menus are, and its main window). Says how long a capture takes.
    void shouldCaptureTheGamesWindowNeverTheProgramsOwn() {
        Loaded h;
        Game game(QStringLiteral("帮会战每周几开启？"));
        const platform::Rect r = game.region;
        const qreal scale = h.window()->devicePixelRatioF();
        QCOMPARE(r.width, qRound(game.line.width() * scale));
        QCOMPARE(r.height, qRound(game.line.height() * scale));
        std::optional<platform::ScreenPicture> shot;
        int wrong = 0;
        // Every pixel the line's own (scaled up, each of Qt's pixels is
        // scale × scale real ones).
        const auto isTheLine = [&] {
            shot = h.ctx->window.captureScreen(r);
            if (!shot || shot->width != r.width || shot->height != r.height) return false;
            wrong = 0;
            for (int y = 0; y < r.height; ++y)
                for (int x = 0; x < r.width; ++x) {
                    const QRgb want =
                        game.line.pixel(static_cast<int>(x / scale), static_cast<int>(y / scale));
                    const std::uint32_t got =
                        shot->pixels[static_cast<std::size_t>(y) * r.width + x];
                    if ((got & 0xFFFFFFu) != (want & 0xFFFFFFu)) ++wrong;
                }
            return wrong == 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(isTheLine(), 30000);

        // Red over the question's middle, in a window of the program's own the
        // window manager does not place, and the main window over its start.
        QWidget cover(nullptr,
                      Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        cover.setStyleSheet(QStringLiteral("background: #FF0000"));
        cover.setGeometry(qRound(r.x / scale) + qRound(r.width / scale / 3), qRound(r.y / scale),
                          qRound(r.width / scale / 3), qRound(r.height / scale));
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        h.window()->move(qRound(r.x / scale) - h.window()->frameGeometry().width() + 40,
                         qRound(r.y / scale) - 20);
        h.window()->raise();
        // Where the X server shows the screen (X11 without Wayland), the red
        // is really over the question there.
        // (Qt names each screen by its RandR output: XWAYLAND0… on XWayland.)
        const bool xwayland =
            QGuiApplication::primaryScreen()->name().startsWith(QLatin1String("XWAYLAND"));
        if (!xwayland)
            QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::primaryScreen()
                                          ->grabWindow(0, cover.geometry().center().x(),
                                                       cover.geometry().center().y(), 1, 1)
                                          .toImage()
                                          .pixelColor(0, 0),
                                      QColor(255, 0, 0), 30000);
        QVERIFY2(isTheLine(), qPrintable(QStringLiteral("%1 pixels differ").arg(wrong)));

        std::vector<double> ms;
        for (int i = 0; i < 30; ++i) {
            QElapsedTimer timer;
            timer.start();
            (void)h.ctx->window.captureScreen(r);
            ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        qInfo("capture of %dx%d real pixels: median %.2f ms, slowest %.2f ms (%s)", r.width,
              r.height, ms[ms.size() / 2], ms.back(), xwayland ? "XWayland" : "X11");
        // The whole first screen, as the region overlay freezes it.
        const QScreen* first = QGuiApplication::primaryScreen();
        const platform::Rect all{first->geometry().x(), first->geometry().y(),
                                 qRound(first->geometry().width() * first->devicePixelRatio()),
                                 qRound(first->geometry().height() * first->devicePixelRatio())};
        ms.clear();
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            (void)h.ctx->window.captureScreen(all);
            ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        qInfo("capture of the whole %dx%d screen: median %.2f ms", all.width, all.height,
              ms[ms.size() / 2]);
    }

    // 识题 with the program's own windows over the region, started from its
    // menu (no key: a compositor may give a test no input): the game's
    // question is read and listed first, its answer shown.
    void shouldReadTheGamesQuestionUnderTheProgramsOwnWindow() {
        const QByteArray bank = fixture(QStringLiteral("ocr/bank.gbk"));
        Harness h([&bank](const std::string&) { return LoopbackServer::ok(bank); });
        h.readingModel = std::string(VEX_OCR_MODEL_DIR);
        h.start();
        QVERIFY(QTest::qWaitForWindowExposed(h.window()));
        Game game(QStringLiteral("帮会战每周几开启？"));
        const platform::Rect r = game.region;
        const qreal scale = h.window()->devicePixelRatioF();
        QWidget cover(nullptr,
                      Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        cover.setStyleSheet(QStringLiteral("background: #FFFFFF"));
        cover.setGeometry(qRound(r.x / scale), qRound(r.y / scale), qRound(r.width / scale / 2),
                          qRound(r.height / scale));
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        h.ctx->state.readRegion = r;
        // The game's window painted (a window the server keeps the pixels of
        // apart may be shown before its first paint reaches them): its ink in
        // the picture, under the cover too.
        const auto painted = [&] {
            const std::optional<platform::ScreenPicture> shot = h.ctx->window.captureScreen(r);
            return shot && std::any_of(shot->pixels.begin(), shot->pixels.end(),
                                       [](std::uint32_t p) { return qGray(p) < 64; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(painted(), 30000);
        h.action("识题")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!h.rows(List::题目).empty(), 30000);
        QCOMPARE(h.rows(List::题目).front(), g("Q(帮会战每周几开启？"));
        QCOMPARE(screen(h.status()), QStringLiteral("答案：答：周六晚上八点"));
    }

    // The real program, started with the question's region, reads it at the
    // key, with its own window over half of it: its edit box holds the
    // question and its first row's answer is the question's, and the game had
    // the keyboard all along.
    void shouldReadTheQuestionInTheRealProgramWhileTheGameKeepsTheKeyboard() {
        const QByteArray bank = sampleBank();
        QVERIFY(!bank.isEmpty());
        QTemporaryDir files;
        const QString bankPath = files.filePath(QStringLiteral("bank.gbk"));
        {
            QFile f(bankPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bank);
        }
        Game game(QStringLiteral("下列哪个副本需要组队才能进入？"), QPoint(200, 400));
        const platform::Rect r = game.region;
        Installed app;  // with the reading engine's model beside the program
        app.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        app.process.start(
            app.program,
            {QStringLiteral("--bank"), bankPath, QStringLiteral("--region"),
             QStringLiteral("%1,%2,%3,%4").arg(r.x).arg(r.y).arg(r.width).arg(r.height)});
        QVERIFY(app.process.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(app.bankBytes(), bank, 60000);
        const QString programWindow = run(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--pid"), QString::number(app.process.processId())});
        QVERIFY(!programWindow.isEmpty());
        // Where the window is, as the X server says (xdotool's position of a
        // framed window is off by the frame).
        QStringList geometry;
        const auto value = [&geometry](const char* name) {
            for (const QString& line : geometry)
                if (line.trimmed().startsWith(QLatin1String(name) + QLatin1Char(':')))
                    return line.section(QLatin1Char(':'), 1).trimmed().toInt();
            return -1;
        };
        const auto measure = [&] {
            geometry = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), programWindow})
                           .split(QLatin1Char('\n'));
        };
        // The program's window (always on top) over the first half of the
        // question, as it sits when a player keeps it beside the game (the
        // move places its frame, whose title bar is above it).
        measure();
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowmove"), QStringLiteral("--sync"), programWindow,
             QString::number(r.x + r.width / 2 - value("Width")), QString::number(r.y - 60)});
        measure();
        const int left = value("Absolute upper-left X"), top = value("Absolute upper-left Y");
        QVERIFY2(left < r.x + r.width / 4 && left + value("Width") > r.x + r.width / 3 &&
                     top < r.y && top + value("Height") > r.y + r.height,
                 qPrintable(QStringLiteral("the program's window (%1,%2 %3x%4) does not cover the "
                                           "question's first half (%5,%6 %7x%8)")
                                .arg(left)
                                .arg(top)
                                .arg(value("Width"))
                                .arg(value("Height"))
                                .arg(r.x)
                                .arg(r.y)
                                .arg(r.width)
                                .arg(r.height)));
        X11Watch x;
        QVERIFY(x.connected());
        // The program takes its keys as its start ends: once it answers, it has.
        QVERIFY(x.ping(programWindow.toUInt()));
        game.activate();

        X11Watch activity;  // from the game's activation on
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+r")});
        QVERIFY(x.ping(programWindow.toUInt()));  // the key handled: the question read
        QCOMPARE(activity.activeWindows(),
                 std::vector<xcb_window_t>{static_cast<xcb_window_t>(game.id.toUInt())});

        // What it read and listed, seen through its keyboard: the window key, then
        // Ctrl+C copies the edit box's text (all selected), Enter the first answer.
        pressHotkey();
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), programWindow, 30000);
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+c")});
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(),
                                  QStringLiteral("下列哪个副本需要组队才能进入？"), 30000);
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("龙渊秘境"),
                                  30000);
    }

    // 自动识题: the question a game shows (in a program of its own) is answered
    // without a key, the next one too; with no game's picture (the screen
    // between questions) nothing is read and the answer stays; the game keeps
    // the keyboard. 答案浮窗 shows the answer just below the region; the
    // pointer over it is over the game, and a capture of its place has the
    // game's pixels, not the answer window's.
    void shouldAnswerEachNewQuestionByItselfBesideTheQuestion() {
        const QByteArray bank = sampleBank();
        QVERIFY(!bank.isEmpty());
        Harness h([&bank](const std::string&) { return LoopbackServer::ok(bank); });
        h.readingModel = std::string(VEX_OCR_MODEL_DIR);
        h.start();
        QVERIFY(QTest::qWaitForWindowExposed(h.window()));

        std::optional<Game> first;
        first.emplace(QStringLiteral("下列哪个副本需要组队才能进入？"), QPoint(200, 300));
        // The game's question strip, as wide as its window (560): every question lies in it.
        const platform::Rect line = first->region;
        const platform::Rect region{line.x - (560 - line.width) / 2, line.y, 560, line.height};
        h.ctx->state.readRegion = region;
        first->activate();
        X11Watch activity;  // from the game's activation on
        h.action("答案浮窗")->trigger();
        h.action("自动识题")->trigger();
        QVERIFY(h.ctx->window.menuChecked(platform::MenuItem::自动识题));

        QTRY_COMPARE_WITH_TIMEOUT(h.rows(List::题目),
                                  std::vector<std::string>{g("Q(下列哪个副本需要组队才能进入？")},
                                  60000);
        // (A character misread gives its similar question, the same one, said so.)
        const QString firstAnswer = screen(h.status());
        QVERIFY2(firstAnswer == QStringLiteral("答案：答：龙渊秘境") ||
                     firstAnswer == QStringLiteral("相似题答案：答：龙渊秘境"),
                 qPrintable(firstAnswer));

        // The answer window: shown below the region, with the status bar's answer.
        QWidget* answer = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("answerWindow")) answer = w;
        QVERIFY(answer);
        QTRY_VERIFY_WITH_TIMEOUT(answer->isVisible(), 30000);
        QCOMPARE(qobject_cast<QLabel*>(answer)->text(), firstAnswer);
        const QRect placed = answer->geometry();
        QCOMPARE(placed.top(), region.y + region.height + platform::kAnswerWindowGap);
        QCOMPARE(placed.left(), region.x);
        QVERIFY(!answer->isActiveWindow());
        // The pointer over it is over the game's window: it takes no input.
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(placed.center().x()),
             QString::number(placed.center().y())});
        const QString under = run(QStringLiteral("xdotool"),
                                  {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
        const QString answerId = QString::number(answer->winId());
        QVERIFY2(under.contains(QStringLiteral("WINDOW=")) &&
                     !under.split(QLatin1Char('\n')).contains(QStringLiteral("WINDOW=") + answerId),
                 qPrintable(under));
        // Nor is it in a capture of its place: no pixel of its dark plate or its letters.
        const std::optional<platform::ScreenPicture> shot =
            h.ctx->window.captureScreen({placed.x(), placed.y(), placed.width(), placed.height()});
        QVERIFY(shot && !shot->pixels.empty());
        QVERIFY(std::none_of(shot->pixels.begin(), shot->pixels.end(), [](std::uint32_t p) {
            return QColor::fromRgb(p) == QColor(0x1E, 0x1E, 0x1E) ||
                   QColor::fromRgb(p) == QColor(0xFF, 0xE0, 0x66);
        }));

        // The next question, in a window over the first.
        Game second(QStringLiteral("帮会战每周几开启？"), QPoint(200, 300));
        QCOMPARE(second.region.y, line.y);
        second.activate();
        QTRY_COMPARE_WITH_TIMEOUT(h.rows(List::题目),
                                  std::vector<std::string>{g("Q(帮会战每周几开启？")}, 60000);
        const QString answered = screen(h.status());
        QVERIFY2(answered.startsWith(QStringLiteral("答案：")) ||
                     answered.startsWith(QStringLiteral("相似题答案：")),
                 qPrintable(answered));
        QTRY_COMPARE_WITH_TIMEOUT(qobject_cast<QLabel*>(answer)->text(), answered, 30000);
        // The games had the keyboard all along, never the program.
        for (const xcb_window_t w : activity.activeWindows())
            QVERIFY(w == first->id.toUInt() || w == second.id.toUInt());
        QVERIFY(!h.window()->isActiveWindow());

        // No question on the screen: looked at, nothing read, the answer stays.
        const std::int64_t readings = h.ctx->state.watch.readings;
        first.reset();
        second.process.kill();
        second.process.waitForFinished();
        const std::int64_t looked = h.ctx->state.watch.looked;
        QTRY_VERIFY_WITH_TIMEOUT(h.ctx->state.watch.looked >= looked + 10, 30000);
        QCOMPARE(h.ctx->state.watch.readings, readings);
        QCOMPARE(screen(h.status()), answered);
        QCOMPARE(h.rows(List::题目), std::vector<std::string>{g("Q(帮会战每周几开启？")});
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

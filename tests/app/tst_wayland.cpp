// The window on a Wayland desktop without X11 (tests/gnome/run: a headless
// GNOME with the desktop portal and PipeWire): 识题 reads a Wayland window's
// question through the ScreenCast portal; 总是在最前 says it can do nothing
// here; the real program starts there as a Wayland client, and removes its
// bank at a close; where no desktop can be reached it says why and ends with 1.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "support/qt_harness.h"
#include "support/qt_installed.h"
#ifndef Q_MOC_RUN
#include "read/text_reader.h"
#include "ui/ui.h"
#include "window/window_texts.h"
#endif

using namespace vex;
using namespace vex::test;
using platform::List;

namespace {

const QString kQuestion = QStringLiteral("以下哪种药品可以恢复内力？");

QByteArray ocrBank() {
    QFile f(QStringLiteral(VEX_TEST_DATA "/ocr/bank.gbk"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A game as a Wayland program of its own draws it: the whole monitor white, the
// question in clear 24 px black text at a place of the test's choosing (a
// full-screen window is where the monitor is; the place of any other is the
// compositor's secret on Wayland).
class Game final : public QWidget {
public:
    explicit Game(QString question) : question_(std::move(question)) {
        font_ = QFont(QStringLiteral("WenQuanYi Micro Hei"));
        font_.setPixelSize(24);
        setWindowTitle(QStringLiteral("游戏"));
    }
    // Where the question is, with a margin, in the monitor's pixels: room for
    // 20 characters.
    platform::Rect region() const {
        const QFontMetrics m(font_);
        return {kAt.x() - 10, kAt.y() - 10, 20 * 24 + 20, m.height() + 20};
    }
    // The next question, as the game draws it.
    void ask(QString question) {
        question_ = std::move(question);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setFont(font_);
        p.setPen(Qt::black);
        p.drawText(QRect(kAt, QSize(1000, QFontMetrics(font_).height())),
                   Qt::AlignLeft | Qt::AlignTop, question_);
    }

private:
    static constexpr QPoint kAt{100, 600};
    QString question_;
    QFont font_;
};

}  // namespace

class WaylandTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland")); }

    // 识题 with a region set: the desktop shares its monitor (its answer stored
    // ahead by the run), the question is read off the game's window, its rows
    // listed and its answer shown; later captures come from the open stream, its
    // newest frame.
    void shouldReadTheQuestionOfAWaylandWindowThroughTheScreenCast() {
        const QByteArray bank = ocrBank();
        QVERIFY(!bank.isEmpty());
        Harness h([&bank](const std::string&) { return LoopbackServer::ok(bank); });
        h.readingModel = std::string(VEX_OCR_MODEL_DIR);
        h.start();
        QVERIFY(QTest::qWaitForWindowExposed(h.window()));
        QCOMPARE(h.ctx->window.screenAccess(), platform::ScreenAccess::AskDesktop);

        Game game(kQuestion);
        game.showFullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&game));
        const platform::Rect region = game.region();
        h.ctx->state.readRegion = region;
        h.ctx->window.readRegionChanged(region);
        // Asked at once; the status bar says what it waits for until the answer.
        QCOMPARE(h.status(), std::string(platform::texts::kWaitingForDesktop));
        QElapsedTimer first;
        first.start();
        QVERIFY(h.ctx->window.captureScreen(region));
        qInfo("the desktop's answer, the stream's start and its first frame: %lld ms",
              static_cast<long long>(first.elapsed()));
        QElapsedTimer reading;
        reading.start();
        h.action("识题")->trigger();
        qInfo("识题 from the open stream, reading included: %lld ms",
              static_cast<long long>(reading.elapsed()));
        QCOMPARE(h.ctx->window.screenAccess(), platform::ScreenAccess::Open);
        const std::vector<std::string> rows = h.rows(List::题目);
        QVERIFY2(!rows.empty(), qPrintable(screen(h.status())));
        QCOMPARE(screen(rows.front()), QStringLiteral("Q(") + kQuestion);
        QVERIFY(screen(h.status()).startsWith(QStringLiteral("答案：")));

        // The stream stays open: a capture copies the region out of its newest frame.
        QElapsedTimer again;
        again.start();
        const std::optional<platform::ScreenPicture> shot = h.ctx->window.captureScreen(region);
        qInfo("a capture from the open stream: %lld us",
              static_cast<long long>(again.nsecsElapsed() / 1000));
        QVERIFY(shot);
        QCOMPARE(shot->width, region.width);
        QCOMPARE(shot->height, region.height);
        // White at the margin, black somewhere in the text.
        QCOMPARE(QColor::fromRgb(shot->pixels.front()), QColor(Qt::white));
        QVERIFY(std::any_of(shot->pixels.begin(), shot->pixels.end(),
                            [](std::uint32_t p) { return qGray(p) < 64; }));

        // The game's next question: the stream's newest frame shows it, and
        // 识题 reads it.
        const QString next = QStringLiteral("游戏中麒麟坐骑在哪个地图获得？");
        game.ask(next);
        const auto changed = [&] {
            const std::optional<platform::ScreenPicture> now = h.ctx->window.captureScreen(region);
            return now && now->pixels != shot->pixels;
        };
        QTRY_VERIFY_WITH_TIMEOUT(changed(), 30000);
        h.action("识题")->trigger();
        QVERIFY(!h.rows(List::题目).empty());
        QCOMPARE(screen(h.rows(List::题目).front()), QStringLiteral("Q(") + next);
    }

    // 识题区域… on Wayland: the frozen screen is the shared monitor's frame (the
    // game's question shows through the veil), and the rectangle dragged is the
    // region. The mouse is the test's own events, as the headless desktop has
    // no pointer.
    void shouldTakeTheRegionDraggedOverTheSharedScreen() {
        Harness h;
        h.start();
        QVERIFY(QTest::qWaitForWindowExposed(h.window()));
        Game game(kQuestion);
        game.showFullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&game));
        const platform::Rect text = game.region();
        // The shared screen opened for a region first, and waited on until its
        // newest frame shows the game in place (the desktop may still be
        // drawing the window's way to full screen when it shares its first):
        // the overlay freezes that frame.
        h.ctx->state.readRegion = text;
        h.ctx->window.readRegionChanged(text);
        const auto gameShown = [&] {
            const std::optional<platform::ScreenPicture> shot = h.ctx->window.captureScreen(text);
            return shot && !shot->pixels.empty() && qGray(shot->pixels.front()) > 200 &&
                   std::any_of(shot->pixels.begin(), shot->pixels.end(),
                               [](std::uint32_t p) { return qGray(p) < 64; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(gameShown(), 60000);
        bool seen = false;
        // The overlay comes once the desktop shares the screen: looked for
        // while the window waits for it and runs it.
        QTimer look;
        QDeadlineTimer bound(60000);
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* overlay = QApplication::activeModalWidget();
            if (!overlay && !bound.hasExpired()) return;
            look.stop();
            QVERIFY(overlay);
            // However the checks end, the overlay goes: a failed one must not
            // leave the window waiting for a drag.
            const auto reject = qScopeGuard([overlay] {
                if (auto* d = qobject_cast<QDialog*>(overlay); d && d->isVisible())
                    d->reject();
                else if (overlay->isVisible())
                    QTest::keyClick(overlay, Qt::Key_Escape);
            });
            QCOMPARE(overlay->objectName(), QStringLiteral("regionOverlay"));
            QVERIFY(QTest::qWaitForWindowExposed(overlay));
            const QImage shown = overlay->grab().toImage();
            // The question's ink under the veil is darker than its white ground.
            int darkest = 255;
            for (int x = text.x + 10; x < text.x + text.width - 10; ++x)
                darkest = std::min(darkest, qGray(shown.pixel(x, text.y + text.height / 2)));
            QVERIFY2(darkest < 60, qPrintable(QString::number(darkest)));
            QVERIFY(qGray(shown.pixel(text.x + 2, text.y + 2)) > 100);
            seen = true;
            QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(100, 120));
            QTest::mouseMove(overlay, QPoint(200, 150));
            QTest::mouseMove(overlay, QPoint(300, 160));
            QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(300, 160));
        });
        look.start();
        h.action("识题区域…")->trigger();
        QVERIFY(seen);
        QVERIFY(h.ctx->state.readRegion);
        QCOMPARE(*h.ctx->state.readRegion, (platform::Rect{100, 120, 200, 40}));
        QCOMPARE(screen(h.status()), QStringLiteral("识题区域：100,120  200×40"));
    }

    // What Wayland lets no program do is said, not pretended: 总是在最前 shows no
    // mark and says so when chosen; there is no system-wide key. The window
    // asks for no maximize button and undoes a maximize.
    void shouldSayWhatTheDesktopDoesNotAllow() {
        Harness h;
        h.start();
        QVERIFY(QTest::qWaitForWindowExposed(h.window()));
        QVERIFY(!h.ctx->window.menuChecked(platform::MenuItem::总是在最前));
        h.action("总是在最前")->trigger();
        QVERIFY(!h.ctx->window.menuChecked(platform::MenuItem::总是在最前));
        QVERIFY(!h.action("总是在最前")->isChecked());
        QCOMPARE(h.status(), std::string(platform::texts::kOnTopUnavailable));
        QVERIFY(!h.window()->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // What the maximize button of Qt's own frame does: undone, the size kept.
        const QSize size = h.window()->size();
        h.window()->windowHandle()->setWindowStates(Qt::WindowMaximized);
        QTRY_COMPARE_WITH_TIMEOUT(h.window()->windowHandle()->windowStates(),
                                  Qt::WindowStates(Qt::WindowNoState), 30000);
        QCOMPARE(h.window()->size(), size);
        QVERIFY(!h.ctx->window.hotkeysAvailable());
    }

    // The real program, started as on a Wayland-only desktop (no platform
    // chosen, no X11 display), runs as a Wayland client, and a close by signal
    // removes its bank.
    void shouldRunTheRealProgramOnWaylandAloneAndRemoveItsBankAtClose() {
        QTemporaryDir files;
        const QString bankPath = files.filePath(QStringLiteral("bank.gbk"));
        const QByteArray bank = ocrBank();
        {
            QFile f(bankPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bank);
        }
        Installed app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        app.process.setProcessEnvironment(env);
        app.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        app.process.start(app.program, {QStringLiteral("--bank"), bankPath});
        QVERIFY(app.process.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(app.bankBytes(), bank, 60000);
        // Its window is up once its start is over: then it catches the signal.
        QVERIFY(QTest::qWaitFor([&] { return app.catches(SIGTERM); }, 60000));
        app.signal(SIGTERM);
        QVERIFY(app.finished());
        QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.process.exitCode(), 0);
        QVERIFY(!QFile::exists(app.bankFile));
    }

    // Where the program can reach no desktop it says so on standard error and
    // among the desktop's notifications, and ends with 1: a Wayland display
    // named that does not answer, or the desktop's Wayland with no Wayland
    // plugin for Qt (hidden here in a mount namespace of the program's own) and
    // no X11.
    void shouldSayWhyItCannotStartAndEndWithOne_data() {
        QTest::addColumn<bool>("hidePlugin");
        QTest::addColumn<QString>("said");
        QTest::newRow("no compositor")
            << false << QStringLiteral("连接不上 DISPLAY 或 WAYLAND_DISPLAY");
        QTest::newRow("no plugin") << true << QStringLiteral("缺少 Qt 的 Wayland 插件");
    }
    void shouldSayWhyItCannotStartAndEndWithOne() {
        QFETCH(bool, hidePlugin);
        QFETCH(QString, said);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        if (!hidePlugin) env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("vex-none"));
        // What reaches the desktop's notifications, seen on the session bus.
        QProcess monitor;
        monitor.setProcessChannelMode(QProcess::MergedChannels);
        monitor.start(QStringLiteral("dbus-monitor"),
                      {QStringLiteral("--session"),
                       QStringLiteral("type=method_call,interface=org.freedesktop.Notifications,"
                                      "member=Notify")});
        QByteArray watched;
        const auto watching = [&](const QByteArray& what) {
            return QTest::qWaitFor(
                [&] {
                    watched += monitor.readAll();
                    return watched.contains(what);
                },
                60000);
        };
        QVERIFY(watching("NameLost"));  // a monitor from then on
        QProcess p;
        p.setProcessEnvironment(env);
        if (hidePlugin) {
            if (geteuid() != 0) QSKIP("hiding a plugin needs a mount namespace (root)");
            const QString plugins =
                QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
            QTemporaryDir empty;
            // The platforms folder seen empty by the program alone.
            p.start(QStringLiteral("unshare"),
                    {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                     QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount --bind \"$0\" \"$1\" && exec \"$2\""), empty.path(),
                     plugins, QStringLiteral(VEX_BINARY)});
            QVERIFY(p.waitForFinished(60000));
        } else {
            p.start(QStringLiteral(VEX_BINARY), {});
            QVERIFY(p.waitForFinished(60000));
        }
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QString error = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(error.contains(said), qPrintable(error));
        QVERIFY(watching(said.toUtf8()));
        monitor.kill();
        monitor.waitForFinished();
    }
};

QTEST_MAIN(WaylandTest)
#include "tst_wayland.moc"

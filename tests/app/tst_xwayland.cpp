// The window as an X11 client on GNOME's own kind of session (Wayland with
// XWayland, tests/gnome/run --xwayland) and a game that is a Wayland window
// (a program of the test's own, wayland_game): X11 gives no picture of it, and
// 识题 reads its question through the desktop's screen cast.

#include <QProcess>
#include <QTest>

#include "support/qt_harness.h"
#ifndef Q_MOC_RUN
#include "read/text_reader.h"
#include "ui/ui.h"
#endif

using namespace vex;
using namespace vex::test;
using platform::List;

class XWaylandTest : public QObject {
    Q_OBJECT

private slots:
    void shouldReadAWaylandGamesQuestionFromAnX11Window() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(qEnvironmentVariableIsSet("WAYLAND_DISPLAY"));
        const QString question = QStringLiteral("以下哪种药品可以恢复内力？");
        QProcess game;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.remove(QStringLiteral("DISPLAY"));
        game.setProcessEnvironment(env);
        game.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        game.start(QStringLiteral(VEX_WAYLAND_GAME), {question});
        QVERIFY(game.waitForStarted());
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += game.readAllStandardOutput();
                return said.contains("shown");
            },
            60000));

        QFile f(QStringLiteral(VEX_TEST_DATA "/ocr/bank.gbk"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bank = f.readAll();
        Harness h([&bank](const std::string&) { return LoopbackServer::ok(bank); });
        h.readingModel = std::string(VEX_OCR_MODEL_DIR);
        h.start();
        QVERIFY(QTest::qWaitForWindowExposed(h.window()));
        const platform::Rect region{90, 590, 500, 50};
        h.ctx->state.readRegion = region;
        // Once the desktop shows the game's frame, the region holds ink and paper.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto shot = h.ctx->window.captureScreen(region);
                const auto gray = [&](auto test) {
                    return std::any_of(shot->pixels.begin(), shot->pixels.end(),
                                       [&](std::uint32_t p) { return test(qGray(p)); });
                };
                return shot && gray([](int g) { return g < 64; }) &&
                       gray([](int g) { return g > 192; });
            }(),
            30000);
        h.action("识题")->trigger();
        const std::vector<std::string> rows = h.rows(List::题目);
        QVERIFY2(!rows.empty(), qPrintable(screen(h.status())));
        QCOMPARE(screen(rows.front()), QStringLiteral("Q(") + question);
        QVERIFY(screen(h.status()).startsWith(QStringLiteral("答案：")));

        game.closeWriteChannel();
        QVERIFY(game.waitForFinished(60000));
    }
};

QTEST_MAIN(XWaylandTest)
#include "tst_xwayland.moc"

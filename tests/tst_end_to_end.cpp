// The real program, started as a user starts it, against a loopback server that
// it reaches as its HTTP proxy.

#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "support/fixture.h"
#include "support/installed.h"
#include "support/test_server.h"

using vex::test::Installed;
using vex::test::TestServer;

namespace {

const QByteArray kBank = vex::test::fixture(QStringLiteral("rules_lf.gbk"));

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void shouldDownloadThroughTheProxyAndCleanUpOnSignal_data() {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void shouldDownloadThroughTheProxyAndCleanUpOnSignal() {
        QFETCH(int, sig);
        TestServer proxy([](const QByteArray&) { return TestServer::ok(kBank); });
        Installed app;
        app.start(proxy.port());
        QTRY_COMPARE_WITH_TIMEOUT(app.bankBytes(), kBank, 60000);
        // The program asked the proxy for the portal's page.
        QVERIFY(proxy.requests().value(0).startsWith(
            "GET http://www.17173.com/zhuanti/caizhi.shtml HTTP/1.1\r\n"));

        app.signal(sig);
        QVERIFY(app.finished());
        QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.process.exitCode(), 0);
        QVERIFY(!QFile::exists(app.bankFile));
    }

    void shouldExitCleanlyWithoutAServer() {
        quint16 port;
        {
            TestServer gone;
            port = gone.port();
        }
        Installed app;
        app.start(port);
        // Nothing outside the program shows when its refused download is over, and
        // nothing needs to: a close asked for during the load waits for the load's
        // end, so the signal may go as soon as the program takes it.
        QTRY_VERIFY_WITH_TIMEOUT(app.catches(SIGTERM), 60000);
        app.signal(SIGTERM);
        QVERIFY(app.finished());
        QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.process.exitCode(), 0);
        QVERIFY(!QFile::exists(app.bankFile));
    }

    void shouldCloseAfterTheDownloadWhenSignalledDuringIt_data() {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void shouldCloseAfterTheDownloadWhenSignalledDuringIt() {
        QFETCH(int, sig);
        TestServer proxy([](const QByteArray&) {
            TestServer::Reply r = TestServer::ok(kBank);
            r.hold = true;  // until the signal has gone out
            return r;
        });
        Installed app;
        app.start(proxy.port());
        QTRY_COMPARE_WITH_TIMEOUT(proxy.requests().size(), 1, 60000);
        app.signal(sig);  // mid-download: the load finishes, then the window closes
        proxy.release();
        QVERIFY(app.finished());
        QCOMPARE(app.process.exitCode(), 0);
        QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
        QVERIFY(!QFile::exists(app.bankFile));
    }

    void shouldExplainHowToStartWithoutADisplay() {
        const vex::test::Finished f = vex::test::runWithoutDisplay({});
        QVERIFY(f.code != 0);
        QVERIFY(f.err.contains("xvfb-run"));
    }
};

QTEST_GUILESS_MAIN(EndToEndTest)
#include "tst_end_to_end.moc"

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
#include "support/test_server.h"

using vex::test::TestServer;

namespace {

const QByteArray kBank = vex::test::fixture(QStringLiteral("rules_lf.gbk"));

// A copy of the program in a directory of its own, so its bank file is the test's.
struct Installed {
    QTemporaryDir dir;
    QString program;
    QString bankFile;
    QProcess process;

    Installed() {
        program = dir.filePath(QStringLiteral("vexmora"));
        if (!QFile::copy(QStringLiteral(VEX_BINARY), program)) qFatal("cannot copy the program");
        bankFile = dir.filePath(QStringLiteral("题库.tk"));
    }
    ~Installed() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    void start(quint16 proxyPort) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("http_proxy"),
                   QStringLiteral("http://127.0.0.1:%1").arg(proxyPort));
        env.remove(QStringLiteral("no_proxy"));
        env.remove(QStringLiteral("NO_PROXY"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Should this test be killed, the program closes (and removes its bank) too.
        process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process.start(program, {});
        QVERIFY(process.waitForStarted());
    }
    QByteArray bankBytes() const {
        QFile f(bankFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void signal(int sig) const { ::kill(static_cast<pid_t>(process.processId()), sig); }
    // Waits for the program to end while the test's event loop keeps serving.
    bool finished(int ms = 20000) {
        QDeadlineTimer deadline(ms);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) QTest::qWait(20);
        return process.state() == QProcess::NotRunning;
    }
};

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
        QTRY_COMPARE_WITH_TIMEOUT(app.bankBytes(), kBank, 20000);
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
        QTest::qWait(1500);  // the download fails at once: connection refused
        QVERIFY(app.process.state() == QProcess::Running);
        QVERIFY(!QFile::exists(app.bankFile));
        app.signal(SIGTERM);
        QVERIFY(app.finished());
        QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.process.exitCode(), 0);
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
            r.delayMs = 1500;
            return r;
        });
        Installed app;
        app.start(proxy.port());
        QTRY_COMPARE_WITH_TIMEOUT(proxy.requests().size(), 1, 20000);
        app.signal(sig);  // mid-download: the load finishes, then the window closes
        QVERIFY(app.finished());
        QCOMPARE(app.process.exitCode(), 0);
        QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
        QVERIFY(!QFile::exists(app.bankFile));
    }

    void shouldExplainHowToStartWithoutADisplay() {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VEX_BINARY), {});
        QVERIFY(p.waitForFinished(20000));
        QVERIFY(p.exitCode() != 0);
        QVERIFY(p.readAllStandardError().contains("xvfb-run"));
    }
};

QTEST_GUILESS_MAIN(EndToEndTest)
#include "tst_end_to_end.moc"

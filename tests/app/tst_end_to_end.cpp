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

#include "support/loopback_server.h"
#include "support/qt_installed.h"
#include "support/qt_texts.h"

using vex::test::Installed;
using vex::test::LoopbackServer;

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
        LoopbackServer proxy([](const std::string&) { return LoopbackServer::ok(kBank); });
        Installed app;
        app.start(proxy.port());
        QTRY_COMPARE_WITH_TIMEOUT(app.bankBytes(), kBank, 60000);
        // The program asked the proxy for the portal's page.
        QVERIFY(proxy.request(0).starts_with(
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
            LoopbackServer gone;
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

    // A close asked for during the download ends it at once, also when the server
    // never answers: the program does not wait out the download's time-out.
    void shouldCloseAtOnceWhenSignalledDuringTheDownload_data() {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void shouldCloseAtOnceWhenSignalledDuringTheDownload() {
        QFETCH(int, sig);
        LoopbackServer proxy([](const std::string&) { return LoopbackServer::Reply{{}, true}; });
        Installed app;
        app.start(proxy.port());
        QTRY_COMPARE_WITH_TIMEOUT(proxy.requestCount(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(app.catches(sig), 60000);
        app.signal(sig);
        // The download gives up only after 30 s without data: an end well before
        // that is the close's, however busy the machine.
        QVERIFY(app.finished(20000));
        QCOMPARE(app.process.exitCode(), 0);
        QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
        QVERIFY(!QFile::exists(app.bankFile));
    }

    // One program per user and folder: a later start hands the running one the
    // source it names and ends with 0; another folder's program runs on its own;
    // a holder that was killed leaves nothing in the way.
    void shouldHandALaterStartToTheRunningProgram() {
        LoopbackServer proxy([](const std::string&) { return LoopbackServer::ok(kBank); });
        QTemporaryDir runtime;  // the user's runtime directory, the test's own
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        Installed app;
        app.start(proxy.port(), {}, env);
        QTRY_COMPARE_WITH_TIMEOUT(app.bankBytes(), kBank, 60000);

        const QString other = app.dir + QStringLiteral("/another bank.gbk");
        const QByteArray otherBank = "Q(handed over\nA\nQ(second\nB\n";
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(otherBank) == otherBank.size());
        file.close();
        // As a user starts it again: from another directory, the source relative to it.
        const auto startAgain = [&](const QStringList& args) {
            QProcess again;
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            again.setProcessEnvironment(env);
            again.setWorkingDirectory(app.dir);
            again.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            again.start(app.program, args);
            if (!again.waitForFinished(60000)) {
                again.kill();
                again.waitForFinished();
                return -1;
            }
            return again.exitStatus() == QProcess::NormalExit ? again.exitCode() : -1;
        };
        QCOMPARE(startAgain({}), 0);
        QCOMPARE(app.process.state(), QProcess::Running);
        QCOMPARE(app.bankBytes(), kBank);  // nothing named: the bank stays
        QCOMPARE(startAgain({QStringLiteral("--bank"), QStringLiteral("another bank.gbk")}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(app.bankBytes(), otherBank, 60000);
        QCOMPARE(app.process.state(), QProcess::Running);

        // The same program in another folder is another program.
        Installed elsewhere;
        elsewhere.start(0, {QStringLiteral("--bank"), other}, env);
        QTRY_COMPARE_WITH_TIMEOUT(elsewhere.bankBytes(), otherBank, 60000);
        QCOMPARE(elsewhere.process.state(), QProcess::Running);
        elsewhere.signal(SIGTERM);
        QVERIFY(elsewhere.finished());

        // Killed, the holder leaves its lock and socket: the next start runs.
        app.signal(SIGKILL);
        QVERIFY(app.finished());
        QFile::remove(app.bankFile);
        app.start(0, {QStringLiteral("--bank"), other}, env);
        QTRY_COMPARE_WITH_TIMEOUT(app.bankBytes(), otherBank, 60000);
        QCOMPARE(app.process.state(), QProcess::Running);
        app.signal(SIGTERM);
        QVERIFY(app.finished());
        QCOMPARE(app.process.exitCode(), 0);
    }

    void shouldExplainHowToStartWithoutADisplay() {
        const vex::test::Finished f = vex::test::runWithoutDisplay({});
        QVERIFY(f.code != 0);
        QVERIFY(f.err.contains("xvfb-run"));
    }
};

QTEST_GUILESS_MAIN(EndToEndTest)
#include "tst_end_to_end.moc"

#pragma once

// The real program, copied into a directory of its own (so its bank file is the
// test's) and started as a user starts it.

#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <optional>
#include <string>

#include "read/ocr_network.h"

namespace vex::test {

// A copy of the program in a directory of its own, so its bank file is the test's.
struct Installed {
    QTemporaryDir ownDir;
    QString dir;  // where the program lives
    QString program;
    QString bankFile;
    QProcess process;

    // In a temporary directory of its own, or in `where`.
    explicit Installed(std::optional<QString> where = std::nullopt) {
        dir = where.value_or(ownDir.path());
        program = dir + QStringLiteral("/vexmora");
        if (!QFile::copy(QStringLiteral(VEX_BINARY), program)) qFatal("cannot copy the program");
        // The reading engine's model beside it, where the program looks first
        // when it is not installed.
        const QString model = QString::fromStdString(std::string(read::kRecognitionModelName));
        if (!QFile::copy(QStringLiteral(VEX_OCR_MODEL_DIR "/") + model, dir + "/" + model))
            qFatal("cannot copy the reading engine's model");
        bankFile = dir + QStringLiteral("/题库.tk");
    }
    ~Installed() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Starts it offscreen; with a proxy port, reaching the web through that proxy.
    void start(quint16 proxyPort, const QStringList& args = {},
               QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (proxyPort != 0) {
            env.insert(QStringLiteral("http_proxy"),
                       QStringLiteral("http://127.0.0.1:%1").arg(proxyPort));
            env.remove(QStringLiteral("no_proxy"));
            env.remove(QStringLiteral("NO_PROXY"));
        }
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Should this test be killed, the program closes (and removes its bank) too.
        process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process.start(program, args);
        QVERIFY(process.waitForStarted());
    }
    QByteArray bankBytes() const {
        QFile f(bankFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void signal(int sig) const { ::kill(static_cast<pid_t>(process.processId()), sig); }
    // True once the program has its own handler for sig (the kernel's SigCgt mask),
    // so that a signal sent from then on reaches the program rather than ending it.
    bool catches(int sig) const {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!status.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (sig - 1)) & 1;
        return false;
    }
    // Waits for the program to end while the test's event loop keeps serving.
    bool finished(int ms = 60000) {
        QDeadlineTimer deadline(ms);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) QTest::qWait(20);
        return process.state() == QProcess::NotRunning;
    }
};

// How a run of the real program ended.
struct Finished {
    int code = -1;
    QString out, err;
};

// Runs the program to its end without a display.
inline Finished runWithoutDisplay(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VEX_BINARY), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace vex::test

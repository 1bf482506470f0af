#pragma once

// Mounts for the disk-fault tests, made only as root and undone by the test
// that made them. The first mount moves the test process into a mount namespace
// of its own with private propagation, so a mount cannot outlive the process
// even when it is killed; where that is not possible (a chroot, whose root is
// no mount point) the mounts are made in the caller's namespace and the
// destructor is the only thing that undoes them.
//
// Declare the Mount before whatever opens files inside it (the harness), so
// those are closed first: a busy mount point cannot be unmounted.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTest>

namespace vex::test {

inline bool runQuietly(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// True once this process has a private mount namespace.
inline bool enterPrivateMountNamespace() {
    static const bool entered = [] {
        if (unshare(CLONE_NEWNS) != 0) return false;
        return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return entered;
}

class Mount {
public:
    explicit Mount(QString where) : where_(std::move(where)) {}
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    // Mounts a tmpfs of `bytes` at the mount point; false where not allowed.
    bool tmpfs(qint64 bytes) {
        if (!prepare()) return false;
        QDir().mkpath(where_);
        return mounted_ = runQuietly(
                   QStringLiteral("mount"),
                   {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                    QStringLiteral("size=%1").arg(bytes), QStringLiteral("tmpfs"), where_});
    }

    // Makes the directory read-only for root too (a read-only bind mount on itself).
    bool readOnly() {
        if (!prepare()) return false;
        mounted_ = runQuietly(QStringLiteral("mount"), {QStringLiteral("--bind"), where_, where_});
        return mounted_ &&
               runQuietly(QStringLiteral("mount"),
                          {QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), where_});
    }

    const QString& where() const { return where_; }

    // A mount that cannot be undone fails the test that made it; it is then
    // detached lazily so that nothing stays behind.
    ~Mount() {
        if (!mounted_) return;
        if (runQuietly(QStringLiteral("umount"), {where_})) return;
        runQuietly(QStringLiteral("umount"), {QStringLiteral("--lazy"), where_});
        QTest::qFail(qPrintable(QStringLiteral("could not unmount %1").arg(where_)), __FILE__,
                     __LINE__);
    }

private:
    static bool prepare() {
        if (geteuid() != 0) return false;
        enterPrivateMountNamespace();  // best effort: see the top of this file
        return true;
    }

    QString where_;
    bool mounted_ = false;
};

}  // namespace vex::test

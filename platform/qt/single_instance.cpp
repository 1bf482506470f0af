#include "platform/single_instance.h"

#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace vex::platform {
namespace {

// How long a later start waits for the running program to take its request.
constexpr int kAnswerMs = 10'000;
// A request is a source's name: anything longer is no request.
constexpr qint64 kMaxRequestBytes = 1 << 20;

// Where the place of the program in `folder` is kept for this user: the user's
// runtime directory (XDG_RUNTIME_DIR, open to the user alone), a name for the
// folder there. The folder's bytes are hashed, as a path may be longer than a
// socket's name may be.
QString placeName(const std::filesystem::path& folder) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(folder.native()),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(24);
    return QStringLiteral("%1/vexmora-%2-%3")
        .arg(dir)
        .arg(::getuid())
        .arg(QString::fromLatin1(digest));
}

}  // namespace

class SingleInstance::Impl {
public:
    explicit Impl(const QString& name)
        : socketName(name + QStringLiteral(".socket")), lock(name + QStringLiteral(".lock")) {
        // A lock left by a holder that died names a process no longer running,
        // which makes it stale; a holder's age never does.
        lock.setStaleLockTime(0);
    }
    // True when this process holds the place now. A lock that cannot be made
    // at all (a runtime directory not writable) lets the program run as it
    // would without one, rather than not at all.
    bool take() {
        return holds = holds || lock.tryLock(0) || lock.error() != QLockFile::LockFailedError;
    }

    QString socketName;
    QLockFile lock;
    bool holds = false;
    QLocalServer server;
    std::function<void(std::string)> received;
};

SingleInstance::SingleInstance(const std::filesystem::path& folder)
    : d_(std::make_unique<Impl>(placeName(folder))) {
    d_->take();
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::holdsPlace() const {
    return d_->holds;
}

bool SingleInstance::handOver(std::string_view request) {
    const QByteArray bytes(request.data(), static_cast<qsizetype>(request.size()));
    const QDeadlineTimer deadline(kAnswerMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(d_->socketName);
        if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            // The holder ended meanwhile: the place is this process's now. Or it
            // has not begun to listen yet: asked again a moment later.
            if (d_->take()) return false;
            QThread::msleep(50);
            continue;
        }
        QDataStream out(&socket);
        out << bytes;
        socket.flush();
        // The holder answers once it has taken the request, and hangs up.
        while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState &&
               socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
        }
        if (socket.read(1) == "1") return true;
        // Hung up without an answer: the holder is ending. Its place comes free
        // in a moment.
        if (d_->take()) return false;
        QThread::msleep(50);
    }
    return false;
}

void SingleInstance::listen(std::function<void(std::string request)> received) {
    if (!d_->holds) return;
    d_->received = std::move(received);
    // A socket left by a holder that died stands in the way; the lock says none runs.
    QLocalServer::removeServer(d_->socketName);
    d_->server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!d_->server.listen(d_->socketName)) return;
    QObject::connect(&d_->server, &QLocalServer::newConnection, &d_->server, [this] {
        while (QLocalSocket* socket = d_->server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (socket->bytesAvailable() > kMaxRequestBytes) return socket->abort();
                QDataStream in(socket);
                in.startTransaction();
                QByteArray request;
                in >> request;
                if (!in.commitTransaction()) return;  // the rest is on its way
                socket->write("1");
                socket->flush();
                socket->disconnectFromServer();
                // Answered first: the later start ends while this one brings its
                // window and loads.
                QTimer::singleShot(0, &d_->server,
                                   [this, request] { d_->received(request.toStdString()); });
            });
        }
    });
}

}  // namespace vex::platform

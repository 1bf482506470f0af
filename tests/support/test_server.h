#pragma once

// A scripted HTTP server on 127.0.0.1 for the network tests. Each request gets
// the raw bytes the script gives; the connection then closes, or stays open and
// silent to act as a stalled server. A reply can also be held back until the
// test releases it, so that "while the download runs" is a state the test
// controls rather than a delay it hopes is long enough.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <utility>

namespace vex::test {

class TestServer : public QObject {
public:
    struct Reply {
        QByteArray raw;
        bool stall = false;  // keep the connection open and send nothing more
        bool hold = false;   // answer only once the test calls release()
    };
    using Script = std::function<Reply(const QByteArray& requestHead)>;

    explicit TestServer(Script script = {}) : script_(std::move(script)) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, &TestServer::accept);
    }

    void setScript(Script script) { script_ = std::move(script); }
    quint16 port() const { return server_.serverPort(); }
    QString url(const QString& path = QStringLiteral("/zhuanti/caizhi.shtml")) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }
    const QList<QByteArray>& requests() const { return requests_; }

    // Sends every reply held back so far.
    void release() {
        const auto held = std::exchange(held_, {});
        for (const auto& [socket, reply] : held)
            if (socket) send(socket, reply);
    }

    static Reply ok(const QByteArray& body,
                    const QByteArray& contentType = QByteArrayLiteral("text/html")) {
        return status(200, body, contentType);
    }
    static Reply status(int code, const QByteArray& body,
                        const QByteArray& contentType = QByteArrayLiteral("text/html")) {
        return {QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(code) +
                    QByteArrayLiteral(" X\r\nContent-Type: ") + contentType +
                    QByteArrayLiteral("\r\nContent-Length: ") + QByteArray::number(body.size()) +
                    QByteArrayLiteral("\r\nConnection: close\r\n\r\n") + body,
                false};
    }
    static Reply redirect(const QString& location) {
        return {QByteArrayLiteral("HTTP/1.1 302 Found\r\nLocation: ") + location.toUtf8() +
                    QByteArrayLiteral("\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"),
                false};
    }

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                QByteArray& head = pending_[socket];
                head += socket->readAll();
                if (!head.contains("\r\n\r\n")) return;
                requests_.append(head);
                const Reply reply = script_ ? script_(head) : status(404, {});
                pending_.remove(socket);
                disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
                if (reply.hold)
                    held_.append({socket, reply});
                else
                    send(socket, reply);
            });
        }
    }

    static void send(QTcpSocket* socket, const Reply& reply) {
        socket->write(reply.raw);
        if (reply.stall) return;
        if (socket->bytesToWrite() == 0) return socket->disconnectFromHost();
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
            if (socket->bytesToWrite() == 0) socket->disconnectFromHost();
        });
    }

    QTcpServer server_;
    Script script_;
    QList<QByteArray> requests_;
    QHash<QTcpSocket*, QByteArray> pending_;
    QList<std::pair<QPointer<QTcpSocket>, Reply>> held_;
};

}  // namespace vex::test

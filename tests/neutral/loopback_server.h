#pragma once

// An HTTP server on 127.0.0.1, at a port the system picks, serving from a thread
// of its own while the test's thread runs the download: the same server for both
// backends. Any path gets the page it was given, except the misbehaving ones:
//   /ok        200 with a small bank        /500      500 with a body
//   /redirect  302 to /ok                   /short    a body shorter than its length
//   /loop      302 to itself, for ever      /stall    headers, part of the body,
//                                                     then silence until the end
// Written with plain sockets: the tests of either backend reach it alike.

#ifdef _WIN32
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vex::test {

class LoopbackServer {
public:
    static constexpr const char* kSmallBank = "Q(x\nA\nQ(y\nB\n";

    // The page goes out with contentType as its Content-Type.
    explicit LoopbackServer(std::string page = kSmallBank, std::string contentType = "text/html")
        : page_(std::move(page)), contentType_(std::move(contentType)) {
        listener_ = bound(port_);
        if (listener_ != kNone) listen(listener_, 16);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        stop_ = true;
        thread_.join();
        for (Socket s : stalled_) closeSocket(s);
        if (listener_ != kNone) closeSocket(listener_);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    [[nodiscard]] std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // A port that was just bound and closed again: nothing listens there, so a
    // connection to it is refused.
    [[nodiscard]] static int closedPort() {
        int port = 0;
        const Socket s = bound(port);
        if (s != kNone) closeSocket(s);
        return port;
    }

private:
#ifdef _WIN32
    using Socket = SOCKET;
    static constexpr Socket kNone = INVALID_SOCKET;
    static constexpr int kSendFlags = 0;
    static constexpr int kShutWrite = SD_SEND;
    static void closeSocket(Socket s) {
        closesocket(s);
    }
    struct Winsock {
        Winsock() {
            WSADATA data;
            WSAStartup(MAKEWORD(2, 2), &data);
        }
        ~Winsock() { WSACleanup(); }
    };
#else
    using Socket = int;
    static constexpr Socket kNone = -1;
    static constexpr int kSendFlags = MSG_NOSIGNAL;  // a client gone is no reason to die
    static constexpr int kShutWrite = SHUT_WR;
    static void closeSocket(Socket s) {
        ::close(s);
    }
#endif

    // A socket bound to 127.0.0.1 at a port the system picks; sets port.
    static Socket bound(int& port) {
#ifdef _WIN32
        static const Winsock started;  // once for the whole test program
#endif
        const Socket s = socket(AF_INET, SOCK_STREAM, 0);
        if (s == kNone) return kNone;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t size = sizeof address;
        if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            closeSocket(s);
            return kNone;
        }
        port = ntohs(address.sin_port);
        return s;
    }

    // True when s can be read within a tenth of a second; the wait only lets the
    // loop see stop_.
    static bool readable(Socket s) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval tenth{0, 100000};
        return select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &tenth) > 0;
    }

    void serve() {
        while (!stop_ && listener_ != kNone) {
            if (!readable(listener_)) continue;
            const Socket client = accept(listener_, nullptr, nullptr);
            if (client == kNone) continue;
            answer(client);
        }
    }

    void answer(Socket client) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && !stop_) {
            if (!readable(client)) continue;
            const int n = static_cast<int>(recv(client, buffer, sizeof buffer, 0));
            if (n <= 0) break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        // "GET /path HTTP/1.1", or through a proxy "GET http://host/path HTTP/1.1".
        const std::size_t start = head.find(' ') + 1;
        std::string path = head.substr(start, head.find(' ', start) - start);
        path = path.substr(0, path.find('?'));
        auto ends = [&](const char* tail) {
            const std::string t = tail;
            return path.size() >= t.size() &&
                   path.compare(path.size() - t.size(), t.size(), t) == 0;
        };
        bool stall = false;
        std::string reply;
        if (ends("/ok"))
            reply = response("200 OK", kSmallBank);
        else if (ends("/redirect"))
            reply = response("302 Found", "", "Location: /ok\r\n");
        else if (ends("/loop"))
            reply = response("302 Found", "", "Location: /loop\r\n");
        else if (ends("/500"))
            reply = response("500 Internal Server Error", "<html>Internal error</html>");
        else if (ends("/short"))
            reply =
                "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\nQ(partial\n";
        else if ((stall = ends("/stall")))
            reply = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nQ(partial";
        else
            reply = response("200 OK", page_, "", contentType_);
        std::size_t sent = 0;
        while (sent < reply.size()) {
            const int n = static_cast<int>(send(client, reply.data() + sent,
                                                static_cast<int>(reply.size() - sent), kSendFlags));
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        if (stall) {
            stalled_.push_back(client);  // open and silent until the server ends
            return;
        }
        shutdown(client, kShutWrite);
        closeSocket(client);
    }

    static std::string response(const char* status, const std::string& body,
                                const char* headers = "",
                                const std::string& contentType = "text/html") {
        return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + contentType + "\r\n" +
               headers + "Content-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    std::string page_;
    std::string contentType_;
    int port_ = 0;
    Socket listener_ = kNone;
    std::vector<Socket> stalled_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vex::test

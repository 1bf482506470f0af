#pragma once

// The one HTTP server of the tests, on 127.0.0.1 at a port the system picks,
// serving from a thread of its own while the test's thread runs the download.
// Written with plain sockets, so the doctest programs of either build (under
// Wine too) and the QtTest programs reach it alike.
//
// Each request is recorded, then answered with the raw bytes a script gives for
// its head; the connection then closes, or stays open and silent (stall) to act
// as a stalled server. A reply can also be held back until the test calls
// release(), so that "while the download runs" is a state the test controls
// rather than a delay it hopes is long enough.
//
// The script runs on the server's thread: a script that touches the test's
// toolkit objects posts that work to the main thread (QMetaObject::invokeMethod
// with Qt::QueuedConnection), which runs it in the event loop the download waits
// in.
//
// Without a script, any path gets the page it was given, except these:
//   /ok        200 with a small bank        /500      500 with a body
//   /redirect  302 to /ok                   /short    a body shorter than its length
//   /loop      302 to itself, for ever      /stall    headers, part of the body,
//                                                     then silence until the end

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
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vex::test {

class LoopbackServer {
public:
    static constexpr const char* kSmallBank = "Q(x\nA\nQ(y\nB\n";

    // Bytes as the tests hold them: a literal, a std::string, or a QByteArray
    // (anything with data() and size()).
    struct Bytes {
        std::string s;
        Bytes() = default;
        Bytes(const char* text) : s(text) {}
        Bytes(std::string_view text) : s(text) {}
        template <class B>
        requires requires(const B& b) {
            b.data();
            b.size();
        }
        Bytes(const B& b) : s(b.data(), static_cast<std::size_t>(b.size())) {}
    };

    struct Reply {
        std::string raw;
        bool stall = false;  // keep the connection open and send nothing more
        bool hold = false;   // answer only once the test calls release()
        // Runs on the server's thread once the reply is sent or held back: what a
        // test does to the download in flight starts here, so that a release()
        // it leads to finds the reply held.
        std::function<void()> then = nullptr;
    };
    using Script = std::function<Reply(const std::string& requestHead)>;

    // Serves page, with contentType as its Content-Type, and the paths above.
    explicit LoopbackServer(std::string page = kSmallBank, std::string contentType = "text/html")
        : LoopbackServer(
              Script([page = std::move(page), contentType = std::move(contentType)](
                         const std::string& head) { return byPath(head, page, contentType); })) {}
    // Answers each request as script says; without one, with 404.
    explicit LoopbackServer(Script script) : script_(std::move(script)) {
        listener_ = bound(port_);
        if (listener_ != kNone) listen(listener_, 16);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        stop_ = true;
        thread_.join();
        for (Socket s : open_) closeSocket(s);
        for (const auto& [s, reply] : held_) closeSocket(s);
        for (const auto& [s, reply] : released_) closeSocket(s);
        if (listener_ != kNone) closeSocket(listener_);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void setScript(Script script) {
        const std::lock_guard lock(mutex_);
        script_ = std::move(script);
    }

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // The heads of the requests so far, in the order they came.
    [[nodiscard]] std::vector<std::string> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    [[nodiscard]] int requestCount() const {
        const std::lock_guard lock(mutex_);
        return static_cast<int>(requests_.size());
    }
    // The head of request i, or nothing when there was none.
    [[nodiscard]] std::string request(std::size_t i) const {
        const std::lock_guard lock(mutex_);
        return i < requests_.size() ? requests_[i] : std::string();
    }

    // Sends every reply held back so far; the server's thread sends them, so a
    // test's thread that is also the client is never blocked on its own reading.
    void release() {
        const std::lock_guard lock(mutex_);
        for (auto& held : std::exchange(held_, {})) released_.push_back(std::move(held));
    }

    static Reply ok(const Bytes& body, const Bytes& contentType = "text/html") {
        return status(200, body, contentType);
    }
    static Reply status(int code, const Bytes& body, const Bytes& contentType = "text/html") {
        return {"HTTP/1.1 " + std::to_string(code) + " X\r\nContent-Type: " + contentType.s +
                    "\r\nContent-Length: " + std::to_string(body.s.size()) +
                    "\r\nConnection: close\r\n\r\n" + body.s,
                false};
    }
    static Reply redirect(const Bytes& location) {
        return {"HTTP/1.1 302 Found\r\nLocation: " + location.s +
                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                false};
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

    // The answers of a server given a page: by the path of the request line,
    // "GET /path HTTP/1.1", or through a proxy "GET http://host/path HTTP/1.1".
    static Reply byPath(const std::string& head, const std::string& page,
                        const std::string& contentType) {
        const std::size_t start = head.find(' ') + 1;
        std::string path = head.substr(start, head.find(' ', start) - start);
        path = path.substr(0, path.find('?'));
        auto ends = [&](std::string_view tail) { return path.ends_with(tail); };
        if (ends("/ok")) return ok(kSmallBank);
        if (ends("/redirect")) return redirect("/ok");
        if (ends("/loop")) return redirect("/loop");
        if (ends("/500")) return status(500, "<html>Internal error</html>");
        if (ends("/short"))
            return {
                "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\nQ(partial\n",
                false};
        if (ends("/stall"))
            return {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nQ(partial", true};
        return ok(page, contentType);
    }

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
    // loop see stop_ and a release.
    static bool readable(Socket s) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval tenth{0, 100000};
        return select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &tenth) > 0;
    }

    void serve() {
        while (!stop_ && listener_ != kNone) {
            sendReleased();
            if (!readable(listener_)) continue;
            const Socket client = accept(listener_, nullptr, nullptr);
            if (client == kNone) continue;
            answer(client);
        }
    }

    void sendReleased() {
        std::vector<std::pair<Socket, Reply>> released;
        {
            const std::lock_guard lock(mutex_);
            released = std::exchange(released_, {});
        }
        for (const auto& [client, reply] : released) send(client, Reply{reply.raw, reply.stall});
    }

    void answer(Socket client) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && !stop_) {
            sendReleased();
            if (!readable(client)) continue;
            const int n = static_cast<int>(recv(client, buffer, sizeof buffer, 0));
            if (n <= 0) break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        Script script;
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back(head);
            script = script_;
        }
        const Reply reply = script ? script(head) : status(404, {});
        if (reply.hold) {
            const std::lock_guard lock(mutex_);
            held_.emplace_back(client, reply);
        } else {
            send(client, reply);
        }
        if (reply.then) reply.then();
    }

    void send(Socket client, const Reply& reply) {
        std::size_t sent = 0;
        while (sent < reply.raw.size()) {
            const int n =
                static_cast<int>(::send(client, reply.raw.data() + sent,
                                        static_cast<int>(reply.raw.size() - sent), kSendFlags));
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        if (reply.stall) {
            open_.push_back(client);  // open and silent until the server ends
            return;
        }
        shutdown(client, kShutWrite);
        closeSocket(client);
    }

    mutable std::mutex mutex_;  // guards script_, requests_, held_ and released_
    Script script_;
    std::vector<std::string> requests_;
    std::vector<std::pair<Socket, Reply>> held_;
    std::vector<std::pair<Socket, Reply>> released_;  // for the server's thread to send
    int port_ = 0;
    Socket listener_ = kNone;
    std::vector<Socket> open_;  // the server's thread's alone
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vex::test

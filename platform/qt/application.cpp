#include "platform/application.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/qt/screen_text.h"
#include "window/main_window.h"

namespace vex::platform {
namespace {

// The write end of the signal pipe. A signal handler can reach nothing else; it is
// set once while the notifier exists and is the only state the handler touches.
volatile std::sig_atomic_t signalPipeWrite = -1;

extern "C" void onTerminateSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (signalPipeWrite >= 0) [[maybe_unused]]
        auto n = ::write(signalPipeWrite, &byte, 1);
    errno = saved;
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Whether Qt has a platform plugin whose file begins so, in the folders it
// looks in. Qt itself ends the process (abort) when no plugin it tries loads.
bool platformPlugin(const QString& prefix) {
    QStringList folders;
    if (isSet("QT_QPA_PLATFORM_PLUGIN_PATH"))
        folders << QString::fromLocal8Bit(std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH"));
    if (isSet("QT_PLUGIN_PATH"))
        for (const QString& f : QString::fromLocal8Bit(std::getenv("QT_PLUGIN_PATH"))
                                    .split(QLatin1Char(':'), Qt::SkipEmptyParts))
            folders << f + QStringLiteral("/platforms");
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    // Beside the program too, as Qt looks there (a bundle of its own).
    folders << QFileInfo(QStringLiteral("/proc/self/exe"))
                       .symLinkTarget()
                       .section(QLatin1Char('/'), 0, -2) +
                   QStringLiteral("/platforms");
    for (const QString& folder : folders)
        if (!QDir(folder).entryList({prefix + QStringLiteral("*.so")}, QDir::Files).isEmpty())
            return true;
    return false;
}

bool x11Reachable() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

// The compositor's socket answers: WAYLAND_DISPLAY names it, absolute or in
// the runtime directory (the toolkit's own rule).
bool waylandReachable() {
    const std::string name = std::getenv("WAYLAND_DISPLAY");
    std::string path = name;
    if (name.front() != '/') {
        if (!isSet("XDG_RUNTIME_DIR")) return false;
        path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Qt ends the process itself (exit or _exit) right after it said that its
// connection to the desktop broke; its message handler is all that runs
// before. The handler can reach nothing else: set while an Application lives.
struct AbruptEnd {
    std::function<void()>* routine = nullptr;
    QtMessageHandler previous = nullptr;
};
AbruptEnd abruptEnd;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (abruptEnd.previous)
        abruptEnd.previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
    const bool connectionBroke = message.startsWith(QLatin1String("The Wayland connection")) ||
                                 message.startsWith(QLatin1String("The X11 connection broke"));
    if (type != QtWarningMsg || !connectionBroke) return;
    // Qt's threads may each see the break and end the process: whichever comes
    // second waits here until the routine is over.
    static std::once_flag once;
    std::call_once(once, [] {
        if (abruptEnd.routine && *abruptEnd.routine) (*abruptEnd.routine)();
    });
}

}  // namespace

void notifyDesktop(std::string_view gbk) {
    // QtDBus needs an application object for its connection; no window is shown.
    std::unique_ptr<QCoreApplication> app;
    int argc = 1;
    char name[] = "vexmora";
    char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.vexmora.vexmora"));
    notify << QStringLiteral("Vexmora") << 0u << QStringLiteral("org.vexmora.vexmora")
           << QStringLiteral("Vexmora") << toScreen(gbk).trimmed() << QStringList() << hints << -1;
    (void)bus.call(notify, QDBus::Block, 5000);
}

// A desktop with X11 (XWayland on a Wayland desktop too) gets an X11 client:
// Wayland lets no program keep its window on top or take a key system-wide,
// and X11 clients may do both. Wayland alone gets a Wayland client. Qt's own
// choice ends the process with an abort where its plugin is missing or the
// display cannot be reached; the choice made here says why instead.
DisplayProblem prepareDisplay() {
    if (isSet("QT_QPA_PLATFORM")) return DisplayProblem::None;  // the user's choice
    if (isSet("DISPLAY") && platformPlugin(QStringLiteral("libqxcb")) && x11Reachable()) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        return DisplayProblem::None;
    }
    if (isSet("WAYLAND_DISPLAY") && waylandReachable()) {
        if (!platformPlugin(QStringLiteral("libqwayland"))) return DisplayProblem::NoWaylandPlugin;
        ::setenv("QT_QPA_PLATFORM", "wayland", 1);
        return DisplayProblem::None;
    }
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) return DisplayProblem::NoDisplay;
    return DisplayProblem::Unreachable;
}

class Application::Impl {
public:
    Impl(int& argc, char** argv) : app(argc, argv) {
        abruptEnd.routine = &abruptEndRoutine;
        abruptEnd.previous = qInstallMessageHandler(onQtMessage);
    }
    ~Impl() {
        qInstallMessageHandler(abruptEnd.previous);
        abruptEnd = {};
        if (pipe[0] >= 0) {
            for (int sig : {SIGTERM, SIGINT, SIGHUP}) std::signal(sig, SIG_DFL);
            signalPipeWrite = -1;
            ::close(pipe[0]);
            ::close(pipe[1]);
        }
    }
    QApplication app;
    std::function<void()> exitRoutine;
    std::function<void()> abruptEndRoutine;
    std::unique_ptr<QSocketNotifier> notifier;
    int pipe[2] = {-1, -1};
};

Application::Application(int& argc, char** argv) : d_(std::make_unique<Impl>(argc, argv)) {
    QApplication::setQuitOnLastWindowClosed(true);
    // Names the user's cache directory for the program (~/.cache/vexmora).
    QCoreApplication::setApplicationName(QStringLiteral("vexmora"));
}

Application::~Application() = default;

void Application::registerExitRoutine(std::function<void()> routine) {
    d_->exitRoutine = std::move(routine);
}

void Application::registerAbruptEndRoutine(std::function<void()> routine) {
    d_->abruptEndRoutine = std::move(routine);
}

void Application::closeOnTerminateSignals(MainWindow& window) {
    if (::pipe2(d_->pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    signalPipeWrite = d_->pipe[1];
    d_->notifier = std::make_unique<QSocketNotifier>(d_->pipe[0], QSocketNotifier::Read);
    QObject::connect(d_->notifier.get(), &QSocketNotifier::activated, [this, &window] {
        char drain[64];
        while (::read(d_->pipe[0], drain, sizeof drain) > 0) {
        }
        window.requestClose();
    });
    struct sigaction action {};
    action.sa_handler = onTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

void Application::runMessageLoop() {
    QApplication::exec();
    if (d_->exitRoutine) {
        auto routine = std::move(d_->exitRoutine);
        routine();
    }
}

}  // namespace vex::platform

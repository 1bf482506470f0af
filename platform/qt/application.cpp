#include "platform/application.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// On a Wayland desktop with XWayland, the program runs as an X11 client unless
// told otherwise: Wayland lets no program keep its window on top or take a key
// system-wide, and X11 clients may do both.
struct PreferX11 {
    PreferX11() {
        const auto set = [](const char* name) {
            const char* value = std::getenv(name);
            return value && *value;
        };
        if (set("WAYLAND_DISPLAY") && set("DISPLAY") && !set("QT_QPA_PLATFORM"))
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
};

}  // namespace

class Application::Impl {
public:
    Impl(int& argc, char** argv) : app(argc, argv) {}
    PreferX11 preferX11;  // before the application reads its platform
    ~Impl() {
        if (pipe[0] >= 0) {
            for (int sig : {SIGTERM, SIGINT, SIGHUP}) std::signal(sig, SIG_DFL);
            signalPipeWrite = -1;
            ::close(pipe[0]);
            ::close(pipe[1]);
        }
    }
    QApplication app;
    std::function<void()> exitRoutine;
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

bool displayAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (platform && *platform) || (display && *display) || (wayland && *wayland);
}

}  // namespace vex::platform

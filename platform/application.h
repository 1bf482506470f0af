#pragma once

// The process around the window: the toolkit, the event loop, terminate signals
// and the exit routine, as this system's backend gives them.

#include <functional>
#include <memory>
#include <string_view>

namespace vex::platform {

class MainWindow;
class WindowToolkit;

// This system's toolkit for the window (platform/qt or platform/win32).
[[nodiscard]] std::unique_ptr<WindowToolkit> makeWindowToolkit(MainWindow& window);

class Application {
public:
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The routine runs once, when the event loop has ended.
    void registerExitRoutine(std::function<void()> routine);
    // The routine runs once if the process must end at once, without its event
    // loop's end: the toolkit ends it when its connection to the desktop broke
    // (the compositor or the X server died).
    void registerAbruptEndRoutine(std::function<void()> routine);

    // SIGTERM, SIGINT and SIGHUP close the window the way its close button does.
    void closeOnTerminateSignals(MainWindow& window);

    // Dispatches events until the main window has closed, then runs the exit routine.
    void runMessageLoop();

private:
    class Impl;
    std::unique_ptr<Impl> d_;
};

// Why no window can be shown, if so.
enum class DisplayProblem {
    None,
    NoDisplay,        // no display named at all
    NoWaylandPlugin,  // a Wayland desktop only, and the toolkit has no Wayland support installed
    Unreachable       // the display named cannot be reached
};

// Shows the text (GBK) among the desktop's notifications where its session bus
// has them: for what must be said when no window can be shown.
void notifyDesktop(std::string_view gbk);

// Chooses the desktop the window goes to (where the user chose none) before the
// Application is made, and says why none can be used, if so.
[[nodiscard]] DisplayProblem prepareDisplay();

}  // namespace vex::platform

#pragma once

// The process around the window: the toolkit, the event loop, terminate signals
// and the exit routine, as this system's backend gives them.

#include <functional>
#include <memory>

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

    // SIGTERM, SIGINT and SIGHUP close the window the way its close button does.
    void closeOnTerminateSignals(MainWindow& window);

    // Dispatches events until the main window has closed, then runs the exit routine.
    void runMessageLoop();

private:
    class Impl;
    std::unique_ptr<Impl> d_;
};

// False when no display is there to show a window on.
[[nodiscard]] bool displayAvailable();

}  // namespace vex::platform

#include "platform/application.h"

#include "platform/win32/native_window.h"

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <commctrl.h>

#include <atomic>

#include "platform/win32/window_messages.h"
#include "window/main_window.h"

namespace vex::platform {
namespace {

// The window a console's Ctrl+C or Ctrl+Break closes. The system calls the
// handler on a thread of its own with no context, so this is the one value it
// can reach; it is set while the handler is installed.
std::atomic<HWND> consoleCloses{nullptr};

BOOL WINAPI onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // On the window's thread, the close every other way of asking goes through:
    // an open dialog is cancelled first.
    if (const HWND window = consoleCloses.load()) PostMessageW(window, kRequestClose, 0, 0);
    return TRUE;  // handled: the process lives on until the window has closed
}

}  // namespace

class Application::Impl {
public:
    std::function<void()> exitRoutine;
    bool consoleHandler = false;
};

Application::Application(int&, char**) : d_(std::make_unique<Impl>()) {
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
}

Application::~Application() {
    if (d_->consoleHandler) {
        SetConsoleCtrlHandler(onConsoleControl, FALSE);
        consoleCloses = nullptr;
    }
}

void Application::registerExitRoutine(std::function<void()> routine) {
    d_->exitRoutine = std::move(routine);
}

void Application::registerAbruptEndRoutine(std::function<void()>) {
    // Windows ends no program for its desktop's sake: every end goes through
    // the message loop (WM_ENDSESSION included).
}

void Application::closeOnTerminateSignals(MainWindow& window) {
    consoleCloses = nativeWindow(window);
    d_->consoleHandler = SetConsoleCtrlHandler(onConsoleControl, TRUE) != FALSE;
}

void Application::runMessageLoop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (d_->exitRoutine) {
        auto routine = std::move(d_->exitRoutine);
        routine();
    }
}

void notifyDesktop(std::string_view) {
    // Never needed: a Windows desktop always shows the program's message box.
}

DisplayProblem prepareDisplay() {
    return DisplayProblem::None;  // a Windows desktop always has one
}

}  // namespace vex::platform

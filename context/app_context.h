#pragma once

// Everything a handler reaches: the state record, the window and the services.
// One context per run (and per test), owned by whoever starts the program.

#include <utility>

#include "context/app_state.h"
#include "platform/application.h"
#include "platform/services.h"
#include "window/main_window.h"
#include "window/window_toolkit.h"

namespace vex {

struct AppContext {
    explicit AppContext(platform::Services s = {})
        : window(platform::makeWindowToolkit), services(std::move(s)) {}
    // The same with the window on another toolkit (a test's own).
    AppContext(platform::Services s, const platform::MainWindow::ToolkitFactory& toolkit)
        : window(toolkit), services(std::move(s)) {}

    AppState state;
    platform::MainWindow window;
    platform::Services services;
};

}  // namespace vex

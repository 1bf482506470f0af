#pragma once

// Everything a handler reaches: the state record, the window and the services.
// One context per run (and per test), owned by whoever starts the program.

#include <memory>
#include <utility>

#include "context/app_state.h"
#include "platform/application.h"
#include "platform/services.h"
#include "read/text_reader.h"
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
    // Reads the question off the screen; made at start, its engine on a thread
    // of its own.
    std::unique_ptr<read::TextReader> reader;
};

}  // namespace vex

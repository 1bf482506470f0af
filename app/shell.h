#pragma once

// Start-up, routing and the end of the program.

#include "platform/services.h"
#include "window/bank_source.h"
#include "window/main_window.h"

namespace vex {

struct AppContext;
struct AppState;

// The window's created event: the first load, then the hotkey.
void startUp(AppContext& ctx);

// The routing table: every event of the window to its handler.
[[nodiscard]] platform::WindowHandlers routingTable(AppContext& ctx);

// Close handler: closes the bank file and deletes it. Failures stay silent.
void discardBank(AppContext& ctx);

// Exit routine: releases the texts of the state record.
void releaseState(AppState& state);

// The services of a run: the bank file where bankDirectory puts it.
[[nodiscard]] platform::Services servicesFor();

// Runs the program: window, load, event loop. Gives the process exit code.
int run(int argc, char** argv);

}  // namespace vex

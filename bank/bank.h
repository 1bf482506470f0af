#pragma once

// Loading the bank and searching it: the handlers of the window's created event,
// of 下载题库 and of a change of 编辑框1.

namespace vex {
struct AppContext;
}

namespace vex::bank {

// Downloads the bank page, saves it beside the program, opens and counts it, and
// reports the count and the elapsed time. A failed download or save keeps the
// bank in use and says so in the status bar.
void loadBank(AppContext& ctx);

// Runs the whole load again.
void reloadBank(AppContext& ctx);

// An empty keyword clears both lists; one that reaches the minimum length searches.
void onKeywordChanged(AppContext& ctx);

// Lists every question line holding the keyword beside the line after it, selects
// the first row and shows its answer.
void searchBank(AppContext& ctx);

}  // namespace vex::bank

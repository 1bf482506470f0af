#pragma once

// Loading the bank and searching it: the handlers of the window's created event,
// of 下载题库 and of a change of 编辑框1.

#include <filesystem>

#include "window/bank_source.h"

namespace vex {
struct AppContext;
}

namespace vex::bank {

// Downloads the bank page, saves it beside the program, opens and counts it, and
// reports the count and the elapsed time. A failed download or save keeps the
// bank in use and says so in the status bar.
void loadBank(AppContext& ctx);

// Runs the whole load again, from the same source.
void reloadBank(AppContext& ctx);

// 打开题库文件…: the bank file the player chooses in the system's dialog is the
// source from now on, as --bank FILE makes it, and is loaded at once. Cancelled,
// nothing changes.
void openBankFile(AppContext& ctx);

// A file dropped on the window: the same without the dialog.
void takeBankFile(AppContext& ctx, const std::filesystem::path& file);

// A source a later start of the program named: the source from now on,
// loaded at once, as 打开题库文件… does with a file.
void takeBankSource(AppContext& ctx, const platform::BankSource& source);

// An empty keyword clears both lists; one that reaches the minimum length searches.
void onKeywordChanged(AppContext& ctx);

// 拼音搜索: flips its mark, the one place the switch is kept, and searches the
// keyword in the edit box again when it reaches the minimum length.
void togglePinyinSearch(AppContext& ctx);

// 相似题目: flips its mark and searches the keyword again, as 拼音搜索 does.
void toggleSimilarQuestions(AppContext& ctx);

// Lists every question line holding the keyword beside the line after it, selects
// the first row and shows its answer. When none holds it and 相似题目 is
// checked, the questions most like the keyword are listed instead (search/similar.h).
void searchBank(AppContext& ctx);

}  // namespace vex::bank

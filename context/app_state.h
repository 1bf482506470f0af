#pragma once

// The program-wide state record every handler reads and writes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "context/context_texts.h"
#include "platform/services.h"
#include "text/line_file.h"
#include "text/text.h"
#include "window/hotkey.h"
#include "window/window_core.h"

namespace vex::bank {
class PinyinIndex;
}

namespace vex {

struct AppState {
    std::int64_t startTicks = 0;       // monotonic milliseconds at the start of the last load
    std::int32_t minKeywordBytes = 0;  // least keyword byte length that searches
    std::filesystem::path bankPath;    // the bank file beside the program
    platform::LineFile bankFile;       // the bank in use; not open until a load succeeded
    std::int64_t questionCount = 0;    // question lines the last successful load counted
    platform::Text keyword;            // the keyword of the last search
    // Where every load takes the bank from: the portal's page, or what --bank,
    // 打开题库文件… or a file dropped on the window named last.
    platform::BankSource bankSource;
    std::shared_ptr<const bank::PinyinIndex> pinyinIndex;  // of bankFile's bytes, made at load
    // The lists hold the questions most like the keyword, none holding it.
    bool listingSimilar = false;
    // The combination of each use (platform::HotkeyUse); none when turned off.
    std::array<std::optional<platform::Hotkey>, platform::kHotkeyUses> hotkeys = {
        platform::kDefaultHotkey, platform::kDefaultReadHotkey};
    // Where the game shows its question, in screen pixels; none until marked.
    std::optional<platform::Rect> readRegion;
};

// What the status bar writes before an answer: "答案：", or "相似题答案："
// while the lists hold similar questions.
[[nodiscard]] inline std::string_view answerPrefix(const AppState& state) {
    return state.listingSimilar ? context::texts::kSimilarAnswerPrefix
                                : context::texts::kAnswerPrefix;
}

}  // namespace vex

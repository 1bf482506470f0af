#pragma once

// The program-wide state record every handler reads and writes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "context/context_texts.h"
#include "platform/services.h"
#include "read/engine.h"
#include "read/question_watch.h"
#include "search/answer_search.h"
#include "text/answer_choice.h"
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
    // How far the answers listed may be stated as fact.
    bank::AnswerTrust answerTrust = bank::AnswerTrust::Fact;
    // The question last read off the screen: while the keyword is its reading,
    // the keyword is searched as a reading, and an answer that stands among its
    // choices is shown with the choice.
    struct QuestionRead {
        platform::Text keyword;
        std::vector<platform::AnswerChoice> choices;
        bool surely = true;  // every character read with a high probability
    };
    std::optional<QuestionRead> questionRead;
    // The combination of each use (platform::HotkeyUse); none when turned off.
    std::array<std::optional<platform::Hotkey>, platform::kHotkeyUses> hotkeys = {
        platform::kDefaultHotkey, platform::kDefaultReadHotkey};
    // Where the game shows its question, in screen pixels; none until marked.
    std::optional<platform::Rect> readRegion;
    // 自动识题: when a look at the region is read, and what the looks found.
    struct Watch {
        read::QuestionWatch looks;
        // The question the last reading gave (the watch's or 识题's), GBK: read
        // again, it is not searched again.
        platform::Text lastQuestion;
        // A new question read while the player typed: searched once they stop.
        std::optional<std::vector<read::LineReading>> held;
        int interval = 0;            // the looks' interval now, in milliseconds
        bool captureFailed = false;  // said once, until a capture works again
        std::int64_t looked = 0;     // pictures of the region looked at,
        std::int64_t readings = 0;   // and readings started: for the tests' and benchmarks' count
    };
    Watch watch;
    // What the status bar said after the last 识题 or 自动识题, for 答案浮窗.
    std::optional<platform::Text> readAnswer;
};

// The lists hold no rows a search found: nothing similar, nothing doubted.
inline void forgetListing(AppState& state) {
    state.listingSimilar = false;
    state.answerTrust = bank::AnswerTrust::Fact;
}

// What the status bar writes before an answer: "答案：", "相似题答案：" while
// the lists hold similar questions (or questions found for a doubtful reading),
// "相似题答案（另有相近题目，请核对）：" while equally good ones answer otherwise.
[[nodiscard]] inline std::string_view answerPrefix(const AppState& state) {
    switch (state.answerTrust) {
        case bank::AnswerTrust::Fact:
            break;
        case bank::AnswerTrust::Similar:
            return context::texts::kSimilarAnswerPrefix;
        case bank::AnswerTrust::Unsure:
            return context::texts::kUnsureAnswerPrefix;
    }
    return context::texts::kAnswerPrefix;
}

// The status bar's text for an answer row: after its prefix, and, when the
// keyword is a question read off the screen and the answer stands among its
// choices, followed by the choice: "答案：答：昆仑山（选B）".
[[nodiscard]] inline platform::Text answerStatus(const AppState& state, std::string_view answer) {
    platform::Text status = platform::concatTexts(answerPrefix(state), answer);
    if (state.questionRead && !answer.empty())
        if (const auto choice = bank::choiceOfAnswer(answer, state.questionRead->choices))
            status = platform::concatTexts(status, context::texts::kChoicePrefix,
                                           state.questionRead->choices[*choice].label,
                                           context::texts::kChoiceSuffix);
    return status;
}

}  // namespace vex

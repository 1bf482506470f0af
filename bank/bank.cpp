#include "bank/bank.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "bank/bank_file.h"
#include "bank/bank_texts.h"
#include "bank/encoding_reason.h"
#include "context/app_context.h"
#include "context/context_texts.h"
#include "search/answer_search.h"
#include "search/line_format.h"
#include "search/pinyin_index.h"
#include "search/scanner.h"
#include "text/bank_encoding.h"
#include "text/lines.h"
#include "text/utf8_conversion.h"

namespace vex::bank {
namespace {

using platform::concatTexts;
using platform::HttpResult;
using platform::List;
using platform::MenuItem;
using platform::numberToText;
using platform::Text;

Text failureReason(const HttpResult& result) {
    switch (result.failure) {
        case HttpResult::Failure::Refused:
            return Text(texts::kReasonRefused);
        case HttpResult::Failure::HostNotFound:
            return Text(texts::kReasonHostNotFound);
        case HttpResult::Failure::Timeout:
            return Text(texts::kReasonTimeout);
        case HttpResult::Failure::HttpStatus:
            return concatTexts(texts::kReasonHttpStatus, numberToText(result.httpStatus));
        case HttpResult::Failure::TooManyRedirects:
            return Text(texts::kReasonRedirects);
        case HttpResult::Failure::Interrupted:
        case HttpResult::Failure::Cancelled:  // the window closes: seen only for a moment
            return Text(texts::kReasonInterrupted);
        case HttpResult::Failure::NoFile:
            return Text(texts::kReasonNoFile);
        case HttpResult::Failure::None:
        case HttpResult::Failure::Other:
            break;
    }
    return Text(texts::kReasonNetwork);
}

// The bank's page from where the bank comes from now.
// A size as the status bar shows it: whole KB below a MB, MB with one decimal.
Text sizeText(std::int64_t bytes) {
    constexpr std::int64_t kKb = 1024, kMb = 1024 * 1024;
    if (bytes < kMb) return std::to_string(bytes / kKb) + " KB";
    const std::int64_t tenths = bytes * 10 / kMb;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

HttpResult fetchPage(AppContext& ctx) {
    // A long download says how far it got, after the waiting text: the bytes so
    // far and the total when the server said it. At most four times a second,
    // each painted at once: a fast one would otherwise spend its time painting.
    // The pace is the real clock's: the services' clock measures the load's own
    // time, which the load then reports.
    const Text waiting = ctx.window.statusText();
    std::chrono::steady_clock::time_point shown{};
    const platform::HttpProgress progress = [&](std::int64_t received, std::int64_t total) {
        const auto now = std::chrono::steady_clock::now();
        if (now - shown < std::chrono::milliseconds(250)) return;
        shown = now;
        Text text = platform::concatTexts(waiting, texts::kReceivedPrefix, sizeText(received));
        if (total > 0) text = platform::concatTexts(text, " / ", sizeText(total));
        ctx.window.setStatusText(text);
    };
    if (ctx.state.bankSource.kind == platform::BankSource::Kind::Portal)
        return ctx.services.httpGet(std::string(bankPageUrl), ctx.window.closeToken(), progress);
    return ctx.services.fetchBank(ctx.state.bankSource, ctx.window.closeToken(), progress);
}

// True when a line of the page begins with the question marker, looked for in
// the page's own encoding before anything is written: the marker's ASCII is the
// same bytes in GBK and UTF-8, and one unit a character in UTF-16. A bank's
// first question comes near its start; a page without one (a maintenance
// notice, a picture chosen by mistake) is read to its end.
bool holdsQuestion(std::string_view page, const platform::EncodingChoice& encoding) {
    const bool bigEndian = encoding.encoding == platform::BankEncoding::Utf16Be;
    const std::size_t width =
        bigEndian || encoding.encoding == platform::BankEncoding::Utf16Le ? 2 : 1;
    page.remove_prefix(std::min(encoding.byteOrderMark, page.size()));
    const std::size_t units = page.size() / width;
    const auto unit = [&](std::size_t i) -> char16_t {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(page[at]); };
        if (width == 1) return byte(i);
        return static_cast<char16_t>(bigEndian ? byte(2 * i) << 8 | byte(2 * i + 1)
                                               : byte(2 * i + 1) << 8 | byte(2 * i));
    };
    bool lineStart = true;
    for (std::size_t i = 0; i + 1 < units; ++i) {
        const char16_t c = unit(i);
        if (lineStart && c == kQuestionMarker[0] && unit(i + 1) == kQuestionMarker[1]) return true;
        lineStart = c < 0x80 && platform::isLineBreak(static_cast<char>(c));
    }
    return false;
}

// The pinyin index of the bank in use, made again whenever the bank was replaced.
const PinyinIndex& pinyinIndex(AppState& state) {
    if (!state.pinyinIndex || !state.pinyinIndex->covers(state.bankFile.sharedBytes()))
        state.pinyinIndex = std::make_shared<const PinyinIndex>(state.bankFile.sharedBytes());
    return *state.pinyinIndex;
}

void searchEditContent(AppContext& ctx, Text content);

// After a load: the keyword in the edit box searched in the new bank. A keyword
// too short to search lists nothing, rather than the old bank's rows; an empty
// box lists nothing already (or 作者 or 疑难解答, which stay).
void searchAgainAfterLoad(AppContext& ctx) {
    Text content = ctx.window.editContent();
    if (platform::compareText(content, "") == 0) return;
    if (platform::byteLength(platform::textToBytes(content)) < ctx.state.minKeywordBytes) {
        ctx.window.listClear(List::题目);
        ctx.window.listClear(List::答案);
        return;
    }
    searchEditContent(ctx, std::move(content));
}

// The load stopped: the bank in use, if any, stays exactly as it was.
void reportLoadFailure(AppContext& ctx, std::string_view reason) {
    const AppState& state = ctx.state;
    if (state.bankFile.isOpen())
        ctx.window.setStatusText(concatTexts(texts::kLoadFailed, reason, texts::kKeepingBank,
                                             numberToText(state.questionCount)));
    else
        ctx.window.setStatusText(concatTexts(texts::kLoadFailed, reason));
}

// The bank in use, set aside while its file is replaced. Windows keeps the name
// of a file taken while a handle on it is open (NTFS frees it with the last
// handle): replacing it (MoveFileExW with MOVEFILE_REPLACE_EXISTING) fails with
// error 5 even when the reader allowed FILE_SHARE_DELETE, so the reader closes
// first. Linux would let the reader keep the old file, so only Windows shows a
// wrong order.
class BankInUse {
public:
    // `path`: the file of the bank in use, from before the load named the new one.
    BankInUse(AppState& state, std::filesystem::path path)
        : state_(state), path_(std::move(path)), bytes_(state.bankFile.sharedBytes()) {
        state.bankFile.closeFile();
    }
    // The replace failed: the bank in use is open again, with the bytes it held
    // (its file may be in another encoding than the program's form).
    void restore() {
        if (path_.empty()) return;
        state_.bankPath = path_;
        state_.bankFile = platform::LineFile(path_, std::move(bytes_));
    }

    // The replace succeeded: the old bytes go now, before the new bank is taken.
    void release() { bytes_.reset(); }

private:
    AppState& state_;
    std::filesystem::path path_;  // empty when no bank was in use
    platform::SharedBytes bytes_;
};

// What the load starts with: the clock, the window shown, the minimum keyword
// length and where the bank file goes. Gives the file of the bank in use, if any.
std::filesystem::path beginLoad(AppContext& ctx) {
    AppState& state = ctx.state;
    std::filesystem::path inUse = state.bankFile.isOpen() ? state.bankPath : "";
    state.startTicks = ctx.services.tickCount();
    ctx.window.setWindowVisible(true);
    state.minKeywordBytes = 2;
    state.bankPath = ctx.services.programDirectory() / bankFileName;
    ctx.window.setStatusText(state.bankSource.kind == platform::BankSource::Kind::File
                                 ? texts::kReading
                                 : texts::kDownloading);
    return inUse;
}

// The page's pinyin index, made over the page in the program's form: a GBK page
// as it is, a UTF-8 one converted on a thread of its own while the index is made
// of the lines already converted, any other converted first into memory of its
// own. The page itself stays as it came (it is being written).
std::shared_ptr<const PinyinIndex> indexPage(const platform::SharedBytes& page,
                                             const platform::EncodingChoice& encoding) {
    switch (encoding.encoding) {
        case platform::BankEncoding::Gb18030:
            return std::make_shared<const PinyinIndex>(page);
        case platform::BankEncoding::Utf8: {
            platform::Utf8Conversion converted(page->view(), encoding.byteOrderMark);
            return std::make_shared<const PinyinIndex>(converted);
        }
        case platform::BankEncoding::Utf16Le:
        case platform::BankEncoding::Utf16Be:
            break;
    }
    return std::make_shared<const PinyinIndex>(std::make_shared<const platform::HeldBytes>(
        platform::copyInProgramForm(page->view(), encoding)));
}

// Writes the page as the bank file while its index is made: the write only reads
// the page, and spends most of its time waiting for the disk (the new file is
// flushed before it replaces the old one). Nothing when the write failed, and
// then nothing of the new bank is used.
std::shared_ptr<const PinyinIndex> saveAndIndex(AppContext& ctx, std::string page,
                                                const platform::EncodingChoice& encoding) {
    const auto bytes = std::make_shared<const platform::HeldBytes>(std::move(page));
    std::future<bool> written =
        std::async(std::launch::async, [&ctx, path = ctx.state.bankPath, bytes] {
            return ctx.services.writeFile(path, bytes->view());
        });
    std::shared_ptr<const PinyinIndex> index = indexPage(bytes, encoding);
    if (!written.get()) return nullptr;
    return index;
}

// The new bank in use: its file open over the page in the program's form (the
// file keeps the page as it came; nothing is read back), counted, and room for a
// search that lists every question taken now, while the player waits anyway.
bool takeBank(AppContext& ctx, std::shared_ptr<const PinyinIndex> index) {
    AppState& state = ctx.state;
    ctx.window.setStatusText(texts::kOpening);
    platform::LineFile file(state.bankPath, index->bytes());
    if (!file.isOpen()) return false;
    state.bankFile = std::move(file);
    state.pinyinIndex = std::move(index);
    const PinyinIndex& indexed = pinyinIndex(state);
    state.questionCount = indexed.covers(state.bankFile.sharedBytes())
                              ? static_cast<std::int64_t>(indexed.lines().size())
                              : countQuestionLines(state.bankFile.bytes());
    for (const List list : {List::题目, List::答案})
        ctx.window.listPrepareRows(list, static_cast<std::size_t>(state.questionCount));
    return true;
}

}  // namespace

void loadBank(AppContext& ctx) {
    std::filesystem::path inUsePath = beginLoad(ctx);
    HttpResult page = fetchPage(ctx);
    if (!page.ok()) return reportLoadFailure(ctx, failureReason(page));
    // Decided before anything is written: a page that cannot be read leaves the
    // bank in use and its file alone.
    const platform::EncodingChoice encoding = platform::chooseEncoding(page.body, page.contentType);
    if (!encoding.ok()) return reportLoadFailure(ctx, encodingFailureReason(encoding));
    // A page of the portal's without its questions (down for maintenance) is
    // no bank: taking it would leave the player nothing to find.
    if (!holdsQuestion(page.body, encoding))
        return reportLoadFailure(ctx, texts::kReasonNoQuestions);

    BankInUse inUse(ctx.state, std::move(inUsePath));
    std::shared_ptr<const PinyinIndex> index = saveAndIndex(ctx, std::move(page.body), encoding);
    if (!index) {
        inUse.restore();  // a failed replace leaves the file as it was
        return reportLoadFailure(ctx, texts::kReasonWrite);
    }
    inUse.release();
    if (!takeBank(ctx, std::move(index))) return reportLoadFailure(ctx, texts::kReasonOpen);

    const std::int64_t elapsed = ctx.services.tickCount() - ctx.state.startTicks;
    const Text loaded =
        concatTexts(texts::kLoadedPrefix, numberToText(ctx.state.questionCount),
                    texts::kElapsedLabel, numberToText(elapsed), texts::kMilliseconds);
    // No row of the bank just replaced stays listed (Enter would copy an answer
    // from it): the keyword is searched again in the new one. What the load says
    // is what the player asked for, so it stays in the status bar.
    searchAgainAfterLoad(ctx);
    ctx.window.setStatusText(loaded);
}

void reloadBank(AppContext& ctx) {
    loadBank(ctx);
}

void openBankFile(AppContext& ctx) {
    if (const auto file = ctx.window.chooseBankFile()) takeBankFile(ctx, *file);
}

void takeBankFile(AppContext& ctx, const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(file, error);
    ctx.state.bankSource = {platform::BankSource::Kind::File, {}, error ? file : absolute};
    loadBank(ctx);
}

void takeBankSource(AppContext& ctx, const platform::BankSource& source) {
    if (source.kind == platform::BankSource::Kind::File) return takeBankFile(ctx, source.file);
    ctx.state.bankSource = source;
    loadBank(ctx);
}

namespace {

// The edit box holds a keyword that reaches the minimum length: it becomes the
// keyword and is searched.
void searchEditContent(AppContext& ctx, Text content) {
    if (platform::byteLength(platform::textToBytes(content)) < ctx.state.minKeywordBytes) return;
    ctx.state.keyword = std::move(content);
    searchBank(ctx);
}

// Flips a search switch; the keyword is searched again under the new rule. An
// empty box lists nothing to search again; whatever the lists show stays.
void toggleAndSearchAgain(AppContext& ctx, MenuItem item) {
    ctx.window.setMenuChecked(item, !ctx.window.menuChecked(item));
    Text content = ctx.window.editContent();
    if (platform::compareText(content, "") != 0) searchEditContent(ctx, std::move(content));
}

}  // namespace

void onKeywordChanged(AppContext& ctx) {
    Text content = ctx.window.editContent();
    if (platform::compareText(content, "") == 0) {
        forgetListing(ctx.state);
        ctx.window.listClear(List::题目);
        ctx.window.listClear(List::答案);
        return;
    }
    searchEditContent(ctx, std::move(content));
}

void togglePinyinSearch(AppContext& ctx) {
    toggleAndSearchAgain(ctx, MenuItem::拼音搜索);
}

void toggleSimilarQuestions(AppContext& ctx) {
    toggleAndSearchAgain(ctx, MenuItem::相似题目);
}

void searchBank(AppContext& ctx) {
    AppState& state = ctx.state;
    forgetListing(state);
    ctx.window.listClear(List::答案);
    ctx.window.listClear(List::题目);
    if (!state.bankFile.isOpen()) {
        // No bank was ever loaded: saying "not found" would be a lie.
        ctx.window.setStatusText(texts::kNoBank);
        return;
    }
    // The keyword is a question read off the screen until it is another.
    if (state.questionRead &&
        platform::compareText(state.questionRead->keyword, state.keyword) != 0)
        state.questionRead.reset();

    platform::Rows questions = ctx.window.listTakeRows(List::题目);
    platform::Rows answers = ctx.window.listTakeRows(List::答案);
    // No search lists more rows than the bank holds questions: room for that up
    // front, so even the first search after a load never moves its rows.
    const auto maxRows = static_cast<std::size_t>(state.questionCount);
    questions.reserve(0, maxRows);
    answers.reserve(0, maxRows);
    AnswerSearch search;
    search.keyword = state.keyword;
    search.pinyin = ctx.window.menuChecked(MenuItem::拼音搜索);
    search.similar = ctx.window.menuChecked(MenuItem::相似题目);
    if (state.questionRead) {
        search.read = true;
        search.choices = state.questionRead->choices;
        search.readSurely = state.questionRead->surely;
    }
    AnswerFound found = searchAnswers(state.bankFile.sharedBytes(), &pinyinIndex(state), search,
                                      questions, answers);
    state.listingSimilar = found.similar;
    state.answerTrust = found.trust;
    ctx.window.setListMarker(List::题目, std::move(found.marker));
    ctx.window.listAppendRows(List::题目, std::move(questions));
    ctx.window.listAppendRows(List::答案, std::move(answers));

    ctx.window.setListSelection(List::题目, 0);
    ctx.window.setListSelection(List::答案, 0);
    const Text first = ctx.window.listItemText(List::答案, ctx.window.listSelection(List::答案));
    if (platform::compareText(first, "") == 0)
        ctx.window.setStatusText(texts::kNotFound);
    else
        ctx.window.setStatusText(answerStatus(state, first));
}

}  // namespace vex::bank

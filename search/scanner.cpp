#include "search/scanner.h"

#include <algorithm>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include "search/byte_search.h"
#include "search/line_format.h"
#include "search/pinyin_index.h"
#include "text/lines.h"
#include "text/text.h"

namespace vex::bank {
namespace {

using platform::Rows;

// Lists matching lines of the bank with their answers.
class Lister {
public:
    Lister(const platform::SharedBytes& bank, Rows& questions, Rows& answers)
        : bank_(bank->view()), questions_(questions), answers_(answers) {
        questions_.referTo(bank);
        answers_.referTo(bank);
    }

    std::string_view bank() const { return bank_; }

    std::size_t breakAt(std::size_t from) const { return lineBreakAt(bank_, from); }
    std::size_t afterBreak(std::size_t at) const { return platform::afterLineBreak(bank_, at); }

    // Lists the question line [start, end) and the line after it; gives where the
    // line after the answer begins.
    std::size_t list(std::size_t start, std::size_t end) {
        questions_.appendLine(start);
        const std::size_t next = afterBreak(end);
        if (next >= bank_.size()) {
            answers_.append({});
            return bank_.size();
        }
        answers_.appendLine(next);
        return afterBreak(breakAt(next));
    }

private:
    std::string_view bank_;
    Rows& questions_;
    Rows& answers_;
};

// Seeks needle with a vectorised search over the whole bank and looks only at the
// lines around a hit: a question line is listed when accept(line, hit) says so.
template <typename Accept>
void scanForBytes(Lister& lister, std::string_view needle, Accept accept) {
    const std::string_view bank = lister.bank();
    std::size_t pos = 0;  // always where a line begins
    while (pos < bank.size()) {
        const std::size_t found = findBytes(bank.substr(pos), needle);
        if (found == std::string_view::npos) return;
        const std::size_t hit = pos + found;
        std::size_t lineStart = hit;
        while (lineStart > pos && !platform::isLineBreak(bank[lineStart - 1])) --lineStart;
        const std::size_t lineEnd = lister.breakAt(hit + needle.size());
        const std::string_view line = bank.substr(lineStart, lineEnd - lineStart);
        if (isQuestionLine(line) && accept(line, hit - lineStart))
            pos = lister.list(lineStart, lineEnd);
        else
            pos = lister.afterBreak(lineEnd);
    }
}

// needle occurs in line at a character boundary: most often at `hit` itself,
// which one walk from the line's start settles.
bool foundAtBoundary(std::string_view line, std::size_t hit, std::string_view needle) {
    std::size_t at = 0;
    while (at < hit) at += platform::gbkCharWidth(line, at);
    return at == hit || platform::findText(line, needle) >= 0;
}

}  // namespace

void scanBank(const platform::SharedBytes& bank, const PinyinIndex* index, const Query& query,
              Rows& questions, Rows& answers) {
    if (!bank) return;
    Lister lister(bank, questions, answers);
    const Matcher matcher(query);
    const auto& terms = matcher.terms();

    // Every question line holds what its marker begins with; a term that can only
    // match literally and holds a line break or a character GBK lacks holds none.
    std::vector<std::size_t> needed;
    for (std::size_t t = 0; t < terms.size(); ++t) {
        const std::string_view bytes = terms[t].bytes;
        if (kQuestionMarker.starts_with(bytes)) continue;
        if (terms[t].letters.empty() &&
            (std::any_of(bytes.begin(), bytes.end(), platform::isLineBreak) ||
             bytes.find(platform::kUnmappable) != std::string_view::npos))
            return;
        needed.push_back(t);
    }
    const auto othersMatch = [&](std::size_t driver, std::string_view line) {
        return std::all_of(needed.begin(), needed.end(), [&](std::size_t t) {
            return t == driver || matcher.termMatches(t, line);
        });
    };
    if (needed.empty()) {
        scanForBytes(lister, kQuestionMarker, [](std::string_view, std::size_t) { return true; });
        return;
    }

    // The longest term sought first: bytes if any term can only match literally,
    // else letters.
    std::size_t literal = terms.size(), letters = terms.size();
    for (const std::size_t t : needed) {
        std::size_t& best = terms[t].letters.empty() ? literal : letters;
        if (best == terms.size() || terms[t].bytes.size() > terms[best].bytes.size()) best = t;
    }
    if (literal != terms.size()) {
        const std::string_view needle = terms[literal].bytes;
        scanForBytes(lister, needle, [&](std::string_view line, std::size_t hit) {
            return foundAtBoundary(line, hit, needle) && othersMatch(literal, line);
        });
        return;
    }
    if (index && index->covers(bank) && terms[letters].letters.size() <= PinyinIndex::kMaxLetters) {
        const auto lines = index->lines();
        const bool others = needed.size() > 1;
        // Whether question line i is listed, read-only: it runs on either thread.
        const auto accepted = [&](std::size_t i) {
            if (!others) return true;
            const std::size_t start = lines[i];
            const std::size_t end = lister.breakAt(start);
            return othersMatch(letters, lister.bank().substr(start, end - start));
        };
        const auto listLine = [&](std::size_t i) {
            // Listed without reading the bank: the rows find their ends when shown.
            const std::size_t start = lines[i];
            questions.appendLine(start);
            if (index->hasLineAfter(i))
                answers.appendLineAfter(start);
            else
                answers.append({});
        };
        const auto next = [&](std::size_t i) {
            return index->followsQuestion(i + 1) ? i + 2 : i + 1;  // the answer was one
        };
        // A large bank is scanned in two parts at once where the processor has two
        // cores: the scan of the transcript is bound by the processor, not by
        // memory, so the second core halves a keystroke's wait. The later part's
        // lines are gathered and listed after the first part's, in order.
        static const bool twoCores = std::thread::hardware_concurrency() >= 2;
        const std::vector<PinyinIndex::Part> parts = index->parts(twoCores ? 2 : 1);
        std::vector<std::uint32_t> later;
        std::future<void> laterScanned;
        if (parts.size() == 2) {
            const auto gather = [&](std::size_t i) {
                if (!accepted(i)) return i + 1;
                later.push_back(static_cast<std::uint32_t>(i));
                return next(i);
            };
            const auto scanLater = [&, gather] {
                index->findTerm(matcher, letters, gather, parts[1]);
            };
            try {
                laterScanned = std::async(std::launch::async, scanLater);
            } catch (const std::system_error&) {
                scanLater();  // no thread to be had: one after the other
            }
        }
        index->findTerm(
            matcher, letters,
            [&](std::size_t i) {
                if (!accepted(i)) return i + 1;
                listLine(i);
                return next(i);
            },
            parts[0]);
        if (laterScanned.valid()) laterScanned.get();
        for (const std::uint32_t i : later) listLine(i);
        return;
    }
    // Letters without an index: every question line is read.
    const std::string_view all = lister.bank();
    for (std::size_t pos = 0; pos < all.size();) {
        const std::size_t end = lister.breakAt(pos);
        const std::string_view line = all.substr(pos, end - pos);
        if (isQuestionLine(line) && othersMatch(terms.size(), line))
            pos = lister.list(pos, end);
        else
            pos = lister.afterBreak(end);
    }
}

std::int64_t countQuestionLines(std::string_view bank) {
    std::int64_t count = 0;
    for (std::size_t pos = 0; pos < bank.size();) {
        if (isQuestionLine(bank.substr(pos, kQuestionMarker.size()))) ++count;
        pos = platform::afterLineBreak(bank, lineBreakAt(bank, pos));
    }
    return count;
}

void scanLineByLine(platform::LineFile& file, const Query& query, Rows& questions, Rows& answers) {
    file.rewindFile();
    while (!file.atEndOfFile()) {
        const platform::Text line = file.readLine();
        if (platform::compareText(platform::leftBytes(line, 2), kQuestionMarker) == 0 &&
            matchesPlainly(query, line)) {
            questions.append(line);
            answers.append(file.readLine());
        }
    }
}

}  // namespace vex::bank

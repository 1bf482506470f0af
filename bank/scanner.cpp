#include "bank/scanner.h"

#include <cstring>
#include <vector>

#include "bank/byte_search.h"
#include "bank/line_format.h"
#include "platform/text.h"

namespace vex::bank {
namespace {

using platform::Rows;

constexpr bool isBreak(char c) {
    return c == '\n' || c == '\r';
}

// One scan's position in the block stream.
class BlockScan {
public:
    BlockScan(std::string_view keyword, Rows& questions, Rows& answers)
        : keyword_(keyword),
          // Every match begins with the marker, so an empty keyword finds its
          // candidates through the marker.
          needle_(keyword.empty() ? kQuestionMarker : keyword),
          questions_(questions),
          answers_(answers) {}

    // Looks at the complete lines of data[0, limit); `end` bytes are valid, and
    // atEnd says the bank ends at limit.
    void process(const char* data, std::size_t limit, std::size_t end, bool atEnd) {
        data_ = data;
        limit_ = limit;
        end_ = end;
        std::size_t pos = 0;
        if (pendingAnswer_) {
            pendingAnswer_ = false;
            pos = takeAnswer(0);
        }
        while (pos < limit_) {
            const std::size_t found = findBytes(view(pos, limit_), needle_);
            if (found == std::string_view::npos) return;
            const std::size_t hit = pos + found;
            std::size_t lineStart = hit;
            while (lineStart > pos && !isBreak(data_[lineStart - 1])) --lineStart;
            const std::size_t lineEnd = breakAt(hit + needle_.size());
            const std::string_view line = view(lineStart, lineEnd);
            const std::size_t next = afterBreak(lineEnd);
            if (isQuestionLine(line) && foundAtBoundary(line, hit - lineStart)) {
                questions_.append(line);
                if (next < limit_) {
                    pos = takeAnswer(next);
                } else {
                    // The answer lies beyond this block, or beyond the end of the bank.
                    if (atEnd)
                        answers_.append({});
                    else
                        pendingAnswer_ = true;
                    return;
                }
            } else {
                pos = next;
            }
        }
    }

    // The bank ended right after a matching question's line break.
    void finish() {
        if (pendingAnswer_) answers_.append({});
        pendingAnswer_ = false;
    }

private:
    // The keyword occurs in line at a character boundary: most often at `hit`
    // itself, which one walk from the line's start settles.
    bool foundAtBoundary(std::string_view line, std::size_t hit) const {
        std::size_t at = 0;
        while (at < hit) at += platform::gbkCharWidth(line, at);
        return at == hit || platform::findText(line, keyword_) >= 0;
    }

    std::string_view view(std::size_t from, std::size_t to) const {
        return std::string_view(data_ + from, to - from);
    }
    std::size_t breakAt(std::size_t from) const {
        if (from >= limit_) return limit_;
        const std::size_t b = findLineBreak(view(from, limit_));
        return b == std::string_view::npos ? limit_ : from + b;
    }
    std::size_t afterBreak(std::size_t at) const {
        if (at >= limit_) return limit_;
        if (data_[at] == '\r' && at + 1 < end_ && data_[at + 1] == '\n') return at + 2;
        return at + 1;
    }
    std::size_t takeAnswer(std::size_t from) {
        const std::size_t stop = breakAt(from);
        answers_.append(view(from, stop));
        return afterBreak(stop);
    }

    std::string_view keyword_;
    std::string_view needle_;
    Rows& questions_;
    Rows& answers_;
    const char* data_ = nullptr;
    std::size_t limit_ = 0;
    std::size_t end_ = 0;
    bool pendingAnswer_ = false;
};

}  // namespace

void scanBlocks(const BlockReader& read, std::string_view keyword, Rows& questions, Rows& answers,
                std::vector<char>& buffer) {
    // No line holds a line break, and nothing in the bank is the unmappable stand-in.
    if (keyword.find_first_of("\r\n") != std::string_view::npos ||
        keyword.find(platform::kUnmappable) != std::string_view::npos)
        return;

    BlockScan scan(keyword, questions, answers);
    if (buffer.size() < 16) buffer.resize(16);
    std::size_t carry = 0;      // bytes of an unfinished line kept at the front
    std::size_t breakFree = 0;  // buffer[0, breakFree) is known to hold no line break
    for (;;) {
        if (carry == buffer.size()) buffer.resize(buffer.size() * 2);  // a line longer than a block
        const std::size_t got = read(buffer.data() + carry, buffer.size() - carry);
        const bool atEnd = got == 0;
        const std::size_t end = carry + got;

        // Complete lines end at the last break; a CR at the very end waits for the
        // next block, where an LF may complete it.
        std::size_t limit = end;
        if (!atEnd) {
            std::size_t i = end;
            if (i > breakFree && buffer[i - 1] == '\r') --i;
            while (i > breakFree && !isBreak(buffer[i - 1])) --i;
            limit = (i > breakFree || (i > 0 && isBreak(buffer[i - 1]))) ? i : 0;
            if (limit == 0) {
                carry = end;
                breakFree = buffer[end - 1] == '\r' ? end - 1 : end;
                continue;
            }
        }
        scan.process(buffer.data(), limit, end, atEnd);
        if (atEnd) break;
        carry = end - limit;
        std::memmove(buffer.data(), buffer.data() + limit, carry);
        breakFree = carry > 0 && buffer[carry - 1] == '\r' ? carry - 1 : carry;
    }
    scan.finish();
}

void scanBlocks(const BlockReader& read, std::string_view keyword, Rows& questions, Rows& answers,
                std::size_t blockSize) {
    std::vector<char> buffer(blockSize);
    scanBlocks(read, keyword, questions, answers, buffer);
}

void scanBank(platform::LineFile& file, std::string_view keyword, Rows& questions, Rows& answers) {
    file.rewindFile();
    scanBlocks([&file](char* dst, std::size_t n) { return file.readBlock(dst, n); }, keyword,
               questions, answers, file.blockBuffer());
}

void scanLineByLine(platform::LineFile& file, std::string_view keyword, Rows& questions,
                    Rows& answers) {
    file.rewindFile();
    while (!file.atEndOfFile()) {
        const platform::Text line = file.readLine();
        if (platform::findText(line, keyword) >= 0 &&
            platform::compareText(platform::leftBytes(line, 2), kQuestionMarker) == 0) {
            questions.append(line);
            answers.append(file.readLine());
        }
    }
}

}  // namespace vex::bank

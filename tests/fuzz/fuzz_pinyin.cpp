// The pinyin matcher against the plainly stated rule, over arbitrary lines and
// letters: the same answer, and marks that lie on whole characters and appear
// exactly when a letters-only term matches by pinyin alone. Input: one byte of
// term length, the term, then the line.

#include <cstdlib>
#include <string>
#include <string_view>

#include "search/query.h"
#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Letters from the bytes, so that most inputs are terms; the plain rule tries
    // every split, so terms stay short.
    const std::size_t length = data[0] % 13;
    ++data;
    --size;
    if (length > size) return 0;
    std::string letters;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = static_cast<char>(data[i] | 0x20);  // an ASCII letter stays itself
        letters += c >= 'a' && c <= 'z' ? c : static_cast<char>('a' + data[i] % 26);
    }
    const std::string_view line(reinterpret_cast<const char*>(data) + length, size - length);
    if (line.size() > 4096) return 0;

    const vex::bank::Matcher matcher({letters, true});
    const bool fast = matcher.pinyinMatches(0, line);
    if (fast != vex::bank::pinyinMatchesPlainly(letters, line)) std::abort();

    // Marks lie on character boundaries; a term the line holds neither literally
    // nor by pinyin marks nothing, and one matching by pinyin marks something.
    std::vector<vex::bank::ByteRange> ranges;
    matcher.markRanges(line, ranges);
    const bool literal = !letters.empty() && vex::platform::findText(line, letters) >= 0;
    if (!literal && fast != !ranges.empty()) std::abort();
    std::size_t boundary = 0;
    for (const auto& [from, to] : ranges) {
        if (from >= to || to > line.size()) std::abort();
        while (boundary < from) boundary += vex::platform::gbkCharWidth(line, boundary);
        if (boundary != from) std::abort();
        while (boundary < to) boundary += vex::platform::gbkCharWidth(line, boundary);
        if (boundary != to) std::abort();
    }
    return 0;
}

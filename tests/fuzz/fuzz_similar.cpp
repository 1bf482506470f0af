// The similar questions, on every scan path this processor can run, whole and
// in parts, with the pinyin index and without, against the rule written plainly,
// over arbitrary banks and keywords; and the marks of every row listed. Input:
// one byte of keyword length, the keyword, then the bank.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "search/pinyin_index.h"
#include "search/similar.h"
#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t keywordLength = data[0] % 64;
    ++data;
    --size;
    if (keywordLength > size) return 0;
    const std::string_view keyword(reinterpret_cast<const char*>(data), keywordLength);
    const std::string_view text(reinterpret_cast<const char*>(data) + keywordLength,
                                size - keywordLength);
    auto bytes = std::make_unique<char[]>(text.size());
    std::memcpy(bytes.get(), text.data(), text.size());
    const auto bank =
        std::make_shared<const vex::platform::HeldBytes>(std::move(bytes), text.size());

    const std::vector<std::size_t> plain = vex::bank::similarPlainly(keyword, bank->view());
    const vex::bank::SimilarQuery query(keyword);
    const vex::bank::PinyinIndex index(bank);
    // Each path whole, the plain one also by the index's lines, and each in three
    // parts (on threads, which cost a fuzz run most of its time, so only once).
    struct Way {
        vex::bank::SimilarPath path;
        std::size_t parts;
        bool withIndex;
    };
    std::vector<Way> ways;
    for (const auto path : vex::bank::similarPaths()) {
        ways.push_back({path, 1, false});
        ways.push_back({path, 3, path == vex::bank::SimilarPath::Plain});
    }
    ways.push_back({vex::bank::SimilarPath::Plain, 1, true});
    for (const Way& way : ways) {
        vex::platform::Rows questions, answers;
        vex::bank::findSimilar(bank, way.withIndex ? &index : nullptr, query, questions, answers,
                               {way.path, way.parts, 1});
        if (questions.size() != plain.size() || answers.size() != plain.size()) std::abort();
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const std::string_view row = questions.at(static_cast<std::ptrdiff_t>(i));
            if (row.data() != bank->view().data() + plain[i]) std::abort();
            // Every row listed scores enough, and its marks lie in it, in order,
            // apart.
            if (query.score(row) < query.threshold()) std::abort();
            std::vector<vex::bank::ByteRange> ranges;
            query.markRanges(row, ranges);
            if (ranges.empty()) std::abort();
            for (std::size_t r = 0; r < ranges.size(); ++r)
                if (ranges[r].first >= ranges[r].second || ranges[r].second > row.size() ||
                    (r > 0 && ranges[r].first <= ranges[r - 1].second))
                    std::abort();
        }
    }
    return 0;
}

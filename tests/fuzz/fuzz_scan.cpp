// The scan, without the pinyin index and with it by every scan path this
// processor can run, whole and in parts, against the line-by-line rule, over
// arbitrary banks and keywords. Input: one byte of keyword length, one of
// switches (bit 0: pinyin search on), the keyword, then the bank.

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "memfile.h"
#include "search/pinyin_index.h"
#include "search/scanner.h"
#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t keywordLength = data[0] % 16;
    const bool pinyin = data[1] & 1;
    data += 2;
    size -= 2;
    if (keywordLength > size) return 0;
    const std::string_view keyword(reinterpret_cast<const char*>(data), keywordLength);
    const std::string_view bank(reinterpret_cast<const char*>(data) + keywordLength,
                                size - keywordLength);
    const vex::bank::Query query{std::string(keyword), pinyin};

    MemFile mem(reinterpret_cast<const std::uint8_t*>(bank.data()), bank.size());
    vex::platform::LineFile file{std::filesystem::path(mem.path())};
    vex::platform::Rows refQuestions, refAnswers;
    vex::bank::scanLineByLine(file, query, refQuestions, refAnswers);

    vex::bank::PinyinIndex index(file.sharedBytes());
    const auto check = [&](const vex::bank::PinyinIndex* with) {
        vex::platform::Rows questions, answers;
        vex::bank::scanBank(file.sharedBytes(), with, query, questions, answers);
        if (questions.size() != refQuestions.size() || answers.size() != refAnswers.size() ||
            questions.size() != answers.size())
            std::abort();
        for (std::size_t i = 0; i < questions.size(); ++i) {
            const auto row = static_cast<std::ptrdiff_t>(i);
            if (questions.at(row) != refQuestions.at(row) || answers.at(row) != refAnswers.at(row))
                std::abort();
        }
    };
    for (const auto path : vex::bank::PinyinIndex::scanPaths()) {
        index.setScanPath(path);
        check(&index);
        index.setMinPartBytes(1);  // in as many parts as the bank allows
        check(&index);
        index.setMinPartBytes(vex::bank::PinyinIndex::kMinPartBytes);
    }
    check(nullptr);
    return 0;
}

// The block scan against the line-by-line rule, over arbitrary banks, keywords
// and block sizes. Input: one byte of keyword length, one of block size, the
// keyword, then the bank.

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "bank/scanner.h"
#include "memfile.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t keywordLength = data[0] % 16;
    const std::size_t blockSize = 16 + data[1] * 4;
    data += 2;
    size -= 2;
    if (keywordLength > size) return 0;
    const std::string_view keyword(reinterpret_cast<const char*>(data), keywordLength);
    const std::string_view bank(reinterpret_cast<const char*>(data) + keywordLength,
                                size - keywordLength);

    std::size_t at = 0;
    vex::platform::Rows questions, answers;
    vex::bank::scanBlocks(
        [&](char* dst, std::size_t n) {
            const std::size_t take = std::min(n, bank.size() - at);
            std::memcpy(dst, bank.data() + at, take);
            at += take;
            return take;
        },
        keyword, questions, answers, blockSize);

    MemFile mem(reinterpret_cast<const std::uint8_t*>(bank.data()), bank.size());
    vex::platform::LineFile file{std::filesystem::path(mem.path())};
    vex::platform::Rows refQuestions, refAnswers;
    if (keyword.find_first_of("\r\n") == std::string_view::npos)
        vex::bank::scanLineByLine(file, keyword, refQuestions, refAnswers);

    if (questions.size() != refQuestions.size() || answers.size() != refAnswers.size() ||
        questions.size() != answers.size())
        std::abort();
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const auto row = static_cast<std::ptrdiff_t>(i);
        if (questions.at(row) != refQuestions.at(row) || answers.at(row) != refAnswers.at(row))
            std::abort();
        if (vex::platform::findText(questions.at(row), keyword) < 0) std::abort();
    }
    return 0;
}

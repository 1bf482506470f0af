#pragma once

// A UTF-8 bank converted to the program's form on a thread of its own, while
// the index is made of the lines already converted (platform/growing_text.h).
// Encodes as the codec does (platform/gbk.h), as utf8ToGbkInPlace converts
// (platform/gbk_bulk.h).

#include <cstddef>
#include <memory>
#include <string_view>

#include "text/growing_text.h"
#include "text/rows.h"

namespace vex::platform {

// Converts utf8 into new memory, leaving it as it is, from `from` to the end, so
// that what is converted can be read while the rest is: the lines converted are
// shown every chunkBytes of UTF-8 or so (at the first line break after). The
// UTF-8 must stay as it is until finish().
class Utf8Conversion final : public GrowingText {
public:
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

    explicit Utf8Conversion(std::string_view utf8, std::size_t from = 0,
                            std::size_t chunkBytes = kChunkBytes);
    ~Utf8Conversion() override;  // waits for the conversion to end
    Utf8Conversion(const Utf8Conversion&) = delete;
    Utf8Conversion& operator=(const Utf8Conversion&) = delete;

    std::string_view linesPast(std::size_t size) override;
    [[nodiscard]] std::size_t expectedSize() const override;
    SharedBytes finish() override;

private:
    std::size_t expected_;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vex::platform

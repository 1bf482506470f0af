#pragma once

// A bank file opened for line reading. Lines end at LF, CRLF or a lone CR; the
// break is not part of the line; a break at the very end of the file adds no
// empty line. Reading is buffered and lines have no length limit.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/text.h"

namespace vex::platform {

class LineFile {
public:
    LineFile() = default;
    // Opens path for reading; a failed open leaves a file that is not open.
    explicit LineFile(const std::filesystem::path& path);
    LineFile(LineFile&& other) noexcept;
    LineFile& operator=(LineFile&& other) noexcept;
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;
    ~LineFile();

    [[nodiscard]] bool isOpen() const { return file_ != nullptr; }

    // True when no line is left; always true for a file that is not open.
    [[nodiscard]] bool atEndOfFile();

    // The next line; the empty text past the last line or when not open.
    [[nodiscard]] Text readLine();

    // The next line read is the first; nothing happens when not open.
    void rewindFile();

    // Raw bytes from the current position, bypassing line splitting; 0 at the end.
    // Callers rewind first, so no buffered line data is skipped.
    [[nodiscard]] std::size_t readBlock(char* dst, std::size_t capacity);

    // The reader's own buffer, lent after rewindFile to a caller that reads raw
    // blocks into it, so a scan per keystroke needs no buffer of its own. Its
    // contents are not kept; the caller may grow it.
    [[nodiscard]] std::vector<char>& blockBuffer() { return buffer_; }

    // The file's size in bytes now; 0 when not open.
    [[nodiscard]] std::uint64_t byteSize() const;

    // Closes the file; nothing happens when not open.
    void closeFile();

private:
    bool fill();  // false when nothing more could be read

    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

}  // namespace vex::platform

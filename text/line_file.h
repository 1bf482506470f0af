#pragma once

// A bank file opened for line reading. Its bytes are read into memory when it
// opens and held there, shared with the rows that show its lines. Lines end at
// LF, CRLF or a lone CR; the break is not part of the line; a break at the very
// end of the file adds no empty line. Lines have no length limit.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "text/rows.h"
#include "text/text.h"

namespace vex::platform {

class LineFile {
public:
    LineFile() = default;
    // Opens path and reads it whole; a failed open or read leaves a file that is
    // not open.
    explicit LineFile(const std::filesystem::path& path);
    // Opens path but holds bytes in place of its contents: the bank in the
    // program's form when the file keeps it in another encoding. A failed open,
    // or null bytes, leaves a file that is not open.
    LineFile(const std::filesystem::path& path, SharedBytes bytes);
    LineFile(LineFile&& other) noexcept;
    LineFile& operator=(LineFile&& other) noexcept;
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;
    ~LineFile();

    [[nodiscard]] bool isOpen() const { return file_ != nullptr; }

    // True when no line is left; always true for a file that is not open.
    [[nodiscard]] bool atEndOfFile() const;

    // The next line; the empty text past the last line or when not open.
    [[nodiscard]] Text readLine();

    // The next line read is the first; nothing happens when not open.
    void rewindFile();

    // The file's bytes as read when it opened (or as given); empty when not open.
    [[nodiscard]] std::string_view bytes() const {
        return held_ ? held_->view() : std::string_view();
    }
    // The same bytes, for rows that refer to them; null when not open.
    [[nodiscard]] const SharedBytes& sharedBytes() const { return held_; }

    // The file's size in bytes as read; 0 when not open.
    [[nodiscard]] std::uint64_t byteSize() const { return bytes().size(); }

    // Closes the file; nothing happens when not open. Rows keep the bytes they
    // refer to.
    void closeFile();

private:
    void open(const std::filesystem::path& path);

    std::FILE* file_ = nullptr;
    SharedBytes held_;
    std::size_t next_ = 0;  // where the next line begins
};

}  // namespace vex::platform

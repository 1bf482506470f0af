/*
 * Reads a bank into memory in one go and then cuts its lines from those bytes, with next_ as the
 * offset where the next line begins. file_ and held_ are set together or not at all, so a failed
 * open or read leaves the object as if default-constructed. Moving hands over the handle, the
 * bytes and the position, and leaves the source closed.
 */
#include "text/line_file.h"

#include <cstring>
#include <memory>
#include <utility>

#include "platform/system/system.h"
#include "text/lines.h"

namespace vex::platform {
namespace {

// The whole of an open file, or null when a read fails. The buffer is not
// zeroed first: the read is its first write.
SharedBytes readWhole(std::FILE* file) {
    std::size_t capacity = 1 << 16;
    if (const std::optional<std::uint64_t> size = openFileSize(file); size && *size > 0)
        capacity = static_cast<std::size_t>(*size) + 1;  // + 1 sees the end at once
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    adviseLargeBuffer(data.get(), capacity);
    std::size_t size = 0;
    for (;;) {
        size += std::fread(data.get() + size, 1, capacity - size, file);
        // A 100-byte file gets 101 bytes of room, so the first read stops one short and ends the
        // loop; a full buffer may mean more to come.
        if (size < capacity) break;
        // The file grew since its size was taken.
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity * 2);
        std::memcpy(bigger.get(), data.get(), size);
        data = std::move(bigger);
        capacity *= 2;
    }
    // A short read means the end or an error, and only ferror tells which.
    if (std::ferror(file)) return nullptr;
    return std::make_shared<const HeldBytes>(std::move(data), size);
}

}  // namespace

LineFile::LineFile(const std::filesystem::path& path) {
    open(path);
    if (!file_) return;
    held_ = readWhole(file_);
    if (!held_) closeFile();
}

LineFile::LineFile(const std::filesystem::path& path, SharedBytes bytes) {
    if (!bytes) return;
    open(path);
    if (file_) held_ = std::move(bytes);
}

void LineFile::open(const std::filesystem::path& path) {
    file_ = openSharedForReading(path);
}

LineFile::LineFile(LineFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      held_(std::move(other.held_)),
      next_(std::exchange(other.next_, 0)) {}

LineFile& LineFile::operator=(LineFile&& other) noexcept {
    // Without this test, self-assignment would close the file and drop its bytes.
    if (this != &other) {
        closeFile();
        file_ = std::exchange(other.file_, nullptr);
        held_ = std::move(other.held_);
        next_ = std::exchange(other.next_, 0);
    }
    return *this;
}

LineFile::~LineFile() {
    closeFile();
}

bool LineFile::atEndOfFile() const {
    return next_ >= bytes().size();
}

Text LineFile::readLine() {
    const std::string_view all = bytes();
    if (next_ >= all.size()) return {};
    const std::string_view rest = all.substr(next_);
    const std::size_t end = lineLength(rest);
    // For "ab\r\ncd" from 0, end is 2 and next_ becomes 4, past both break bytes.
    next_ = afterLineBreak(all, next_ + end);
    return Text(rest.substr(0, end));
}

void LineFile::rewindFile() {
    next_ = 0;
}

void LineFile::closeFile() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    held_.reset();
    next_ = 0;
}

}  // namespace vex::platform

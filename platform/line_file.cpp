/*
 * Reads a bank file whole into memory when it is opened, then hands out its lines from those
 * bytes. open() fills file_, the constructors fill held_, and readLine() moves next_ through the
 * held bytes without touching the disk again. A failed open or read leaves file_ null, the mark of
 * a reader that is not open.
 */
#include "platform/line_file.h"

#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include <cstring>
#include <memory>
#include <utility>

#include "platform/lines.h"
#include "platform/memory.h"

namespace vex::platform {
namespace {

// The whole of an open file, or null when a read fails. The buffer is not
// zeroed first: the read is its first write.
SharedBytes readWhole(std::FILE* file) {
    std::size_t capacity = 1 << 16;
#ifdef _WIN32
    struct _stat64 st;
    const bool sized = _fstat64(_fileno(file), &st) == 0;
#else
    struct stat st;
    const bool sized = fstat(fileno(file), &st) == 0;
#endif
    // For a file of 100 bytes the buffer takes 101: fread gives 100, short of the capacity, and
    // the loop ends. With exactly 100 the full buffer would look like a file that grew and cost a
    // doubling and a second read.
    if (sized && st.st_size > 0)
        capacity = static_cast<std::size_t>(st.st_size) + 1;  // + 1 sees the end at once
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    adviseLargeBuffer(data.get(), capacity);
    std::size_t size = 0;
    for (;;) {
        size += std::fread(data.get() + size, 1, capacity - size, file);
        if (size < capacity) break;
        // The file grew since its size was taken.
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity * 2);
        std::memcpy(bigger.get(), data.get(), size);
        data = std::move(bigger);
        capacity *= 2;
    }
    // fread comes back short at the end and on an error alike; ferror tells the two apart.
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

// Takes bytes already in memory: the file is opened but not read, and null bytes leave the reader
// not open.
LineFile::LineFile(const std::filesystem::path& path, SharedBytes bytes) {
    if (!bytes) return;
    open(path);
    if (file_) held_ = std::move(bytes);
}

void LineFile::open(const std::filesystem::path& path) {
#ifdef _WIN32
    // Shared for deleting and renaming too, as on POSIX.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        // Ownership moves from handle to descriptor to FILE, so a failure closes just the one that
        // holds the file then.
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
        if (fd < 0)
            CloseHandle(handle);
        else if (!(file_ = _fdopen(fd, "rb")))
            _close(fd);
    }
#else
    file_ = std::fopen(path.c_str(),
                       "rbe");  // 'e': close on exec, so launched programs don't inherit it
#endif
}

// other must give up file_, or both destructors would close it.
LineFile::LineFile(LineFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      held_(std::move(other.held_)),
      next_(std::exchange(other.next_, 0)) {}

LineFile& LineFile::operator=(LineFile&& other) noexcept {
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
    // For "ab\r\ncd" end is 2 and next_ goes from 0 to 4, past the whole break.
    next_ = afterLineBreak(all, next_ + end);
    return Text(rest.substr(0, end));
}

void LineFile::rewindFile() {
    next_ = 0;
}

void LineFile::closeFile() {
    // The null test lets the destructor run after an earlier closeFile().
    if (file_) std::fclose(file_);
    file_ = nullptr;
    held_.reset();
    next_ = 0;
}

}  // namespace vex::platform

#include "platform/line_file.h"

#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include <algorithm>
#include <cstring>
#include <utility>

namespace vex::platform {
namespace {
constexpr std::size_t kBufferSize = 1 << 20;
}

LineFile::LineFile(const std::filesystem::path& path) {
#ifdef _WIN32
    // Shared for deleting and renaming too, as on POSIX: a reload replaces the
    // bank file while this one still reads it.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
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
    if (file_) {
        std::setvbuf(file_, nullptr, _IONBF, 0);  // buffered here, in large blocks
        // A small file gets a small buffer; a line longer than the buffer is read in
        // several fills, so the size only sets how many.
        const std::uint64_t size = byteSize();
        buffer_.resize(std::clamp<std::size_t>(
            static_cast<std::size_t>(std::min<std::uint64_t>(size + 1, kBufferSize)), 4096,
            kBufferSize));
    }
}

LineFile::LineFile(LineFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      buffer_(std::move(other.buffer_)),
      head_(std::exchange(other.head_, 0)),
      tail_(std::exchange(other.tail_, 0)) {}

LineFile& LineFile::operator=(LineFile&& other) noexcept {
    if (this != &other) {
        closeFile();
        file_ = std::exchange(other.file_, nullptr);
        buffer_ = std::move(other.buffer_);
        head_ = std::exchange(other.head_, 0);
        tail_ = std::exchange(other.tail_, 0);
    }
    return *this;
}

LineFile::~LineFile() {
    closeFile();
}

bool LineFile::fill() {
    if (!file_) return false;
    if (head_ == tail_) head_ = tail_ = 0;
    if (tail_ == buffer_.size()) {
        if (head_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + head_, tail_ - head_);
            tail_ -= head_;
            head_ = 0;
        } else {
            buffer_.resize(buffer_.size() * 2);
        }
    }
    const std::size_t n = std::fread(buffer_.data() + tail_, 1, buffer_.size() - tail_, file_);
    tail_ += n;
    return n > 0;
}

bool LineFile::atEndOfFile() {
    if (!file_) return true;
    return head_ == tail_ && !fill();
}

Text LineFile::readLine() {
    Text line;
    if (!file_) return line;
    for (;;) {
        if (head_ == tail_ && !fill()) return line;  // last line without a break
        const char* begin = buffer_.data() + head_;
        const std::size_t avail = tail_ - head_;
        const void* lf = std::memchr(begin, '\n', avail);
        const std::size_t upto = lf ? static_cast<const char*>(lf) - begin : avail;
        const void* cr = std::memchr(begin, '\r', upto);
        const std::size_t brk = cr ? static_cast<const char*>(cr) - begin : upto;
        line.append(begin, brk);
        if (brk == avail) {  // no break in the buffer: the line goes on
            head_ = tail_;
            continue;
        }
        head_ += brk + 1;
        if (begin[brk] == '\r') {
            // CRLF is one break; the LF may sit in the next block.
            if (head_ == tail_) fill();
            if (head_ < tail_ && buffer_[head_] == '\n') ++head_;
        }
        return line;
    }
}

void LineFile::rewindFile() {
    if (!file_) return;
    std::clearerr(file_);
    std::fseek(file_, 0, SEEK_SET);
    head_ = tail_ = 0;
}

std::size_t LineFile::readBlock(char* dst, std::size_t capacity) {
    if (!file_ || capacity == 0) return 0;
    std::size_t n = 0;
    if (head_ < tail_) {
        n = std::min(capacity, tail_ - head_);
        std::memcpy(dst, buffer_.data() + head_, n);
        head_ += n;
        if (n == capacity) return n;
    }
    return n + std::fread(dst + n, 1, capacity - n, file_);
}

std::uint64_t LineFile::byteSize() const {
    if (!file_) return 0;
#ifdef _WIN32
    struct _stat64 st;
    if (_fstat64(_fileno(file_), &st) != 0) return 0;
#else
    struct stat st;
    if (fstat(fileno(file_), &st) != 0) return 0;
#endif
    return st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void LineFile::closeFile() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    head_ = tail_ = 0;
}

}  // namespace vex::platform

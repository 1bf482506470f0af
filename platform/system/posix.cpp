// Buffers and files on Linux (POSIX).

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/system/system.h"

namespace vex::platform {

void adviseLargeBuffer([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr std::size_t kLarge = std::size_t{2} << 20;  // one large page
    if (bytes < kLarge) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // a hint only
#endif
}

void reserveLarge(std::string& buffer, std::size_t bytes) {
    // Capped before the capacity test: a stated 5 GiB reserves 1 GiB, or nothing when the buffer
    // already has that.
    bytes = std::min(bytes, kMaxReservedBytes);
    if (bytes <= buffer.capacity()) return;
    buffer.reserve(bytes);
    // Read after the reserve, which may move the buffer; capacity can exceed bytes, and the hint
    // covers it all.
    adviseLargeBuffer(buffer.data(), buffer.capacity());
}

void releaseUnusedTail(void* data, std::size_t used, std::size_t bytes) {
    constexpr std::size_t kWorthIt = std::size_t{1} << 20;
    // The first test keeps the unsigned subtraction from wrapping when used exceeds bytes.
    if (used >= bytes || bytes - used < kWorthIt) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    // Rounds inward, so pages shared with used bytes or with memory past the buffer stay. With
    // 4096-byte pages, at 0x10010, used 100 and bytes 0x200000, begin is 0x11000 and end 0x210000.
    const std::uintptr_t begin = (at + used + page - 1) & ~(page - 1);
    const std::uintptr_t end = (at + bytes) & ~(page - 1);
    if (end <= begin) return;
    // Private anonymous pages: given back now, and zero if ever read again.
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

std::FILE* openSharedForReading(const std::filesystem::path& path) {
    return std::fopen(path.c_str(), "rbe");  // 'e': close on exec
}

std::optional<std::uint64_t> openFileSize(std::FILE* file) {
    struct stat st;
    // Only a regular file's st_size is its length, so a pipe gives nullopt just as a failed fstat
    // does.
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace vex::platform

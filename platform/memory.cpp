#include "platform/memory.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace vex::platform {

void adviseLargeBuffer([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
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
    bytes = std::min(bytes, kMaxReservedBytes);
    if (bytes <= buffer.capacity()) return;
    buffer.reserve(bytes);
    adviseLargeBuffer(buffer.data(), buffer.capacity());
}

void releaseUnusedTail([[maybe_unused]] void* data, [[maybe_unused]] std::size_t used,
                       [[maybe_unused]] std::size_t bytes) {
    constexpr std::size_t kWorthIt = std::size_t{1} << 20;
    if (used >= bytes || bytes - used < kWorthIt) return;
#if defined(__linux__)
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
#elif defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const auto page = static_cast<std::uintptr_t>(info.dwPageSize);
#else
    return;
#endif
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (at + used + page - 1) & ~(page - 1);
    const std::uintptr_t end = (at + bytes) & ~(page - 1);
    if (end <= begin) return;
#if defined(__linux__)
    // Private anonymous pages: given back now, and zero if ever read again.
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
#elif defined(_WIN32)
    // The pages stay committed, but their contents need not be kept: the
    // system takes them back when it wants memory, with no write to the page
    // file. (A large heap block is memory of its own from VirtualAlloc.)
    VirtualAlloc(reinterpret_cast<void*>(begin), end - begin, MEM_RESET, PAGE_READWRITE);
#endif
}

}  // namespace vex::platform

// Buffers and files on Windows.

#include "platform/system/system.h"

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

namespace vex::platform {

// Large pages need a privilege a player's account does not have: nothing to do.
void adviseLargeBuffer(void*, std::size_t) {}

void reserveLarge(std::string& buffer, std::size_t bytes) {
    bytes = std::min(bytes, kMaxReservedBytes);
    if (bytes <= buffer.capacity()) return;
    buffer.reserve(bytes);
}

void releaseUnusedTail(void* data, std::size_t used, std::size_t bytes) {
    constexpr std::size_t kWorthIt = std::size_t{1} << 20;
    if (used >= bytes || bytes - used < kWorthIt) return;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const auto page = static_cast<std::uintptr_t>(info.dwPageSize);
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (at + used + page - 1) & ~(page - 1);
    const std::uintptr_t end = (at + bytes) & ~(page - 1);
    if (end <= begin) return;
    // The pages stay committed, but their contents need not be kept: the system
    // takes them back when it wants memory, with no write to the page file. (A
    // large heap block is memory of its own from VirtualAlloc.)
    VirtualAlloc(reinterpret_cast<void*>(begin), end - begin, MEM_RESET, PAGE_READWRITE);
}

std::FILE* openSharedForReading(const std::filesystem::path& path) {
    // Shared for deleting and renaming too, as on POSIX. A handle is not
    // inherited unless asked for.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (!file) _close(fd);
    return file;
}

std::optional<std::uint64_t> openFileSize(std::FILE* file) {
    struct _stat64 st;
    if (_fstat64(_fileno(file), &st) != 0 || !(st.st_mode & _S_IFREG)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace vex::platform

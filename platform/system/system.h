#pragma once

// What differs per system below everything else: hints about large buffers,
// and opening a file for reading as the bank file is kept open. Standard C++
// here; each system's side is a file beside this one.
// Nothing here changes what a buffer holds in the part that is in use.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace vex::platform {

// The buffer [data, data + bytes) is about to be written from start to end:
// where the system offers it, back it with large pages, so the first fill takes
// one page fault per 2 MiB instead of one per 4 KiB (in a virtual machine each
// fault is dear). Does nothing for small buffers or where there is no such thing.
void adviseLargeBuffer(void* data, std::size_t bytes);

// Room for `bytes` bytes in buffer, taken now and advised as above: a page read
// into it whole is not moved at every doubling, each time into fresh memory. A
// size above kMaxReservedBytes (a length a server states, say) is not trusted
// that far: the buffer grows as the bytes come.
inline constexpr std::size_t kMaxReservedBytes = std::size_t{1} << 30;
void reserveLarge(std::string& buffer, std::size_t bytes);

// The bytes [data + used, data + bytes) of a buffer are no longer needed: the
// whole pages among them go back to the system, without moving the buffer (a
// copy into fresh memory would cost a page fault for every page it writes). The
// buffer keeps its address and size; those bytes read as anything afterwards.
// Does nothing for small rests.
void releaseUnusedTail(void* data, std::size_t used, std::size_t bytes);

// Opens path for reading in binary, shared for reading, writing, renaming and
// deleting by others (as POSIX always shares), and not inherited by programs
// the process starts. Null when it cannot.
[[nodiscard]] std::FILE* openSharedForReading(const std::filesystem::path& path);

// The size of an open file, when the system knows it (a pipe has none).
[[nodiscard]] std::optional<std::uint64_t> openFileSize(std::FILE* file);

}  // namespace vex::platform

#pragma once

// Hints to the system about large buffers. Nothing here changes what a buffer
// holds; it only makes its first use cheaper.

#include <cstddef>

namespace vex::platform {

// The buffer [data, data + bytes) is about to be written from start to end:
// where the system offers it, back it with large pages, so the first fill takes
// one page fault per 2 MiB instead of one per 4 KiB (in a virtual machine each
// fault is dear). Does nothing for small buffers or where there is no such thing.
void adviseLargeBuffer(void* data, std::size_t bytes);

}  // namespace vex::platform

#pragma once

// A text written by one thread while another reads it, whole lines at a time:
// a bank converted to the program's form while its index is made of the lines
// already converted.

#include <cstddef>
#include <string_view>

#include "text/rows.h"

namespace vex::platform {

class GrowingText {
public:
    virtual ~GrowingText() = default;

    // Waits until the text holds whole lines past its first `size` bytes, or is
    // complete, and returns it as it is then: up to just after its last line
    // break, or whole once complete. So a text no longer than `size` is the
    // whole text. What it shows stays readable until finish().
    virtual std::string_view linesPast(std::size_t size) = 0;

    // About how many bytes the text will have, for the memory of what is made of it.
    [[nodiscard]] virtual std::size_t expectedSize() const = 0;

    // Waits until the text is complete, and hands it over.
    virtual SharedBytes finish() = 0;
};

}  // namespace vex::platform

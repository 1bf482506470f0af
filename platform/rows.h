#pragma once

// Rows of a result list: every row's bytes in one growing buffer, with the end
// offset of each row. A million rows cost two allocations, not a million.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory.h"

namespace vex::platform {

class Rows {
public:
    void append(std::string_view row) {
        bytes_.append(row);
        ends_.push_back(bytes_.size());
    }
    [[nodiscard]] std::size_t size() const { return ends_.size(); }
    [[nodiscard]] bool empty() const { return ends_.empty(); }
    // The row at index; "" when index names no row.
    [[nodiscard]] std::string_view at(std::ptrdiff_t index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= ends_.size()) return {};
        const std::size_t i = static_cast<std::size_t>(index);
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(bytes_).substr(begin, ends_[i] - begin);
    }
    // Room for `bytes` bytes of rows and `rows` rows, allocated now. A large
    // allocation only maps address space: its pages cost memory once written, so
    // the first big fill writes each byte once instead of moving the whole buffer
    // at every doubling.
    void reserve(std::size_t bytes, std::size_t rows) {
        if (bytes > bytes_.capacity()) {
            bytes_.reserve(bytes);
            adviseLargeBuffer(bytes_.data(), bytes_.capacity());
        }
        if (rows > ends_.capacity()) {
            ends_.reserve(rows);
            adviseLargeBuffer(ends_.data(), ends_.capacity() * sizeof(std::size_t));
        }
    }
    // Empties the rows and keeps the memory for the next fill.
    void clear() {
        bytes_.clear();
        ends_.clear();
    }

private:
    std::string bytes_;
    std::vector<std::size_t> ends_;
};

}  // namespace vex::platform

#pragma once

// Rows of a result list. A row that is a line of the bank held in memory refers
// to the bank's bytes (4 bytes a row, its end found when the row is read); any
// other row is copied into one growing buffer. A million rows cost a few
// allocations, not a million, and no copy of the bank.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/system.h"
#include "text/lines.h"

namespace vex::platform {

// Bytes held in memory, never changed once read: the bank file's contents. Rows
// that refer to them keep them alive.
class HeldBytes {
public:
    HeldBytes(std::unique_ptr<char[]> data, std::size_t size)
        : data_(std::move(data)), size_(size) {}
    // Takes text's bytes, moved, not copied.
    explicit HeldBytes(std::string text) : text_(std::move(text)), size_(text_.size()) {}
    [[nodiscard]] std::string_view view() const {
        return {data_ ? data_.get() : text_.data(), size_};
    }

private:
    std::unique_ptr<char[]> data_;
    std::string text_;  // the bytes when they came as a text
    std::size_t size_;
};
using SharedBytes = std::shared_ptr<const HeldBytes>;

// Allocates large arrays on large-page boundaries and asks for large pages, so
// that filling a million rows in fresh memory takes a few page faults, not a
// thousand (each dear in a virtual machine).
template <typename T>
struct LargeAllocator {
    using value_type = T;
    static constexpr std::size_t kLargePage = std::size_t{2} << 20;

    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargePage) return static_cast<T*>(::operator new(bytes));
        void* p = ::operator new (bytes, std::align_val_t{kLargePage});
        adviseLargeBuffer(p, bytes);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) {
        if (n * sizeof(T) < kLargePage)
            ::operator delete(p);
        else
            ::operator delete (p, std::align_val_t{kLargePage});
    }
    friend bool operator==(const LargeAllocator&, const LargeAllocator&) { return true; }
};

class Rows {
public:
    // Appends a copy of row.
    void append(std::string_view row) {
        copies_.push_back({copied_.size(), row.size()});
        copied_.append(row);
        rows_.push_back(kCopied | static_cast<std::uint32_t>(copies_.size() - 1));
    }
    // From now on appendLine refers to these bytes.
    void referTo(SharedBytes bytes) { shared_ = std::move(bytes); }
    // Appends the line of the shared bytes that begins at offset: the bytes up to
    // the next CR or LF, or to the end. Only its offset is kept; the line is copied
    // when the offset is beyond what a row can refer to. Without shared bytes the
    // row is empty.
    void appendLine(std::size_t offset) {
        if (shared_ && offset < kLineAfter)
            rows_.push_back(static_cast<std::uint32_t>(offset));
        else
            append(shared_ ? lineAt(offset) : std::string_view());
    }
    // Appends the line after the one that begins at offset ("" when there is
    // none), the same way, without reading either line now.
    void appendLineAfter(std::size_t offset) {
        if (shared_ && offset < kLineAfter)
            rows_.push_back(kLineAfter | static_cast<std::uint32_t>(offset));
        else
            append(shared_ ? lineAfter(offset) : std::string_view());
    }
    [[nodiscard]] std::size_t size() const { return rows_.size(); }
    [[nodiscard]] bool empty() const { return rows_.empty(); }
    // The row at index; "" when index names no row.
    [[nodiscard]] std::string_view at(std::ptrdiff_t index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return {};
        const std::uint32_t row = rows_[static_cast<std::size_t>(index)];
        if (row & kCopied) {
            const Copy& c = copies_[row & ~kCopied];
            return std::string_view(copied_).substr(c.begin, c.size);
        }
        return row & kLineAfter ? lineAfter(row & ~kLineAfter) : lineAt(row);
    }
    // Room for `bytes` bytes of copied rows and `rows` rows, allocated now. A large
    // allocation only maps address space: its pages cost memory once written, so
    // the first big fill writes each byte once instead of moving the whole buffer
    // at every doubling.
    void reserve(std::size_t bytes, std::size_t rows) {
        if (bytes > copied_.capacity()) {
            copied_.reserve(bytes);
            adviseLargeBuffer(copied_.data(), copied_.capacity());
        }
        if (rows > rows_.capacity()) rows_.reserve(rows);
    }
    // Room for `rows` rows, its memory written once now: the first fill of that
    // many rows then writes into memory the system has already handed over,
    // rather than waiting for it page by page (fresh pages are cleared first, and
    // in a virtual machine each first touch is dear). The rows held stay.
    void prepare(std::size_t rows) {
        if (rows <= rows_.capacity()) return;
        const std::size_t held = rows_.size();
        rows_.reserve(rows);
        rows_.resize(rows_.capacity());
        rows_.resize(held);
    }
    // Empties the rows and keeps the memory for the next fill; the shared bytes
    // are let go.
    void clear() {
        rows_.clear();
        copies_.clear();
        copied_.clear();
        shared_.reset();
    }

private:
    static constexpr std::uint32_t kCopied = 0x80000000u;
    static constexpr std::uint32_t kLineAfter = 0x40000000u;
    struct Copy {
        std::size_t begin, size;
    };

    std::string_view lineAt(std::size_t offset) const {
        const std::string_view rest = shared_->view().substr(offset);
        return rest.substr(0, lineLength(rest));
    }
    std::string_view lineAfter(std::size_t offset) const {
        const std::string_view all = shared_->view();
        const std::size_t next = afterLineBreak(all, offset + lineAt(offset).size());
        return next < all.size() ? lineAt(next) : std::string_view();
    }

    SharedBytes shared_;
    // An offset in shared_ (with kLineAfter: of the line before the row), or
    // kCopied | index in copies_.
    std::vector<std::uint32_t, LargeAllocator<std::uint32_t>> rows_;
    std::vector<Copy> copies_;
    std::string copied_;
};

}  // namespace vex::platform

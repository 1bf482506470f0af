#include "text/utf8_conversion.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/system/system.h"
#include "text/gbk_encode.h"
#include "text/gbk_from_utf8.h"

namespace vex::platform {

using namespace gbk_detail;

namespace {

// Writes into memory that grows without moving what was written: when it is
// full, the bytes go on in a larger buffer that begins with a copy of them, and
// the earlier buffers stay, so that a reader still reads what it was shown.
// Bytes go straight into the buffer, which has room for 64 more at every step.
class KeptText {
public:
    static constexpr bool kRoomAhead = true;

    explicit KeptText(std::size_t expected) { grow(expected + 64); }

    bool put(Encoded e, const unsigned char* /*next*/) {
        writeEncoded(window(), e);
        size_ += encodedLength(e);
        return true;
    }
    bool putAscii(const unsigned char* p, std::size_t n) {
        if (capacity_ - size_ < n + 64) grow(std::max(capacity_ * 2, size_ + n + 64));
        std::memcpy(data_ + size_, p, n);
        size_ += n;
        return true;
    }
    char* window() {
        if (capacity_ - size_ < 64) grow(capacity_ * 2);
        return data_ + size_;
    }
    std::size_t windowBytes() const { return capacity_ - size_; }
    std::size_t windowPairs() const { return windowBytes() / 4; }
    void advance(char* to) { size_ = static_cast<std::size_t>(to - data_); }

    [[nodiscard]] std::string_view view() const { return {data_, size_}; }

    // The bytes, as held bytes of their own; the earlier buffers are freed.
    SharedBytes take() {
        std::unique_ptr<char[]> last = std::move(buffers_.back());
        buffers_.clear();
        releaseUnusedTail(last.get(), size_, capacity_);
        return std::make_shared<const HeldBytes>(std::move(last), size_);
    }

private:
    void grow(std::size_t capacity) {
        auto next = std::make_unique_for_overwrite<char[]>(capacity);
        adviseLargeBuffer(next.get(), capacity);
        if (size_ > 0) std::memcpy(next.get(), data_, size_);
        data_ = next.get();
        capacity_ = capacity;
        buffers_.push_back(std::move(next));
    }

    std::vector<std::unique_ptr<char[]>> buffers_;
    char* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace

struct Utf8Conversion::State {
    explicit State(std::size_t expected) : out(expected) {}

    // Written by the converting thread only, until it ends.
    KeptText out;

    std::mutex mutex;
    std::condition_variable grown;
    std::string_view shown;  // whole lines, or the whole text once complete
    bool complete = false;
    std::exception_ptr failure;

    std::thread thread;
};

Utf8Conversion::Utf8Conversion(std::string_view utf8, std::size_t from, std::size_t chunkBytes)
    // Room for the whole result: Chinese takes fewer bytes in GB18030 than in
    // UTF-8; anything else grows it as it comes.
    : expected_(utf8.size() - from), state_(std::make_unique<State>(expected_)) {
    state_->thread = std::thread([this, utf8, from, chunkBytes] {
        State& state = *state_;
        const auto show = [&state](std::string_view lines, bool complete) {
            {
                const std::lock_guard lock(state.mutex);
                state.shown = lines;
                state.complete = complete;
            }
            state.grown.notify_all();
        };
        try {
            const auto* p = reinterpret_cast<const unsigned char*>(utf8.data()) + from;
            const auto* const end =
                reinterpret_cast<const unsigned char*>(utf8.data()) + utf8.size();
            do {
                // A chunk ends after a line break, where UTF-8 starts afresh, so the
                // chunks convert as the whole does.
                const unsigned char* cut = end;
                if (static_cast<std::size_t>(end - p) > chunkBytes)
                    if (const void* lineBreak = std::memchr(
                            p + chunkBytes, '\n', static_cast<std::size_t>(end - p) - chunkBytes))
                        cut = static_cast<const unsigned char*>(lineBreak) + 1;
                convertUtf8(p, cut, state.out);
                p = cut;
                show(state.out.view(), p == end);
            } while (p < end);
        } catch (...) {
            {
                const std::lock_guard lock(state.mutex);
                state.failure = std::current_exception();
                state.complete = true;
            }
            state.grown.notify_all();
        }
    });
}

Utf8Conversion::~Utf8Conversion() {
    if (state_->thread.joinable()) state_->thread.join();
}

std::string_view Utf8Conversion::linesPast(std::size_t size) {
    std::unique_lock lock(state_->mutex);
    state_->grown.wait(lock, [&] { return state_->complete || state_->shown.size() > size; });
    return state_->shown;
}

std::size_t Utf8Conversion::expectedSize() const {
    return expected_;
}

SharedBytes Utf8Conversion::finish() {
    if (state_->thread.joinable()) state_->thread.join();
    if (state_->failure) std::rethrow_exception(state_->failure);
    return state_->out.take();
}

}  // namespace vex::platform

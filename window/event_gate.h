#pragma once

// How the window runs its handlers, the same for every toolkit: each runs to its
// end; a close asked for while one runs (a download, a dialog) waits until all
// have returned; and what the program writes into the lists raises no selection
// event.

#include <functional>
#include <stop_token>
#include <utility>

namespace vex::platform {

class EventGate {
public:
    // closeLater asks the toolkit to close the window once the gate is free.
    explicit EventGate(std::function<void()> closeLater) : closeLater_(std::move(closeLater)) {}

    void dispatch(const std::function<void()>& handler) {
        if (!handler) return;
        ++busy_;
        handler();
        --busy_;
        if (busy_ == 0 && pendingClose_) {
            pendingClose_ = false;
            closeLater_();
        }
    }

    // True while a handler runs.
    [[nodiscard]] bool busy() const { return busy_ != 0; }

    // True when the window may close now; otherwise the close waits for the
    // running handler and then comes through closeLater.
    bool closeNowOrLater() {
        if (busy_ == 0) return true;
        pendingClose_ = true;
        closeAsked_.request_stop();  // the running handler stops waiting
        return false;
    }
    // Stopped once a close waits for a running handler.
    [[nodiscard]] std::stop_token closeToken() const { return closeAsked_.get_token(); }

    // Runs a write by program: no selection event reaches the handlers meanwhile.
    template <typename F>
    void programWrite(F&& write) {
        const bool outer = !writingByProgram_;
        writingByProgram_ = true;
        std::forward<F>(write)();
        if (outer) writingByProgram_ = false;
    }
    [[nodiscard]] bool writingByProgram() const { return writingByProgram_; }

private:
    std::function<void()> closeLater_;
    int busy_ = 0;
    bool pendingClose_ = false;
    std::stop_source closeAsked_;
    bool writingByProgram_ = false;
};

}  // namespace vex::platform

#pragma once

// The answer window: the answer of the last reading in large letters beside
// the region the game shows its question in, above every window, never
// activated and transparent to the mouse, so that clicks go to the game under it.

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <string>
#include <string_view>

#include "window/window_core.h"

namespace vex::platform {

class AnswerWindow {
public:
    AnswerWindow() = default;
    ~AnswerWindow();
    AnswerWindow(const AnswerWindow&) = delete;
    AnswerWindow& operator=(const AnswerWindow&) = delete;

    // Shows text (GBK) beside region (screen pixels), as answerWindowPlace says.
    void showBeside(const Rect& region, std::string_view text);
    void hide();
    [[nodiscard]] HWND hwnd() const { return hwnd_; }

private:
    static LRESULT CALLBACK windowProc(HWND, UINT, WPARAM, LPARAM);
    void create();
    void paint();

    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    int fontDpi_ = 0;
    std::wstring text_;
};

}  // namespace vex::platform

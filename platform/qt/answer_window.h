#pragma once

// The answer window: the answer of the last reading in large letters beside
// the region the game shows its question in, above every window, never
// activated and transparent to the mouse, so that clicks go to the game under it.

#include <QLabel>
#include <string_view>

#include "window/window_core.h"

namespace vex::platform {

class AnswerWindow final : public QLabel {
public:
    AnswerWindow();
    // Shows text (GBK) beside region (real pixels), as answerWindowPlace says.
    void showBeside(const Rect& region, std::string_view text);
};

}  // namespace vex::platform

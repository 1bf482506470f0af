#pragma once

// An answer choice shown under a question, as the game draws it: "B.昆仑山".

#include "text/text.h"

namespace vex::platform {

struct AnswerChoice {
    Text label;  // GBK, as the choice is named: "A" to "D" (full-width letters as ASCII), or "①"
    Text text;   // GBK, the choice itself, without its label
};

}  // namespace vex::platform

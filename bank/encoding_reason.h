#pragma once

// Why a bank page could not be read, as the load's status bar says it after
// "题库下载失败：".

#include "bank/encoding_texts.h"
#include "text/bank_encoding.h"
#include "text/text.h"

namespace vex::bank {

// The reason for a page whose encoding chooseEncoding could not settle; empty
// for one it could.
[[nodiscard]] inline platform::Text encodingFailureReason(const platform::EncodingChoice& choice) {
    switch (choice.failure) {
        case platform::EncodingFailure::UnknownLabel:
            return platform::concatTexts(texts::kReasonUnknownEncoding, choice.label);
        case platform::EncodingFailure::OddLength:
            return platform::Text(texts::kReasonIncompleteText);
        case platform::EncodingFailure::None:
            break;
    }
    return {};
}

}  // namespace vex::bank

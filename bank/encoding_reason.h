#pragma once

// Why a bank page could not be read, as the load's status bar says it after
// "题库下载失败：".

#include "bank/encoding_texts.h"
#include "platform/bank_encoding.h"
#include "platform/text.h"

namespace vex::bank {

// The reason for a page readBankText could not read; empty for one it could.
[[nodiscard]] inline platform::Text encodingFailureReason(const platform::BankText& page) {
    switch (page.failure) {
        case platform::BankTextFailure::UnknownLabel:
            return platform::concatTexts(texts::kReasonUnknownEncoding, page.label);
        case platform::BankTextFailure::OddLength:
            return platform::Text(texts::kReasonIncompleteText);
        case platform::BankTextFailure::None:
            break;
    }
    return {};
}

}  // namespace vex::bank

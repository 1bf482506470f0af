#pragma once

// The encoding of a bank page, decided once per load as browsers decide it, and
// the page turned into the program's text form (platform/text.h), which is all
// the search ever sees. A GBK page is already in that form and is kept as it is.

#include <string>
#include <string_view>

#include "platform/text.h"

namespace vex::platform {

// The encodings a bank is read in. Every GBK label reads as GB18030, whose
// decoder reads every GBK byte sequence as GBK does.
enum class BankEncoding { Gb18030, Utf8, Utf16Le, Utf16Be };

// What settled the encoding, in the order they are looked at.
enum class EncodingSource {
    ByteOrderMark,  // EF BB BF, FF FE or FE FF at the start
    ContentType,    // the charset of the http(s) response's Content-Type
    Meta,           // <meta charset> or <meta http-equiv="Content-Type"> in the first 1024 bytes
    Utf8Content,    // none of these: the whole page is UTF-8 with a multi-byte character
    Default,        // none of these, and no such UTF-8: GBK
};

// A page that cannot be read.
enum class BankTextFailure {
    None,
    UnknownLabel,  // a label names an encoding the program does not read
    OddLength,     // UTF-16 of an odd number of bytes: its last character is cut
};

// A page read in its encoding.
struct BankText {
    Text text;  // the page in the program's form, without its byte-order mark; empty on failure
    BankEncoding encoding = BankEncoding::Gb18030;
    EncodingSource source = EncodingSource::Default;
    BankTextFailure failure = BankTextFailure::None;
    // The label that named the encoding, trimmed, as the page or the response
    // wrote it, for the failure reason: printable ASCII only (any other byte
    // shown as '?'), at most kMaxShownLabelBytes bytes. Empty without a label.
    std::string label;

    [[nodiscard]] bool ok() const { return failure == BankTextFailure::None; }
};

inline constexpr std::size_t kMaxShownLabelBytes = 40;

// Decides the encoding of body (the page's bytes) and gives the page in the
// program's form. contentType is the response's Content-Type value for an
// http(s) source, empty for a file. body is used up: the text is body itself,
// moved, not copied; a page in another encoding is converted in its memory (so
// a load writes the bank file before). Labels are matched as the Encoding
// Standard matches them (trimmed, case-insensitive); a UTF-16 label in a meta
// means UTF-8, as in browsers. Invalid sequences of a page declared UTF-8 or
// UTF-16 read as U+FFFD.
[[nodiscard]] BankText readBankText(Text body, std::string_view contentType);

}  // namespace vex::platform

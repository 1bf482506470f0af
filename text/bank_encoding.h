#pragma once

// The encoding of a bank page, decided once per load as browsers decide it, and
// the page turned into the program's text form (platform/text.h), which is all
// the search ever sees. A GBK page is already in that form and is kept as it is.
// A load decides first, so that a page it cannot read leaves the bank in use
// alone, then saves the page and converts it.

#include <string>
#include <string_view>

#include "text/text.h"

namespace vex::platform {

// The encodings a bank is read in. Every GBK label reads as GB18030, whose
// decoder reads every GBK byte sequence as GBK does.
enum class BankEncoding { Gb18030, Utf8, Utf16Le, Utf16Be };

// What settled the encoding, in the order they are looked at.
enum class EncodingSource {
    ByteOrderMark,  // EF BB BF, FF FE or FE FF at the start
    ContentType,    // the charset of the http(s) response's Content-Type
    Utf8Content,    // neither: the whole page is UTF-8 with a multi-byte character, whatever
                    // a meta says
    Meta,           // <meta charset> or <meta http-equiv="Content-Type"> in the first 1024 bytes
    Default,        // none of these, and no such UTF-8: GBK
};

// A page that cannot be read.
enum class EncodingFailure {
    None,
    UnknownLabel,  // a label names an encoding the program does not read
    OddLength,     // UTF-16 of an odd number of bytes: its last character is cut
};

// The encoding of a page, and what settled it.
struct EncodingChoice {
    BankEncoding encoding = BankEncoding::Gb18030;
    EncodingSource source = EncodingSource::Default;
    EncodingFailure failure = EncodingFailure::None;
    std::size_t byteOrderMark = 0;  // its length at the start of the page
    // The label that named the encoding, trimmed, as the page or the response
    // wrote it, for the failure reason: printable ASCII only (any other byte
    // shown as '?'), at most kMaxShownLabelBytes bytes. Empty without a label.
    std::string label;

    [[nodiscard]] bool ok() const { return failure == EncodingFailure::None; }
};

inline constexpr std::size_t kMaxShownLabelBytes = 40;

// Decides the encoding of page (the page's bytes, as the bank file keeps them)
// in the order browsers use, but for one step: a page that is UTF-8 (with more
// than ASCII) is UTF-8 before any meta is believed, since a converted page keeps
// its old meta. contentType is the response's Content-Type value for an http(s)
// source, empty for a file. Labels are matched as the Encoding Standard matches
// them (trimmed, case-insensitive); a UTF-16 label in a meta means UTF-8, as in
// browsers. Looks at the whole page only when neither a byte-order mark, nor the
// Content-Type, nor a meta saying UTF-8 settles it: to see whether it is all UTF-8.
[[nodiscard]] EncodingChoice chooseEncoding(std::string_view page, std::string_view contentType);

// The page in the program's form, in the encoding chosen for it, without its
// byte-order mark; empty for a choice that failed. The page is used up: a GBK
// page is the result itself, moved, not copied, and any other is converted in
// its own memory. Invalid sequences of UTF-8 and UTF-16 read as U+FFFD. (A
// load, which still writes the page, converts a copy of a UTF-16 page, and a
// UTF-8 one with Utf8Conversion while the index is made.)
[[nodiscard]] Text toProgramForm(Text page, const EncodingChoice& choice);

// The same for a page that stays as it is: the result is new memory.
[[nodiscard]] Text copyInProgramForm(std::string_view page, const EncodingChoice& choice);

}  // namespace vex::platform

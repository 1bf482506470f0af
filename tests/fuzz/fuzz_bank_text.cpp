// A bank page's encoding and its conversion over arbitrary pages: the text read
// in place agrees with the page decoded here on its own, UTF-8 and UTF-16 as
// browsers decode them, and encoded character by character; a GBK page is kept
// as it is; every character the conversion writes is whole. Input: one byte that
// picks the Content-Type, then the page.

#include <cstdlib>
#include <string>

#include "text/bank_encoding.h"
#include "text/gbk.h"
#include "text/text.h"

namespace {

using vex::platform::BankEncoding;

// UTF-8 as the Encoding Standard decodes it, one byte at a time.
std::u16string decodeUtf8(std::string_view s) {
    std::u16string out;
    char32_t cp = 0;
    int needed = 0;
    unsigned lower = 0x80, upper = 0xBF;
    const auto emit = [&out](char32_t c) {
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned b = static_cast<unsigned char>(s[i]);
        if (needed == 0) {
            if (b < 0x80) {
                emit(b);
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
                cp = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                lower = b == 0xE0 ? 0xA0 : 0x80;
                upper = b == 0xED ? 0x9F : 0xBF;
                needed = 2;
                cp = b & 0xF;
            } else if (b >= 0xF0 && b <= 0xF4) {
                lower = b == 0xF0 ? 0x90 : 0x80;
                upper = b == 0xF4 ? 0x8F : 0xBF;
                needed = 3;
                cp = b & 0x7;
            } else {
                emit(0xFFFD);
            }
            continue;
        }
        if (b < lower || b > upper) {
            cp = 0;
            needed = 0;
            lower = 0x80;
            upper = 0xBF;
            emit(0xFFFD);
            --i;  // the byte starts afresh
            continue;
        }
        lower = 0x80;
        upper = 0xBF;
        cp = cp << 6 | (b & 0x3F);
        if (--needed == 0) emit(cp);
    }
    if (needed != 0) emit(0xFFFD);
    return out;
}

// UTF-16 units, a surrogate without its partner as U+FFFD.
std::u16string decodeUtf16(std::string_view s, bool bigEndian) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        const bool lead = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        const bool trail = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
        if (lead && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            ++i;
        else if (lead || trail)
            units[i] = 0xFFFD;
    }
    return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const kContentTypes[] = {"",
                                                "text/html",
                                                "text/html; charset=utf-8",
                                                "text/html; charset=gbk",
                                                "text/plain; charset=utf-16le",
                                                "text/plain; charset=utf-16be",
                                                "text/html; charset=big5"};
    const std::string contentType = kContentTypes[data[0] % 7];
    const std::string page(reinterpret_cast<const char*>(data) + 1, size - 1);

    const vex::platform::EncodingChoice choice = vex::platform::chooseEncoding(page, contentType);
    const std::string text = vex::platform::toProgramForm(page, choice);
    if (!choice.ok()) {
        if (!text.empty()) std::abort();
        return 0;
    }
    const std::string_view content = std::string_view(page).substr(choice.byteOrderMark);
    switch (choice.encoding) {
        case BankEncoding::Gb18030:
            if (text != page) std::abort();
            return 0;
        case BankEncoding::Utf8:
            if (text != vex::platform::utf16ToGbk(decodeUtf8(content))) std::abort();
            break;
        case BankEncoding::Utf16Le:
        case BankEncoding::Utf16Be:
            if (content.size() % 2 != 0 ||
                text != vex::platform::utf16ToGbk(
                            decodeUtf16(content, choice.encoding == BankEncoding::Utf16Be)))
                std::abort();
            break;
    }
    // The conversion writes whole characters only: a lead byte always opens one.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t width = vex::platform::gbkCharWidth(text, i);
        if (width == 1 && vex::platform::isGbkLead(static_cast<unsigned char>(text[i])))
            std::abort();
        i += width;
    }
    return 0;
}

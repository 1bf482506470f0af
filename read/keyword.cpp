// The keyword a reading gives (read/text_reader.h).

#include <cstddef>
#include <string>
#include <vector>

#include "read/text_reader.h"
#include "text/gbk_bulk.h"

namespace vex::read {

namespace {

// The code point at text[i] and its length; a byte that begins no character is
// taken alone (the conversion makes it U+FFFD).
char32_t decodeAt(std::string_view text, std::size_t i, std::size_t& length) {
    const auto b = static_cast<unsigned char>(text[i]);
    length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (i + length > text.size()) length = 1;
    if (length == 1) return b;
    char32_t c = b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return c;
}

bool isSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0x3000;
}

bool isHan(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// The punctuation of Chinese text: CJK symbols, full-width forms, quotation
// marks, dashes, the ellipsis, the middle dot.
bool isChinesePunctuation(char32_t c) {
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) || c == 0xB7;
}

// The full-width form of a mark that Chinese text writes full-width, or 0 (not
// brackets: one of a pair may stand beside a Chinese character, the other not).
char32_t fullWidthOf(char32_t c) {
    switch (c) {
        case '?':
        case '!':
        case ',':
        case ':':
        case ';':
            return 0xFF00 + c - 0x20;  // the full-width forms follow ASCII's order
        default:
            return 0;
    }
}

// A full-width form (U+FF01-U+FF5E) in UTF-8.
void appendFullWidth(std::string& out, char32_t c) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
}

// Whether spaces read between a and b are the engine's, not the text's.
bool dropSpacesBetween(char32_t a, char32_t b) {
    return (isHan(a) && isHan(b)) || isChinesePunctuation(a) || isChinesePunctuation(b);
}

}  // namespace

platform::Text keywordFromReading(std::string_view utf8) {
    // The characters other than spaces, each with whether spaces came before it.
    struct Char {
        char32_t code;
        std::string_view bytes;
        bool spaced;
        bool widened = false;  // an ASCII mark taken as its full-width form
    };
    std::vector<Char> chars;
    bool spaced = false;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 1;
        const char32_t c = decodeAt(utf8, i, length);
        if (isSpace(c)) {
            spaced = true;
        } else {
            chars.push_back({c, utf8.substr(i, length), spaced && !chars.empty()});
            spaced = false;
        }
        i += length;
    }
    // A question mark, a comma and the like beside a Chinese character is the
    // engine's reading of the full-width mark the text has.
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const char32_t wide = fullWidthOf(chars[k].code);
        if (wide && ((k > 0 && isHan(chars[k - 1].code)) ||
                     (k + 1 < chars.size() && isHan(chars[k + 1].code))))
            chars[k] = {wide, chars[k].bytes, chars[k].spaced, true};
    }
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t k = 0; k < chars.size(); ++k) {
        if (chars[k].spaced && !dropSpacesBetween(chars[k - 1].code, chars[k].code)) out += ' ';
        if (chars[k].widened)
            appendFullWidth(out, chars[k].code);
        else
            out.append(chars[k].bytes);
    }
    platform::utf8ToGbkInPlace(out);
    return out;
}

}  // namespace vex::read

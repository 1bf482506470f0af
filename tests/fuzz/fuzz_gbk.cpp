// The GBK codec both ways over arbitrary input: decoding never fails, encoding
// what was decoded gives text that decodes the same, and an unmappable stand-in
// is never found by the boundary-aware find.

#include <cstdlib>
#include <string>

#include "text/gbk.h"
#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string decoded = vex::platform::gbkToUtf16(bytes);
    if (decoded.size() > size) std::abort();
    const std::string encoded = vex::platform::utf16ToGbk(decoded);
    if (vex::platform::gbkToUtf16(encoded) != decoded) std::abort();

    // The same bytes taken as UTF-16, as the edit box would hand them over.
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    const std::string keyword = vex::platform::utf16ToGbk(units);
    if (keyword.find(vex::platform::kUnmappable) != std::string::npos &&
        vex::platform::findText(bytes, keyword) >= 0)
        std::abort();

    // A find lands on a character boundary and on the sought bytes.
    const std::size_t split = size ? data[0] % (size + 1) : 0;
    const std::string_view text = bytes.substr(split), sought = bytes.substr(0, split % 8);
    const std::int64_t found = vex::platform::findText(text, sought);
    if (found >= 0) {
        if (text.substr(static_cast<std::size_t>(found), sought.size()) != sought) std::abort();
        std::size_t at = 0;
        while (at < static_cast<std::size_t>(found)) at += vex::platform::gbkCharWidth(text, at);
        if (at != static_cast<std::size_t>(found)) std::abort();
    }
    return 0;
}

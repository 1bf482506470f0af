// Prints every two-byte GBK character as the program's own codec decodes it, one
// a line: the pair and the code point in hex ("B0A1 554A"). Pairs the codec
// cannot decode are left out. tools/gen_pinyin_table.py reads this.
#include <cstdio>
#include <string>

#include "text/gbk.h"
#include "text/text.h"

int main() {
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (!vex::platform::isGbkTrail(static_cast<unsigned char>(trail))) continue;
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string u = vex::platform::gbkToUtf16(pair);
            char32_t cp = 0;
            if (u.size() == 1 && u[0] != 0xFFFD)
                cp = u[0];
            else if (u.size() == 2 && u[0] >= 0xD800 && u[0] <= 0xDBFF && u[1] >= 0xDC00)
                cp = 0x10000 + ((u[0] - 0xD800) << 10) + (u[1] - 0xDC00);
            if (cp != 0) std::printf("%02X%02X %04X\n", lead, trail, static_cast<unsigned>(cp));
        }
    }
    return 0;
}

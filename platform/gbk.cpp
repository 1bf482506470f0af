#include "platform/gbk.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vex::platform {
namespace {

constexpr int kTrailCount = 190;  // 0x40..0xFE without 0x7F
constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kEuro = 0x20AC;

constexpr std::uint16_t kTable[126 * kTrailCount] = {
#include "platform/gbk_table.inc"
};

constexpr int trailIndex(unsigned char t) {
    return t < 0x7F ? t - 0x40 : t - 0x41;
}

// Code unit -> GBK pair (lead << 8 | trail), 0 when unmapped. Built once from the
// decode table, so it is its exact inverse; where two pairs give one code unit the
// first wins (U+3000 is A1A1, not A3A0).
const std::array<std::uint16_t, 0x10000>& encodeTable() {
    static const std::unique_ptr<std::array<std::uint16_t, 0x10000>> table = [] {
        auto t = std::make_unique<std::array<std::uint16_t, 0x10000>>();
        t->fill(0);
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                const std::uint16_t u = kTable[(lead - 0x81) * kTrailCount +
                                               trailIndex(static_cast<unsigned char>(trail))];
                if (u != 0 && (*t)[u] == 0) (*t)[u] = static_cast<std::uint16_t>(lead << 8 | trail);
            }
        }
        return t;
    }();
    return *table;
}

}  // namespace

std::u16string gbkToUtf16(std::string_view gbk) {
    std::u16string out;
    out.reserve(gbk.size());
    for (std::size_t i = 0; i < gbk.size();) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
        } else if (b == 0x80) {
            out.push_back(kEuro);
            ++i;
        } else if (isGbkLead(b) && i + 1 < gbk.size() &&
                   isGbkTrail(static_cast<unsigned char>(gbk[i + 1]))) {
            const std::uint16_t u = kTable[(b - 0x81) * kTrailCount +
                                           trailIndex(static_cast<unsigned char>(gbk[i + 1]))];
            out.push_back(u != 0 ? static_cast<char16_t>(u) : kReplacement);
            i += 2;
        } else {
            out.push_back(kReplacement);
            ++i;
        }
    }
    return out;
}

Text utf16ToGbk(std::u16string_view utf16) {
    const auto& table = encodeTable();
    Text out;
    out.reserve(utf16.size() * 2);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u == kEuro) {
            out.push_back('\x80');
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // A surrogate pair is one code point outside the BMP, which GBK lacks.
            if (u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
                utf16[i + 1] <= 0xDFFF)
                ++i;
            out.push_back(kUnmappable);
        } else if (const std::uint16_t pair = table[u]; pair != 0) {
            out.push_back(static_cast<char>(pair >> 8));
            out.push_back(static_cast<char>(pair & 0xFF));
        } else {
            out.push_back(kUnmappable);
        }
    }
    return out;
}

}  // namespace vex::platform

#include "text/text.h"

#include <charconv>
#include <cstring>

namespace vex::platform {

Text leftBytes(std::string_view text, std::int64_t n) {
    if (n <= 0) return {};
    return Text(text.substr(0, static_cast<std::size_t>(n)));
}

std::int64_t findText(std::string_view text, std::string_view sought) {
    if (sought.empty()) return 0;
    if (sought.find(kUnmappable) != std::string_view::npos) return -1;
    // Raw byte hits are checked against the character boundaries of text, walked
    // forward once from the start; the walk never goes back, so the whole find
    // stays linear however many misaligned hits there are.
    std::size_t boundary = 0;
    std::size_t from = 0;
    while (from + sought.size() <= text.size()) {
        const std::size_t hit = text.find(sought, from);
        if (hit == std::string_view::npos) return -1;
        while (boundary < hit) boundary += gbkCharWidth(text, boundary);
        if (boundary == hit) return static_cast<std::int64_t>(hit);
        from = boundary;  // hit was inside the character that ends at `boundary`
    }
    return -1;
}

std::vector<std::size_t> findAllText(std::string_view text, std::string_view sought) {
    std::vector<std::size_t> found;
    if (sought.empty() || sought.find(kUnmappable) != std::string_view::npos) return found;
    std::size_t boundary = 0;  // walked forward only, as in findText
    std::size_t from = 0;
    while (from + sought.size() <= text.size()) {
        const std::size_t hit = text.find(sought, from);
        if (hit == std::string_view::npos) break;
        while (boundary < hit) boundary += gbkCharWidth(text, boundary);
        if (boundary == hit) {
            found.push_back(hit);
            from = hit + 1;
        } else {
            from = boundary;
        }
    }
    return found;
}

Text numberToText(std::int64_t number) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, number);
    return Text(buf, res.ptr);
}

int compareText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace vex::platform

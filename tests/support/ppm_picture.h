#pragma once

// A binary PPM (P6, 8 bits, no comments: as Qt writes it) as a screen capture
// gives a picture: the line pictures of tests/data/ocr/lines/, read without Qt
// (the engine's tests also run under Wine) by the tests and the bench.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "read/picture.h"

namespace vex::test {

// Empty when the file is no such picture.
inline read::Picture loadPpm(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    read::Picture p;
    if (!in || magic != "P6" || max != 255 || width <= 0 || height <= 0) return p;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    if (!in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size())))
        return p;
    p.width = width;
    p.height = height;
    p.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = 0xFF000000u | std::uint32_t{rgb[3 * i]} << 16 |
                      std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    return p;
}

}  // namespace vex::test

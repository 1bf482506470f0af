#pragma once

// What every test program shares, the doctest and the QtTest ones: texts
// written as UTF-16 literals turned into GBK, files read and written whole,
// temporary directories, and the fixture banks in tests/data/.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "text/gbk.h"

namespace vex::test {

// GBK bytes of a text written in the source as UTF-16.
inline std::string gbk(std::u16string_view text) {
    return platform::utf16ToGbk(text);
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of a fixture bank; a missing one ends the test program, as no test
// could mean an empty bank by it.
inline std::string fixture(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(VEX_TEST_DATA) / name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        std::fprintf(stderr, "missing fixture %s\n", name.c_str());
        std::abort();
    }
    return readFile(path);
}

// A directory of the test's own, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        std::mt19937_64 random(static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count()));
        for (;;) {
            path_ = std::filesystem::temp_directory_path() /
                    ("vex-test-" + std::to_string(random() % 1000000000));
            std::error_code ec;
            if (std::filesystem::create_directory(path_, ec)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace vex::test

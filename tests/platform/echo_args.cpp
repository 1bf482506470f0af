// A stand-in browser for the launch test: writes the arguments it was given,
// one per line in UTF-8, to the file named by VEX_ECHO_FILE. The file is written
// beside it and renamed into place when whole, so that once it exists the test
// may read it.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* path = std::getenv("VEX_ECHO_FILE");
    if (!path) return 2;
    const std::string part = std::string(path) + ".part";
    std::FILE* out = std::fopen(part.c_str(), "wb");
    if (!out) return 3;
    for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
    if (std::fclose(out) != 0) return 4;
    return std::rename(part.c_str(), path) == 0 ? 0 : 5;
}

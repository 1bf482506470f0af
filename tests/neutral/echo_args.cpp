// A stand-in browser for the launch test: writes the arguments it was given,
// one per line in UTF-8, to the file named by VEX_ECHO_FILE.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* path = std::getenv("VEX_ECHO_FILE");
    if (!path) return 2;
    std::FILE* out = std::fopen(path, "wb");
    if (!out) return 3;
    for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    return 0;
}

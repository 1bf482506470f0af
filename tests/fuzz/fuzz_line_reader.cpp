// The line reader over arbitrary bytes: lines hold no break, the lines and their
// breaks give back the file, and a rewind reads the same lines again.

#include <cstdlib>
#include <string>
#include <vector>

#include "memfile.h"
#include "search/line_format.h"
#include "text/line_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemFile mem(data, size);
    vex::platform::LineFile file{std::filesystem::path(mem.path())};
    if (!file.isOpen()) std::abort();
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> lines;
    std::size_t at = 0;  // where the next line must begin in the input
    while (!file.atEndOfFile()) {
        std::string line = file.readLine();
        if (line.find_first_of("\r\n") != std::string::npos) std::abort();
        if (input.compare(at, line.size(), line) != 0) std::abort();
        at += line.size();
        if (at < size) {  // the break after the line: LF, CR or CRLF
            if (input[at] == '\r' && at + 1 < size && input[at + 1] == '\n')
                at += 2;
            else if (input[at] == '\r' || input[at] == '\n')
                ++at;
            else
                std::abort();
        }
        (void)vex::bank::isQuestionLine(line);
        lines.push_back(std::move(line));
    }
    if (at != size) std::abort();
    if (!file.readLine().empty()) std::abort();

    file.rewindFile();
    for (const std::string& line : lines)
        if (file.atEndOfFile() || file.readLine() != line) std::abort();
    if (!file.atEndOfFile()) std::abort();
    return 0;
}

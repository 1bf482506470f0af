#pragma once

// Reading a line of Chinese text in a picture of the screen (read/picture.h),
// with an engine made on a thread of its own as soon as the reader is.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "read/picture.h"
#include "text/text.h"

namespace vex::read {

class TextReader {
public:
    // Starts making the engine from the model in dataDirectory at once, on a
    // thread of its own: nothing here waits for it.
    explicit TextReader(std::filesystem::path dataDirectory);
    ~TextReader();  // waits for the engine's making to end
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    enum class State {
        Starting,    // the engine is being made
        Ready,       // it reads
        Unavailable  // no readable model in the directory
    };
    [[nodiscard]] State state() const;

    // The text the engine reads in picture (UTF-8), waiting for the engine while
    // it is Starting. Nothing when it is unavailable or reads nothing.
    [[nodiscard]] std::optional<std::string> read(const Picture& picture);

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

// The keyword a reading gives, in GBK: its lines joined; a ?, !, comma, colon
// or semicolon beside a Chinese character taken as its full-width form (the
// engine reads "？" as "?"); the spaces between two Chinese characters and
// around Chinese punctuation dropped (the engine puts them there, the bank has
// none); other runs of spaces one ASCII space; trimmed.
[[nodiscard]] platform::Text keywordFromReading(std::string_view utf8);

}  // namespace vex::read

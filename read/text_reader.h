#pragma once

// Reading the lines of Chinese text in a picture of the screen, with an engine
// made on a thread of its own as soon as the reader is.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "read/engine.h"
#include "read/picture.h"

namespace vex::read {

class TextReader {
public:
    // Starts making the engine from the model in dataDirectory at once, on a
    // thread of its own: nothing here waits for it.
    explicit TextReader(std::filesystem::path dataDirectory);
    // The same with the engine makeEngine gives (null: none), made on that thread.
    explicit TextReader(std::function<std::unique_ptr<Engine>()> makeEngine);
    // Waits for the engine's making and for a reading in the background to end;
    // readings still waiting are not made.
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    enum class State {
        Starting,    // the engine is being made
        Ready,       // it reads
        Unavailable  // no readable model in the directory
    };
    [[nodiscard]] State state() const;
    // The state once the engine is made or found missing: waits while Starting.
    [[nodiscard]] State madeState() const;

    // The lines of text in picture (textLines), each cut from it and read by
    // the engine, top to bottom; a line the engine reads nothing in is left
    // out. Waits for the engine while it is Starting; nothing when it is
    // unavailable.
    [[nodiscard]] std::optional<std::vector<LineReading>> read(const Picture& picture);

    // Reads picture as read() does, on a thread of the reader's own, and calls
    // done there with what read() gives; readings asked for meanwhile wait
    // their turn. Nothing here waits.
    using Done = std::function<void(std::optional<std::vector<LineReading>>)>;
    void readInBackground(Picture picture, Done done);

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

}  // namespace vex::read

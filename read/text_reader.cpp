#include "read/text_reader.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "read/engine.h"

namespace vex::read {

struct TextReader::Shared {
    std::mutex mutex;  // guards state until the engine is made
    std::condition_variable made;
    State state = State::Starting;
    std::unique_ptr<Engine> engine;  // set once, before state leaves Starting
    std::mutex reading;              // one reading at a time: the engine is not to be shared
    std::thread maker;
};

TextReader::TextReader(std::filesystem::path dataDirectory) : shared_(std::make_unique<Shared>()) {
    Shared* shared = shared_.get();
    shared->maker = std::thread([shared, directory = std::move(dataDirectory)] {
        std::unique_ptr<Engine> engine = makeEngine(directory);
        const std::lock_guard lock(shared->mutex);
        shared->state = engine ? State::Ready : State::Unavailable;
        shared->engine = std::move(engine);
        shared->made.notify_all();
    });
}

TextReader::~TextReader() {
    if (shared_->maker.joinable()) shared_->maker.join();
}

TextReader::State TextReader::state() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->state;
}

TextReader::State TextReader::madeState() const {
    std::unique_lock lock(shared_->mutex);
    shared_->made.wait(lock, [&] { return shared_->state != State::Starting; });
    return shared_->state;
}

std::optional<std::vector<LineReading>> TextReader::read(const Picture& picture) {
    (void)madeState();
    if (!shared_->engine) return std::nullopt;
    // Apart from the state, so that state() answers at once while a line is read.
    const std::lock_guard lock(shared_->reading);
    std::vector<LineReading> lines;
    for (const Box& box : textLines(picture))
        if (std::optional<LineReading> line = shared_->engine->readLine(cropped(picture, box)))
            lines.push_back(std::move(*line));
    return lines;
}

}  // namespace vex::read

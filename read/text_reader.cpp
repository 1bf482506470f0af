/*
 * Builds an engine on one thread and reads pictures line by line with it, either on the caller's
 * thread or on a second thread fed from a queue. Both ways go through read(), which waits until
 * the engine is made or found missing, then lets one reading at a time use it. Both threads work
 * on the reader's shared state, so the destructor joins them before that state is freed.
 */
#include "read/text_reader.h"

#include <condition_variable>
#include <deque>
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
    // The readings in the background, and the thread that makes them.
    std::mutex jobsMutex;
    std::condition_variable jobsChanged;
    std::deque<std::pair<Picture, Done>> jobs;
    bool ending = false;
    std::thread worker;
};

TextReader::TextReader(std::filesystem::path dataDirectory)
    : TextReader([directory = std::move(dataDirectory)] { return makeEngine(directory); }) {}

TextReader::TextReader(std::function<std::unique_ptr<Engine>()> makeEngine)
    : shared_(std::make_unique<Shared>()) {
    Shared* shared = shared_.get();
    shared->maker = std::thread([shared, make = std::move(makeEngine)] {
        // Made without the lock, so state() can answer Starting meanwhile.
        std::unique_ptr<Engine> engine = make();
        const std::lock_guard lock(shared->mutex);
        // The state is taken from engine before the move below leaves it null.
        shared->state = engine ? State::Ready : State::Unavailable;
        shared->engine = std::move(engine);
        shared->made.notify_all();
    });
}

TextReader::~TextReader() {
    {
        const std::lock_guard lock(shared_->jobsMutex);
        shared_->ending = true;
        // Readings dropped here never have their done called.
        shared_->jobs.clear();
    }
    shared_->jobsChanged.notify_all();
    // The worker may itself be waiting in madeState(); the maker still runs and wakes it, so this
    // join ends.
    if (shared_->worker.joinable()) shared_->worker.join();
    if (shared_->maker.joinable()) shared_->maker.join();
}

void TextReader::readInBackground(Picture picture, Done done) {
    const std::lock_guard lock(shared_->jobsMutex);
    shared_->jobs.emplace_back(std::move(picture), std::move(done));
    // The thread starts with the first job; a reader used only through read() has none.
    if (!shared_->worker.joinable())
        shared_->worker = std::thread([this] {
            Shared& s = *shared_;
            std::unique_lock jobsLock(s.jobsMutex);
            for (;;) {
                s.jobsChanged.wait(jobsLock, [&] { return s.ending || !s.jobs.empty(); });
                if (s.ending) return;
                auto [picture, done] = std::move(s.jobs.front());
                s.jobs.pop_front();
                // Unlocked while reading, so that more jobs can be queued, even by done itself,
                // and the destructor can set ending.
                jobsLock.unlock();
                done(read(picture));
                jobsLock.lock();
            }
        });
    shared_->jobsChanged.notify_one();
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
    // Needs no lock: once madeState() returns, the engine pointer no longer changes.
    if (!shared_->engine) return std::nullopt;
    // Apart from the state, so that state() answers at once while a line is read.
    const std::lock_guard lock(shared_->reading);
    // A picture without readable lines gives an empty list; nullopt means there is no engine.
    std::vector<LineReading> lines;
    for (const Box& box : textLines(picture))
        if (std::optional<LineReading> line = shared_->engine->readLine(cropped(picture, box)))
            lines.push_back(std::move(*line));
    return lines;
}

}  // namespace vex::read

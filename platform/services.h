#pragma once

// The services the handlers reach the outside through: clock, network, files,
// program launch. The real ones are below; tests swap in their own through
// `Services`, so the handlers run fast and deterministically.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "window/bank_source.h"

namespace vex::platform {

struct HttpResult {
    enum class Failure {
        None,
        Refused,
        HostNotFound,
        Timeout,
        HttpStatus,
        TooManyRedirects,
        Interrupted,
        NoFile,     // a local bank file that is missing or unreadable
        Cancelled,  // given up because the window is closing
        Other
    };
    Failure failure = Failure::None;
    int httpStatus = 0;  // the last status line's code, 0 when none arrived
    std::string body;    // the body byte for byte; empty on failure
    // The response's Content-Type value as the server sent it; empty for a file
    // source and when the response had none.
    std::string contentType;
    [[nodiscard]] bool ok() const { return failure == Failure::None; }
};

inline constexpr std::chrono::milliseconds kHttpTimeout{30'000};

// How much of a download has come: the bytes so far, and the total the server
// announced (-1 when it did not). Called on the window's thread while httpGet
// waits, as the bytes arrive.
using HttpProgress = std::function<void(std::int64_t received, std::int64_t total)>;

// Milliseconds of a monotonic clock; only differences mean anything.
[[nodiscard]] inline std::int64_t tickCount() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A plain GET. While it runs the window keeps painting and can be moved and
// closed, but takes no other input: keys and clicks meanwhile are dropped, not
// kept for later. It honours the system proxy settings, follows redirects that
// are no less safe, and gives up when no data moved for `timeout`, or at once
// (Failure::Cancelled) when `stop` is requested. A non-2xx status is a failure.
[[nodiscard]] HttpResult httpGet(const std::string& url,
                                 std::chrono::milliseconds timeout = kHttpTimeout,
                                 std::stop_token stop = {}, const HttpProgress& progress = {});

// The bank from a source given on the command line: an address through httpGet,
// a local file read whole (Failure::NoFile when it cannot be). The portal's
// page is not fetched here: that is httpGet of the page's address.
[[nodiscard]] HttpResult fetchBank(const BankSource& source,
                                   std::chrono::milliseconds timeout = kHttpTimeout,
                                   std::stop_token stop = {}, const HttpProgress& progress = {});

// The directory of the program's own file, without a trailing separator.
[[nodiscard]] std::filesystem::path programDirectory();

// Where the model for reading Chinese text in pictures lives: Debian's
// tessdata folder on Linux, the program's own directory on Windows.
[[nodiscard]] std::filesystem::path readingModelDirectory();

// Where the bank file lives: the program's directory when this user may write
// there, else the user's cache directory for the program (created when needed,
// open to the user alone). The program decides once, at start.
[[nodiscard]] std::filesystem::path bankDirectory();

// Replaces path with bytes atomically: a temporary file beside it, then a rename.
// False when anything failed; the old file is then untouched.
[[nodiscard]] bool writeFile(const std::filesystem::path& path, std::string_view bytes);

// Deletes path; false when it could not (a missing file included).
bool deleteFile(const std::filesystem::path& path);

// Starts program with one argument, without a shell and without waiting. When
// program does not exist and argument is a web address, the desktop's default
// browser opens it instead. False when nothing could be started.
bool runCommandLine(const std::string& program, const std::string& argument);

struct Services {
    std::function<std::int64_t()> tickCount = platform::tickCount;
    // `stop`: the window is closing (MainWindow::closeToken).
    using Get = std::function<HttpResult(const std::string& url, std::stop_token stop,
                                         const HttpProgress& progress)>;
    Get httpGet = [](const std::string& url, std::stop_token stop, const HttpProgress& progress) {
        return platform::httpGet(url, kHttpTimeout, std::move(stop), progress);
    };
    // A bank from a source other than the portal.
    using Fetch = std::function<HttpResult(const BankSource& source, std::stop_token stop,
                                           const HttpProgress& progress)>;
    Fetch fetchBank = [](const BankSource& source, std::stop_token stop,
                         const HttpProgress& progress) {
        return platform::fetchBank(source, kHttpTimeout, std::move(stop), progress);
    };
    std::function<std::filesystem::path()> programDirectory = platform::programDirectory;
    std::function<std::filesystem::path()> readingModelDirectory = platform::readingModelDirectory;
    std::function<bool(const std::filesystem::path&, std::string_view)> writeFile =
        platform::writeFile;
    std::function<bool(const std::string&, const std::string&)> runCommandLine =
        platform::runCommandLine;
    // Told of each reading 自动识题 starts, for the benchmarks' count; none by default.
    std::function<void()> readingStarted;
};

}  // namespace vex::platform

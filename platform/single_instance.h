#pragma once

// One running program per user and program folder, as this system's backend
// keeps it (platform/qt or platform/win32): the first start holds the folder's
// place while it runs; a later start hands it a request (window/second_start.h)
// and ends.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vex::platform {

class SingleInstance {
public:
    // Takes the place of the program in `folder` for this user, unless a running
    // program holds it. After the Application is made.
    explicit SingleInstance(const std::filesystem::path& folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process holds the place: it runs the window.
    [[nodiscard]] bool holdsPlace() const;

    // A later start: gives the request to the program holding the place, and
    // lets it take the foreground; true once it has taken the request. False
    // when it did not answer within a few seconds: if it ended meanwhile, this
    // process holds the place now (holdsPlace).
    [[nodiscard]] bool handOver(std::string_view request);

    // The holder: from now on each request a later start hands over comes to
    // `received`, on the window's thread, from the event loop.
    void listen(std::function<void(std::string request)> received);

private:
    class Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace vex::platform

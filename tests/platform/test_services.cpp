// The services of the backend: the atomic write, the folder the bank lives in,
// and HTTP against a loopback server of the test's own.

#include <doctest/doctest.h>

#include <cstdlib>

#include "platform/services.h"
#include "support/common.h"
#include "support/loopback_server.h"

using namespace vex;

TEST_CASE("writeFile replaces a file whole and leaves nothing beside it") {
    test::TempDir dir;
    const auto path = dir.path() / "bank.tk";
    REQUIRE(platform::writeFile(path, "first"));
    REQUIRE(platform::writeFile(path, std::string(300000, 'x')));
    CHECK(test::readFile(path) == std::string(300000, 'x'));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    CHECK(entries == 1);
    // Nowhere to write: false, and nothing changes.
    CHECK_FALSE(platform::writeFile(dir.path() / "missing" / "bank.tk", "x"));
}

TEST_CASE("the bank lives beside the program when that folder may be written") {
    // The test program's own folder is the build's, which is writable.
    CHECK(platform::bankDirectory() == platform::programDirectory());
}

TEST_CASE("a local bank file is read whole; a missing one is reported") {
    test::TempDir dir;
    const std::string bank = test::fixture("rules_crlf.gbk");
    test::writeFile(dir.path() / "bank.html", bank);
    platform::BankSource file{platform::BankSource::Kind::File, {}, dir.path() / "bank.html"};
    const platform::HttpResult read = platform::fetchBank(file);
    CHECK(read.ok());
    CHECK(read.body == bank);
    file.file = dir.path() / "gone.html";
    CHECK(platform::fetchBank(file).failure == platform::HttpResult::Failure::NoFile);
}

TEST_CASE("HTTP against a loopback server") {
    const std::string bank = test::fixture("rules_lf.gbk");
    const test::LoopbackServer server(bank);
    const platform::HttpResult direct = platform::httpGet(server.url("/zhuanti/caizhi.shtml"));
    CHECK(direct.ok());
    CHECK(direct.httpStatus == 200);
    CHECK(direct.body == bank);

    // A port bound a moment ago and closed again: refused at once.
    const platform::HttpResult none = platform::httpGet(
        "http://127.0.0.1:" + std::to_string(test::LoopbackServer::closedPort()) + "/");
    CHECK(none.failure == platform::HttpResult::Failure::Refused);
    CHECK(none.body.empty());
}

// The system proxy is a setting of the machine, made by the run that sets this
// variable: tests/win32/run makes a loopback server serving rules_lf.gbk the
// proxy of its Wine prefix. (The Linux build's proxy, from the environment, is
// checked end to end by tst_end_to_end.)
TEST_CASE("HTTP through the system proxy" * doctest::skip(!std::getenv("VEX_TEST_PROXY"))) {
    // A page of a host that does not resolve here still arrives through it.
    const platform::HttpResult proxied =
        platform::httpGet("http://www.17173.com/zhuanti/caizhi.shtml");
    CHECK(proxied.ok());
    CHECK(proxied.body == test::fixture("rules_lf.gbk"));
}

// The failures the status bar tells apart, from a server that misbehaves on purpose.
TEST_CASE("HTTP failures are told apart") {
    const test::LoopbackServer server;
    using F = platform::HttpResult::Failure;
    struct Case {
        const char* path;
        F failure;
        int status;  // -1: no matter
    };
    const Case cases[] = {
        {"/ok", F::None, 200},
        {"/redirect", F::None, 200},
        {"/loop", F::TooManyRedirects, 302},
        {"/500", F::HttpStatus, 500},
        {"/short", F::Interrupted, 200},
        {"/stall", F::Timeout, -1},
    };
    for (const Case& c : cases) {
        const std::string path = c.path;
        CAPTURE(path);
        // The time-out is short only where it is what is tested; the stalling server
        // never sends the rest.
        const platform::HttpResult r = platform::httpGet(
            server.url(path),
            c.failure == F::Timeout ? std::chrono::milliseconds(1000) : platform::kHttpTimeout);
        CHECK(r.failure == c.failure);
        if (c.status >= 0) CHECK(r.httpStatus == c.status);
        CHECK(r.body == (c.failure == F::None ? test::LoopbackServer::kSmallBank : ""));
    }
}

// The services of the backend: the atomic write, the folder the bank lives in,
// and HTTP against a loopback server that the test run started (its address in
// VEX_TEST_HTTP_URL; the Windows run also makes it the system proxy and says so
// with VEX_TEST_PROXY).

#include <cstdlib>

#include "platform/services.h"
#include "support.h"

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

TEST_CASE("HTTP against the loopback server") {
    const char* url = std::getenv("VEX_TEST_HTTP_URL");
    if (!url || !*url) {
        MESSAGE(
            "no loopback server for this run (VEX_TEST_HTTP_URL): the Qt build checks HTTP in "
            "its own tests");
        return;
    }
    const std::string bank = test::fixture("rules_lf.gbk");  // what the server serves
    const platform::HttpResult direct = platform::httpGet(url);
    CHECK(direct.ok());
    CHECK(direct.httpStatus == 200);
    CHECK(direct.body == bank);

    if (std::getenv("VEX_TEST_PROXY")) {
        // The system proxy is the loopback server: a page of a host that does
        // not resolve here still arrives through it.
        const platform::HttpResult proxied =
            platform::httpGet("http://www.17173.com/zhuanti/caizhi.shtml");
        CHECK(proxied.ok());
        CHECK(proxied.body == bank);
        return;
    }
    // Nothing listens on the port after the server's: refused at once.
    std::string refused = url;
    const int port = std::atoi(refused.c_str() + refused.rfind(':') + 1);
    refused = "http://127.0.0.1:" + std::to_string(port + 1) + "/";
    const platform::HttpResult none = platform::httpGet(refused, std::chrono::milliseconds(3000));
    CHECK(none.failure == platform::HttpResult::Failure::Refused);
    CHECK(none.body.empty());
}

// The failures the status bar tells apart, from a server that misbehaves on
// purpose (its address in VEX_TEST_FAULTS_URL, without the path).
TEST_CASE("HTTP failures are told apart") {
    const char* base = std::getenv("VEX_TEST_FAULTS_URL");
    if (!base || !*base) {
        MESSAGE(
            "no fault server for this run (VEX_TEST_FAULTS_URL): the Qt build checks these "
            "in its own tests");
        return;
    }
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
        CAPTURE(c.path);
        const platform::HttpResult r =
            platform::httpGet(std::string(base) + c.path, std::chrono::milliseconds(1500));
        CHECK(r.failure == c.failure);
        if (c.status >= 0) CHECK(r.httpStatus == c.status);
        CHECK(r.body == (c.failure == F::None ? "Q(x\nA\nQ(y\nB\n" : ""));
    }
}

#pragma once

// The one fixture of the handler tests: a fresh application context whose bank
// comes from a source as --bank names it (a file, or the loopback server's page),
// its bank file in a program directory of the test's own, on the real window of
// the build's toolkit or on the fake toolkit. Every handler the window raises is
// counted by name.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell.h"
#include "bank/bank_file.h"
#include "context/app_context.h"
#include "support/common.h"
#include "support/fake_toolkit.h"
#include "support/loopback_server.h"
#include "support/window_rows.h"

namespace vex::test {

// What a Run is made of; each test file names only what differs.
struct RunOptions {
    std::string bank = fixture("rules_lf.gbk");
    // Set: the bank is served by the loopback server with this Content-Type
    // rather than read from a file.
    std::optional<std::string> contentType;
    // Set: the clock starts at 1000 ms and moves this far at each reading
    // (0: it stands still). Unset: the system's clock.
    std::optional<std::int64_t> tickStep = 125;
    bool fakeToolkit = false;  // the window on FakeToolkit (ui) instead of the real one
};

struct Run {
    TempDir dir;
    std::filesystem::path source = dir.path() / "source.html";
    std::filesystem::path programDir = dir.path() / "program";
    std::optional<LoopbackServer> server;
    // When set, what the portal's page is fetched with, instead of the source.
    std::function<platform::HttpResult(std::stop_token)> web;
    // While a download runs: where it reports how far it got.
    const platform::HttpProgress* downloadProgress = nullptr;
    std::int64_t clock = 1000;
    int launches = 0;
    FakeToolkit* ui = nullptr;       // with fakeToolkit
    std::map<std::string, int> ran;  // how often each handler ran
    std::optional<AppContext> ctx;

    explicit Run(RunOptions options = RunOptions()) {
        std::filesystem::create_directory(programDir);
        platform::BankSource from{platform::BankSource::Kind::File, {}, source};
        if (options.contentType) {
            server.emplace(options.bank, *options.contentType);
            from = {platform::BankSource::Kind::Web, server->url("/bank"), {}};
        } else {
            writeFile(source, options.bank);
        }
        platform::Services s;
        if (const auto step = options.tickStep)
            s.tickCount = [this, step = *step] { return clock += step; };
        s.httpGet = [this, from](const std::string&, std::stop_token stop,
                                 const platform::HttpProgress& progress) {
            downloadProgress = &progress;
            platform::HttpResult result = web ? web(std::move(stop)) : platform::fetchBank(from);
            downloadProgress = nullptr;
            return result;
        };
        s.programDirectory = [this] { return programDir; };
        // No reading engine unless a test asks for one: each costs a core half a
        // second to make.
        s.readingModelDirectory = [this] { return dir.path() / "no-model"; };
        s.runCommandLine = [this](const std::string&, const std::string&) {
            ++launches;
            return true;
        };
        if (options.fakeToolkit)
            ctx.emplace(std::move(s), [this](platform::MainWindow& w) {
                auto fake = std::make_unique<FakeToolkit>(w);
                ui = fake.get();
                return fake;
            });
        else
            ctx.emplace(std::move(s));
        platform::WindowHandlers h = routingTable(*ctx);
        count(h.questionSelected, "questionSelected");
        count(h.answerSelected, "answerSelected");
        count(h.closeRequested, "closeRequested");
        count(h.copyRequested, "copyRequested");
        ctx->window.loadWindow(std::move(h));
    }
    ~Run() {
        if (ctx) discardBank(*ctx);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    platform::MainWindow& window() { return ctx->window; }
    std::filesystem::path bankFile() const { return programDir / bank::bankFileName; }
    std::string status() const { return ctx->window.statusText(); }
    std::int64_t current(platform::List list) { return window().listSelection(list); }
    std::vector<std::string> rows(platform::List list) const { return listRows(ctx->window, list); }
    // The keyword set as the edit box's whole text at once.
    void type(std::u16string_view keyword) { ctx->window.setEditContent(gbk(keyword)); }
    // The keyword typed one character at a time (FakeToolkit).
    void typeText(std::u16string_view text) {
        for (const char16_t c : text) ui->type(gbk(std::u16string(1, c)));
    }
    // The keyword set afresh; the rows of list then.
    std::vector<std::string> find(std::u16string_view keyword,
                                  platform::List list = platform::List::题目) {
        ctx->window.setEditContent(gbk(u""));
        ctx->window.setEditContent(gbk(keyword));
        return rows(list);
    }
    // The marks of each question row, in UTF-16 units of its screen text.
    std::vector<std::vector<platform::ScreenRange>> marks() const {
        std::vector<std::vector<platform::ScreenRange>> out;
        for (std::int64_t row = 0; row < ctx->window.listCount(platform::List::题目); ++row)
            out.push_back(ctx->window.rowMarks(platform::List::题目, row));
        return out;
    }

private:
    void count(std::function<void()>& handler, std::string name) {
        handler = [this, name = std::move(name), inner = handler] {
            ++ran[name];
            inner();
        };
    }
};

}  // namespace vex::test

#pragma once

// A fresh application context on the real window (offscreen), with the seams
// pointed at a temporary program directory, a loopback server and a fake clock.

#include <QAbstractItemView>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// moc cannot read the window's Chinese identifiers; it needs nothing from these.
#ifndef Q_MOC_RUN
#include "app/shell.h"
#include "bank/bank_file.h"
#include "context/app_context.h"
#include "platform/qt/native_window.h"
#endif
#include "support/loopback_server.h"
#include "support/qt_texts.h"
#include "support/window_rows.h"

namespace vex::test {

struct Harness {
    QTemporaryDir dir;
    LoopbackServer server;
    std::int64_t clock = 5000;    // the fake tick counter
    std::int64_t tickStep = 125;  // how far it moves at each reading
    // Long enough for any loopback download on a busy machine; a test of the
    // time-out itself sets a short one and a server that never answers.
    std::chrono::milliseconds httpTimeout{60000};
    int launches = 0;
    std::string launchedProgram, launchedArgument;
    std::string requestedUrl;
    std::optional<std::filesystem::path> directoryOverride;  // where the program lives instead
    std::optional<std::filesystem::path> readingModel;       // where the reading engine's model is
    std::vector<std::string> statusAtTick;  // the status text at each clock reading
    std::unique_ptr<AppContext> ctx;

    explicit Harness(LoopbackServer::Script script = {}) : server(std::move(script)) {
        ctx = std::make_unique<AppContext>(services());
    }

    platform::Services services() {
        platform::Services s;
        s.tickCount = [this] {
            statusAtTick.push_back(ctx ? ctx->window.statusText() : std::string());
            return clock += tickStep;
        };
        // The program always asks for the portal's page; it is served from loopback.
        s.httpGet = [this](const std::string& url, std::stop_token stop,
                           const platform::HttpProgress& progress) {
            requestedUrl = url;
            return platform::httpGet(server.url("/zhuanti/caizhi.shtml"), httpTimeout,
                                     std::move(stop), progress);
        };
        s.programDirectory = [this] { return programDirectory(); };
        // No reading engine unless a test asks for one (readingModel): each costs
        // a core half a second to make.
        s.readingModelDirectory = [this] {
            return readingModel ? *readingModel : programDirectory() / "no-model";
        };
        s.runCommandLine = [this](const std::string& program, const std::string& argument) {
            ++launches;
            launchedProgram = program;
            launchedArgument = argument;
            return true;
        };
        return s;
    }

    std::filesystem::path programDirectory() const {
        return directoryOverride ? *directoryOverride
                                 : std::filesystem::path(dir.path().toStdString());
    }
    std::filesystem::path bankFile() const { return programDirectory() / bank::bankFileName; }

    // Raises the created event (the first load) through the real routing table.
    // `adjust` may wrap handlers to watch them.
    void start(const std::function<void(platform::WindowHandlers&)>& adjust = {}) {
        platform::WindowHandlers handlers = routingTable(*ctx);
        if (adjust) adjust(handlers);
        ctx->window.loadWindow(std::move(handlers));
    }

    QMainWindow* window() const { return platform::nativeWindow(ctx->window); }
    QLineEdit* edit() const { return window()->findChild<QLineEdit*>(QStringLiteral("编辑框1")); }
    QAbstractItemView* list(const char* name) const {
        return window()->findChild<QAbstractItemView*>(QString::fromUtf8(name));
    }
    QAction* action(const char* name) const {
        return window()->findChild<QAction*>(QString::fromUtf8(name));
    }
    std::string status() const { return ctx->window.statusText(); }

    // Types text into the edit box as a user does, one character per key event.
    void type(const QString& text) const {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, edit(), Qt::Key_unknown, QString(c), {});
    }
    void typeUtf8(const char* utf8) const { type(QString::fromUtf8(utf8)); }

    // Rows of a list, as GBK texts.
    std::vector<std::string> rows(platform::List list) const {
        return vex::test::listRows(ctx->window, list);
    }
};

}  // namespace vex::test

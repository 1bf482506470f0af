// Network and disk faults during a load: the window keeps painting, the status
// bar ends with the right message, and a bank loaded earlier stays in use.

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>

// moc cannot read the window's Chinese identifiers; it needs nothing from these.
#ifndef Q_MOC_RUN
#include "bank/bank_texts.h"
#endif
#include "support/qt_harness.h"
#include "support/qt_mounts.h"

using namespace vex;
using namespace vex::test;
using platform::List;

namespace {

const QByteArray kFirstBank = "Q(first abc\nA1\nQ(second\nA2\n";

std::string loaded(const char* count) {
    return platform::concatTexts(bank::texts::kLoadedPrefix, std::string(count),
                                 bank::texts::kElapsedLabel, std::string("125"),
                                 bank::texts::kMilliseconds);
}

QByteArray fileBytes(const std::filesystem::path& path) {
    QFile f(QString::fromStdString(path.string()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Calls onPaint at every paint event of a widget.
struct PaintWatch : QObject {
    std::function<void()> onPaint;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) onPaint();
        return false;
    }
};

}  // namespace

class FaultsTest : public QObject {
    Q_OBJECT

private slots:
    void shouldReportNetworkFaultsAndKeepTheBank_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("outcome");  // the status after the reload, as shown
        QTest::newRow("accepts, never answers")
            << "silent"
            << "题库下载失败：连接超时，继续使用已载入的题库，题库量：2";
        QTest::newRow("headers, then stalls")
            << "headers-stall"
            << "题库下载失败：连接超时，继续使用已载入的题库，题库量：2";
        QTest::newRow("body shorter than Content-Length")
            << "short"
            << "题库下载失败：连接中断，继续使用已载入的题库，题库量：2";
        QTest::newRow("redirect loop")
            << "loop"
            << "题库下载失败：重定向次数过多，继续使用已载入的题库，题库量：2";
        QTest::newRow("500 with a body")
            << "500"
            << "题库下载失败：服务器返回错误 500，继续使用已载入的题库，题库量：2";
        QTest::newRow("slow answer")
            << "slow"
            << "题库下载并载入成功！题库量：3     耗时（下载题库，载入题库）125毫秒";
        QTest::newRow("chunked body")
            << "chunked"
            << "题库下载并载入成功！题库量：3     耗时（下载题库，载入题库）125毫秒";
        QTest::newRow("redirect to another page")
            << "redirect"
            << "题库下载并载入成功！题库量：3     耗时（下载题库，载入题库）125毫秒";
    }
    void shouldReportNetworkFaultsAndKeepTheBank() {
        QFETCH(QString, fault);
        QFETCH(QString, outcome);
        const QByteArray second = "Q(x\nA\nQ(y\nB\nQ(z\nC\n";
        std::atomic<bool> firstDone = false;  // read on the server's thread
        Harness h;
        h.server.setScript([&](const std::string& head) -> LoopbackServer::Reply {
            if (!firstDone) return LoopbackServer::ok(kFirstBank);
            if (fault == u"silent") return {{}, true};
            if (fault == u"headers-stall")
                return {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nQ(partial", true};
            if (fault == u"short")
                return {
                    "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: "
                    "close\r\n\r\nQ(partial\n",
                    false};
            if (fault == u"loop") return LoopbackServer::redirect(h.server.url());
            if (fault == u"500") return LoopbackServer::status(500, "<html>Internal error</html>");
            if (fault == u"slow") {
                auto r = LoopbackServer::ok(second);
                r.hold = true;  // answered once the window was painted meanwhile
                return r;
            }
            if (fault == u"chunked")
                return {
                    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                    "6\r\nQ(x\nA\n\r\n"
                    "c\r\nQ(y\nB\nQ(z\nC\n\r\n0\r\n\r\n",
                    false};
            if (fault == u"redirect") {
                if (head.starts_with("GET /other")) return LoopbackServer::ok(second);
                return LoopbackServer::redirect(h.server.url("/other"));
            }
            return LoopbackServer::status(404, {});
        });
        h.start();
        QCOMPARE(h.status(), loaded("2"));
        firstDone = true;
        // Where the time-out is what is tested, it is short and the server never
        // answers; every other download may take as long as the machine needs.
        if (outcome.contains(QStringLiteral("连接超时")))
            h.httpTimeout = std::chrono::milliseconds(500);

        // The slow server answers only after a paint that came while the download
        // waited: a window that stops painting meanwhile leaves it waiting for good.
        PaintWatch painted;
        painted.onPaint = [&] { h.server.release(); };
        h.window()->installEventFilter(&painted);
        QTimer repaint;
        QObject::connect(&repaint, &QTimer::timeout, h.window(), [&] { h.window()->update(); });
        repaint.start(20);
        const int requestsBefore = h.server.requestCount();
        h.action("下载题库")->trigger();
        repaint.stop();

        QCOMPARE(screen(h.status()), outcome);
        QVERIFY(h.server.requestCount() > requestsBefore);
        const bool succeeded = outcome.startsWith(QStringLiteral("题库下载并载入成功"));
        QCOMPARE(fileBytes(h.bankFile()), succeeded ? second : kFirstBank);
        h.edit()->setText(QStringLiteral("Q("));
        QCOMPARE(h.ctx->window.listCount(List::题目), succeeded ? 3 : 2);
    }

    void shouldLoadAHundredMebibytePage() {
        QByteArray body;
        body.reserve(100 * 1024 * 1024 + 64);
        const QByteArray pair =
            "Q(question line padding padding padding padding padding\nanswer line\n";
        while (body.size() < 100 * 1024 * 1024) body += pair;
        const qsizetype pairs = body.size() / pair.size();
        Harness h([&](const std::string&) { return LoopbackServer::ok(body); });
        h.start();
        QCOMPARE(h.status(), loaded(QByteArray::number(pairs).constData()));
        QCOMPARE(static_cast<qsizetype>(std::filesystem::file_size(h.bankFile())), body.size());
    }

    void shouldKeepTheBankWhenTheDirectoryTurnsReadOnly() {
        QTemporaryDir programDir;
        Mount mount{programDir.path()};  // outlives the harness, which holds the bank open
        const auto writable = qScopeGuard([&] {
            QFile::setPermissions(programDir.path(), QFileDevice::ReadOwner |
                                                         QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner);
        });
        Harness h([](const std::string&) { return LoopbackServer::ok(kFirstBank); });
        h.directoryOverride = programDir.path().toStdString();
        h.start();
        if (geteuid() == 0) {
            // Root writes anywhere permissions say no; a read-only bind mount stops it.
            if (!mount.readOnly()) QSKIP("cannot mount read-only here");
        } else {
            QVERIFY(QFile::setPermissions(programDir.path(),
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        h.server.setScript([](const std::string&) { return LoopbackServer::ok("Q(new\nA\n"); });
        h.action("下载题库")->trigger();
        QCOMPARE(screen(h.status()),
                 QStringLiteral("题库下载失败：无法保存题库文件，继续使用已载入的题库，题库量：2"));
        QCOMPARE(fileBytes(h.bankFile()), kFirstBank);
        h.edit()->setText(QStringLiteral("Q("));
        QCOMPARE(h.ctx->window.listCount(List::题目), 2);
    }

    void shouldLeaveNoHalfBankWhenTheDiskIsFull() {
        QTemporaryDir base;
        Mount mount{base.filePath(QStringLiteral("small"))};  // outlives the harness
        Harness h([](const std::string&) { return LoopbackServer::ok(kFirstBank); });
        if (mount.tmpfs(64 * 1024)) {
            h.directoryOverride = mount.where().toStdString();
        } else {
            // No tmpfs here: the disk fills up through the write seam instead.
            h.ctx->services.writeFile = [&h](const std::filesystem::path& path,
                                             std::string_view bytes) {
                return bytes.size() < 64 * 1024 && platform::writeFile(path, bytes);
            };
        }
        h.start();
        QCOMPARE(h.status(), loaded("2"));
        const QByteArray big(300 * 1024, 'x');
        h.server.setScript([&](const std::string&) { return LoopbackServer::ok("Q(big\n" + big); });
        h.action("下载题库")->trigger();
        QCOMPARE(screen(h.status()),
                 QStringLiteral("题库下载失败：无法保存题库文件，继续使用已载入的题库，题库量：2"));
        QCOMPARE(fileBytes(h.bankFile()), kFirstBank);
        // Nothing half-written is left beside the bank.
        QCOMPARE(QDir(QString::fromStdString(h.programDirectory().string())).entryList(QDir::Files),
                 QStringList{QStringLiteral("题库.tk")});
        h.edit()->setText(QStringLiteral("Q("));
        QCOMPARE(h.ctx->window.listCount(List::题目), 2);
    }

    void shouldSearchOnWhenTheFileIsReplaced() {
        Harness h([](const std::string&) { return LoopbackServer::ok(kFirstBank); });
        h.start();
        // Replaced by a rename: the open bank is still the one loaded.
        {
            QFile other(h.dir.filePath(QStringLiteral("other")));
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("Q(other\nX\n");
        }
        std::filesystem::rename(h.dir.filePath(QStringLiteral("other")).toStdString(),
                                h.bankFile());
        h.edit()->setText(QStringLiteral("Q("));
        QCOMPARE(h.rows(List::题目), (std::vector<std::string>{"Q(first abc", "Q(second"}));
        // The close deletes the file by its name, whichever file that now is.
        QVERIFY(h.window()->close());
        QVERIFY(!std::filesystem::exists(h.bankFile()));
    }

    void shouldSearchTheLoadedBankWhenTheOpenFileIsCut() {
        Harness h([](const std::string&) { return LoopbackServer::ok(kFirstBank); });
        h.start();
        // Someone cuts the open bank file itself short: the search goes on over the
        // bank as it was loaded, which the program holds.
        std::filesystem::resize_file(h.bankFile(), 14);  // "Q(first abc\nA1"
        h.edit()->setText(QStringLiteral("Q("));
        QCOMPARE(h.ctx->window.listCount(List::题目), 2);
        QCOMPARE(h.rows(List::题目).front(), std::string("Q(first abc"));
    }
};

QTEST_MAIN(FaultsTest)
#include "tst_faults.moc"

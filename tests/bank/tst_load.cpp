// Loading the bank against a real HTTP server on loopback, through the real window.

#include <unistd.h>

#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <optional>

// moc cannot read the window's Chinese identifiers; it needs nothing from these.
#ifndef Q_MOC_RUN
#include "bank/bank_texts.h"
#endif
#include "support/qt_harness.h"
#include "support/qt_texts.h"

using namespace vex;
using namespace vex::test;
using platform::List;
namespace texts = vex::bank::texts;

namespace {

QByteArray fileBytes(const std::filesystem::path& path) {
    QFile f(QString::fromStdString(path.string()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

std::string loaded(const char* count, const char* elapsed) {
    return platform::concatTexts(texts::kLoadedPrefix, std::string(count), texts::kElapsedLabel,
                                 std::string(elapsed), texts::kMilliseconds);
}

// The bank page: 12 question lines (see tests/data/README.md).
const QByteArray kBank = fixture(QStringLiteral("rules_lf.gbk"));

}  // namespace

class LoadTest : public QObject {
    Q_OBJECT

private slots:
    void shouldSaveThePageAndReportTheCount() {
        Harness h([](const std::string&) { return LoopbackServer::ok(kBank); });
        std::string statusDuringDownload;
        // Once the reply is held, the status is read on the window's thread (the
        // script runs on the server's), in the event loop the download waits in;
        // then the reply goes.
        h.server.setScript([&](const std::string&) {
            LoopbackServer::Reply r = LoopbackServer::ok(kBank);
            r.hold = true;
            r.then = [&] {
                QMetaObject::invokeMethod(
                    h.window(),
                    [&] {
                        statusDuringDownload = h.status();
                        h.server.release();
                    },
                    Qt::QueuedConnection);
            };
            return r;
        });
        h.start();

        QCOMPARE(h.requestedUrl, std::string(bank::bankPageUrl));
        QVERIFY(h.server.request(0).starts_with("GET /zhuanti/caizhi.shtml HTTP/1.1\r\n"));
        QCOMPARE(fileBytes(h.bankFile()), kBank);
        QVERIFY(h.window()->isVisible());
        QCOMPARE(statusDuringDownload, std::string(texts::kDownloading));
        // The clock is read at the start and after the count, when "opening" shows.
        QCOMPARE(h.statusAtTick.size(), std::size_t{2});
        QCOMPARE(h.statusAtTick[1], std::string(texts::kOpening));
        QCOMPARE(h.status(), loaded("12", "125"));
        QCOMPARE(h.ctx->state.minKeywordBytes, 2);
        QCOMPARE(h.ctx->state.bankPath, h.bankFile());
    }

    // An empty page holds no question: no bank, and no bank file.
    void shouldFailOnAnEmptyBody() {
        Harness h([](const std::string&) { return LoopbackServer::ok({}); });
        h.start();
        QCOMPARE(h.status(), platform::concatTexts(texts::kLoadFailed, texts::kReasonNoQuestions));
        QVERIFY(!std::filesystem::exists(h.bankFile()));
        h.typeUtf8("麒");
        QCOMPARE(h.status(), std::string(texts::kNoBank));
    }

    // A reload searches the keyword in the edit box again, so no row of the old
    // bank stays listed; what the load says stays in the status bar.
    void shouldSearchTheKeywordAgainInTheNewBank_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("found again") << "Q(" << QStringList{"Q(new", "Q(two"};
        QTest::newRow("gone from the new bank") << "龙舟" << QStringList{};
        QTest::newRow("too short to search") << "Q" << QStringList{};
        QTest::newRow("an empty box lists nothing") << "" << QStringList{};
    }
    void shouldSearchTheKeywordAgainInTheNewBank() {
        QFETCH(QString, keyword);
        QFETCH(QStringList, after);
        Harness h([](const std::string&) { return LoopbackServer::ok(kBank); });
        h.start();
        h.type(QStringLiteral("龙舟"));
        QCOMPARE(h.rows(List::题目).size(), std::size_t{1});
        h.edit()->setText(keyword);  // a one-byte keyword leaves 龙舟's rows listed
        h.ctx->state.minKeywordBytes = 6;

        const QByteArray second = "Q(new\n答：answer\nQ(two\nsecond\n";
        h.server.setScript([&](const std::string&) { return LoopbackServer::ok(second); });
        h.action("下载题库")->trigger();

        QCOMPARE(h.ctx->state.minKeywordBytes, 2);
        QCOMPARE(fileBytes(h.bankFile()), second);
        QCOMPARE(h.edit()->text(), keyword);
        QStringList shown;
        for (const std::string& row : h.rows(List::题目)) shown << test::screen(row);
        QCOMPARE(shown, after);
        QCOMPARE(h.rows(List::答案).size(), h.rows(List::题目).size());
        QCOMPARE(h.status(), loaded("2", "125"));
        // Enter copies from the new bank, or nothing.
        QTest::keyClick(h.edit(), Qt::Key_Return);
        if (after.isEmpty())
            QCOMPARE(h.status(), loaded("2", "125"));
        else
            QCOMPARE(test::screen(h.status()), QStringLiteral("已复制：answer"));
    }

    // A long download says how far it got, after the waiting text: a server that
    // sends part of a page of 2,000,000 bytes and then nothing more; the bytes
    // received and the total show, then the close ends the wait.
    void shouldShowHowFarALongDownloadGot() {
        Harness h;
        const std::string part(300 * 1024, 'x');
        h.server.setScript([&](const std::string&) {
            return LoopbackServer::Reply{
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2000000\r\n\r\n" +
                    part,
                true};  // then silent, the connection kept open
        });
        const QString waiting = test::screen(std::string(bank::texts::kDownloading));
        QString seen;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QString shown = test::screen(h.status());
            if (!shown.endsWith(QStringLiteral(" / 1.9 MB"))) return;
            seen = shown;
            watch.stop();
            h.ctx->window.requestClose();  // ends the wait
        });
        watch.start(10);
        h.start();
        QVERIFY2(seen.startsWith(waiting + QStringLiteral("  已下载 ")), qPrintable(seen));
        QVERIFY2(seen.contains(QRegularExpression(QStringLiteral("已下载 [0-9]+ KB / 1.9 MB$"))),
                 qPrintable(seen));
        QTRY_VERIFY_WITH_TIMEOUT(!h.window()->isVisible(), 30000);
    }

    // A close asked for while the download waits on a server that never answers
    // ends the download at once, and the window closes as any close does.
    void shouldGiveUpTheDownloadWhenTheWindowCloses() {
        Harness h;
        // Once the request is in: the close, on the window's thread.
        h.server.setScript([&](const std::string&) {
            LoopbackServer::Reply r{{}, true};  // silent, the connection kept open
            r.then = [&] {
                QMetaObject::invokeMethod(
                    h.window(), [&] { h.window()->close(); }, Qt::QueuedConnection);
            };
            return r;
        });
        std::optional<platform::HttpResult::Failure> failure;
        h.ctx->services.httpGet = [&, get = h.ctx->services.httpGet](
                                      const std::string& url, std::stop_token stop,
                                      const platform::HttpProgress& progress) {
            const platform::HttpResult r = get(url, std::move(stop), progress);
            failure = r.failure;
            return r;
        };
        // The download's own time-out (a minute here) would end the wait much later.
        h.start();
        QCOMPARE(failure, platform::HttpResult::Failure::Cancelled);
        QTRY_VERIFY_WITH_TIMEOUT(!h.window()->isVisible(), 30000);
        QVERIFY(!std::filesystem::exists(h.bankFile()));
        QVERIFY(!h.ctx->state.bankFile.isOpen());
    }

    // Keys typed and clicks made while the download runs go nowhere: they neither
    // run after it nor hide what it reports.
    void shouldDropWhatIsTypedDuringTheDownload() {
        Harness h([](const std::string&) { return LoopbackServer::ok(kBank); });
        h.start();
        h.window()->show();
        // Once the reply is held: typing and Esc while the download runs, then
        // the reply.
        h.server.setScript([&](const std::string&) {
            LoopbackServer::Reply r = LoopbackServer::status(503, "busy");
            r.hold = true;
            r.then = [&] {
                QMetaObject::invokeMethod(
                    h.window(),
                    [&] {
                        for (const QChar c : QStringLiteral("麒麟"))
                            QCoreApplication::postEvent(
                                h.edit(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, {}, QString(c)));
                        QCoreApplication::postEvent(
                            h.edit(),
                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                        QTimer::singleShot(0, h.window(), [&] { h.server.release(); });
                    },
                    Qt::QueuedConnection);
            };
            return r;
        });
        h.action("下载题库")->trigger();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(
            test::screen(h.status()),
            QStringLiteral("题库下载失败：服务器返回错误 503，继续使用已载入的题库，题库量：12"));
        QCOMPARE(h.edit()->text(), QString());
        QCOMPARE(h.ctx->window.listCount(List::题目), 0);
    }

    void shouldKeepTheBankInUseWhenAReloadFails_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused") << "refused"
                                 << "无法连接服务器";
        QTest::newRow("404") << "404"
                             << "服务器返回错误 404";
        QTest::newRow("503") << "503"
                             << "服务器返回错误 503";
        QTest::newRow("time-out") << "stall"
                                  << "连接超时";
        QTest::newRow("unwritable directory") << "unwritable"
                                              << "无法保存题库文件";
    }
    void shouldKeepTheBankInUseWhenAReloadFails() {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        Harness h([](const std::string&) { return LoopbackServer::ok(kBank); });
        h.start();
        QCOMPARE(h.status(), loaded("12", "125"));

        std::unique_ptr<LoopbackServer> closed;
        if (failure == u"refused") {
            // A port nobody listens on any more.
            closed = std::make_unique<LoopbackServer>();
            const quint16 port = closed->port();
            closed.reset();
            h.ctx->services.httpGet = [&h, port](const std::string&, std::stop_token stop,
                                                 const platform::HttpProgress&) {
                return platform::httpGet("http://127.0.0.1:" + std::to_string(port) + "/",
                                         h.httpTimeout, std::move(stop));
            };
        } else if (failure == u"stall") {
            // The time-out under test: short, against a server that never answers.
            h.httpTimeout = std::chrono::milliseconds(300);
            h.server.setScript([](const std::string&) { return LoopbackServer::Reply{{}, true}; });
        } else if (failure == u"unwritable") {
            h.directoryOverride = h.programDirectory() / "not-there" / "sub";
        } else {
            const int code = failure.toInt();
            h.server.setScript([code](const std::string&) {
                return LoopbackServer::status(code, "<html>error</html>");
            });
        }
        h.action("下载题库")->trigger();

        QCOMPARE(test::screen(h.status()),
                 QStringLiteral("题库下载失败：%1，继续使用已载入的题库，题库量：12").arg(reason));
        QCOMPARE(fileBytes(h.ctx->services.programDirectory() / bank::bankFileName),
                 failure == u"unwritable" ? QByteArray("<missing>") : kBank);
        QCOMPARE(h.ctx->state.minKeywordBytes, 2);
        h.typeUtf8("麒麟");
        QCOMPARE(test::screen(h.status()), QStringLiteral("答案：答：麒麟"));
    }

    void shouldReadThePageInTheCharsetOfItsContentType() {
        // The header says UTF-8 and comes before the page's own meta, which says GBK.
        const QByteArray page =
            QStringLiteral(
                "<meta charset=\"gbk\">\r\nQ(双重出现的麒麟是什么\r\n答：麒麟\r\n"
                "Q(𠮷字怎么读\r\n答：吉\r\n")
                .toUtf8();
        Harness h([&](const std::string&) {
            return LoopbackServer::ok(page, QByteArrayLiteral("text/html; Charset=\"UTF-8\""));
        });
        h.start();
        QCOMPARE(h.status(), loaded("2", "125"));
        QCOMPARE(fileBytes(h.bankFile()), page);

        h.edit()->setText(QStringLiteral("𠮷字"));
        QCOMPARE(h.rows(List::题目), std::vector<std::string>{g("Q(𠮷字怎么读")});
        QCOMPARE(h.list("题目")->model()->index(0, 0).data().toString(),
                 QStringLiteral("Q(𠮷字怎么读"));
        QCOMPARE(test::screen(h.status()), QStringLiteral("答案：答：吉"));

        // A charset the program does not read: the bank in use stays.
        h.server.setScript([](const std::string&) {
            return LoopbackServer::ok("Q(a\r\nb\r\n",
                                      QByteArrayLiteral("text/html; charset=utf-7"));
        });
        h.action("下载题库")->trigger();
        QCOMPARE(test::screen(h.status()),
                 QStringLiteral(
                     "题库下载失败：不支持的题库编码 utf-7，继续使用已载入的题库，题库量：2"));
        QCOMPARE(fileBytes(h.bankFile()), page);
        h.edit()->setText(QStringLiteral("麒麟"));
        QCOMPARE(test::screen(h.status()), QStringLiteral("答案：答：麒麟"));
    }

    void shouldSaySoWhenTheFirstLoadFails() {
        Harness h([](const std::string&) { return LoopbackServer::status(404, "not here"); });
        h.start();
        QCOMPARE(test::screen(h.status()), QStringLiteral("题库下载失败：服务器返回错误 404"));
        QVERIFY(!std::filesystem::exists(h.bankFile()));
        QCOMPARE(h.ctx->state.minKeywordBytes, 2);
        h.typeUtf8("麒麟");
        QCOMPARE(test::screen(h.status()),
                 QStringLiteral("题库未载入，请在“题库”菜单选择“下载题库”"));
        QCOMPARE(h.ctx->window.listCount(List::题目), 0);

        // A later successful download brings the bank.
        h.server.setScript([](const std::string&) { return LoopbackServer::ok(kBank); });
        h.action("下载题库")->trigger();
        QCOMPARE(h.status(), loaded("12", "125"));
    }

    void shouldDeleteTheBankFileOnClose() {
        Harness h([](const std::string&) { return LoopbackServer::ok(kBank); });
        h.start();
        QVERIFY(std::filesystem::exists(h.bankFile()));
        QVERIFY(h.window()->close());
        QVERIFY(!std::filesystem::exists(h.bankFile()));
        QVERIFY(!h.ctx->state.bankFile.isOpen());
    }

    void shouldCloseQuietlyWhenTheFileIsAlreadyGone() {
        Harness h([](const std::string&) { return LoopbackServer::ok(kBank); });
        h.start();
        std::filesystem::remove(h.bankFile());
        // The open reader still has the bank: searches go on.
        h.typeUtf8("麒麟");
        QCOMPARE(h.ctx->window.listCount(List::题目), 1);
        QVERIFY(h.window()->close());
        QVERIFY(!h.window()->isVisible());
    }
};

QTEST_MAIN(LoadTest)
#include "tst_load.moc"

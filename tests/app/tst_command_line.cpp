// The command line: the options and their answers, the bank taken from a page
// or file the user names, and the bank file in the user's cache directory when
// the program's own directory may not be written.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <csignal>

// moc cannot read the window's Chinese identifiers; it needs nothing from these.
#ifndef Q_MOC_RUN
#include "app/shell.h"
#include "support/qt_harness.h"
#include "support/qt_installed.h"
#include "support/qt_mounts.h"
#include "support/qt_texts.h"
#include "window/version.h"
#endif

using namespace vex;
using namespace vex::test;

namespace {

// Read before main, so before there is a QApplication; fixture must not need one. The status
// checks below count on its 12 questions, and the saved files are compared with it byte for byte.
const QByteArray kBank = fixture(QStringLiteral("rules_lf.gbk"));  // 12 questions

// Replaces a file of the same name, which the reload tests use to change a source. The file is
// closed on return, so the caller or another process sees all its bytes. It returns a value, so
// QVERIFY, which leaves with a bare return, cannot be used here; a failed write ends the run
// instead.
QString writeBank(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write");
    return f.fileName();
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data first fills the table for
// the slot of the same name. The tests work at three levels: the program run without a display, a
// window in this process through Harness, and an installed program driven from outside by its
// arguments and signals.
class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    // An answered option exits with 0 and writes to standard output; a fault exits with 2 and
    // writes to standard error. The texts are beginnings, not the whole output.
    void shouldAnswerTheOptions_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");  // what standard output holds ("" for nothing)
        QTest::addColumn<QString>("err");  // what standard error holds ("" for nothing)
        const QString usage = QStringLiteral("用法：vexmora [选项]");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << "";
        // The newline is part of the expected text, so nothing may follow the version on its line.
        // VEX_VERSION has to be a string literal for the three pieces to join.
        const QString version = QStringLiteral("Vexmora " VEX_VERSION "\n");
        QTest::newRow("--version") << QStringList{"--version"} << 0 << version << "";
        QTest::newRow("-v") << QStringList{"-v"} << 0 << version << "";
        QTest::newRow("help wins over a bank") << QStringList{"-b", "x", "-h"} << 0 << usage << "";
        QTest::newRow("short options combined") << QStringList{"-hv"} << 0 << usage << "";
        QTest::newRow("unknown long option")
            << QStringList{"--bogus"} << 2 << "" << QStringLiteral("未知的选项：--bogus");
        QTest::newRow("unknown short option")
            << QStringList{"-x"} << 2 << "" << QStringLiteral("未知的选项：-x");
        QTest::newRow("--bank without a source")
            << QStringList{"--bank"} << 2 << "" << QStringLiteral("选项 --bank 后面缺少题库源");
        // The message names --bank for the short form too: the parser reports a missing source
        // without a culprit, so how the option was typed is not known.
        QTest::newRow("-b without a source")
            << QStringList{"-b"} << 2 << "" << QStringLiteral("选项 --bank 后面缺少题库源");
        QTest::newRow("an empty source")
            << QStringList{"--bank="} << 2 << "" << QStringLiteral("选项 --bank 后面缺少题库源");
        QTest::newRow("an address of another kind")
            << QStringList{"-b", "ftp://127.0.0.1/bank"} << 2 << ""
            << QStringLiteral("不支持的题库地址：ftp://127.0.0.1/bank");
        QTest::newRow("a second word")
            << QStringList{"bank.html", "更多"} << 2 << "" << QStringLiteral("多余的参数：更多");
        QTest::newRow("a word beside an attached -b")
            << QStringList{"-b/path/bank.gbk", "stray"} << 2 << ""
            << QStringLiteral("多余的参数：stray");
    }
    void shouldAnswerTheOptions() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // Without a display: the answers need none, and no window can open.
        const Finished f = runWithoutDisplay(args);
        QCOMPARE(f.code, code);
        // An empty text here demands empty output. It needs its own branch because any output
        // starts with an empty string, and the check below would pass whatever was printed.
        if (out.isEmpty())
            QCOMPARE(f.out, QString());
        else
            QVERIFY2(f.out.startsWith(out), qPrintable(f.out));
        if (err.isEmpty()) {
            QCOMPARE(f.err, QString());
        } else {
            // The fault's message comes first, where it is seen, and the usage after it.
            QVERIFY2(f.err.startsWith(err), qPrintable(f.err));
            QVERIFY2(f.err.contains(QStringLiteral("用法：vexmora [选项]")), "no usage");
        }
        // Just for the help rows: the version's answer also exits with 0 but begins with another
        // word.
        if (code == 0 && out.startsWith(QStringLiteral("用法")))
            for (const char* option : {"-b, --bank", "-h, --help", "-v, --version"})
                QVERIFY2(f.out.contains(QLatin1String(option)), option);
    }

    // Each load takes the source's bytes; the status texts are a download's.
    void shouldLoadAndReloadFromTheNamedSource_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("local file") << "file";
        QTest::newRow("file:// address") << "url";
        QTest::newRow("http address") << "http";
    }
    void shouldLoadAndReloadFromTheNamedSource() {
        QFETCH(QString, kind);
        QTemporaryDir sourceDir;
        // The server's handler holds this by reference and reads it at each request, so a later
        // assignment changes what the next download gets. It is declared before the harness so
        // that it outlives the server.
        QByteArray served = kBank;
        Harness h([&](const std::string&) { return LoopbackServer::ok(served); });
        const QString file = writeBank(sourceDir, QStringLiteral("题库源.html"), kBank);
        platform::BankSource source;
        if (kind == u"http") {
            source.kind = platform::BankSource::Kind::Web;
            source.address = h.server.url("/bank.html");
        } else {
            source.kind = platform::BankSource::Kind::File;
            source.file = file.toStdString();
        }
        // Set before start, which does the first load from it. No wait follows start or the menu
        // action below: both must return with the load over and its status shown.
        h.ctx->state.bankSource = source;
        h.start();
        // Compares the part before the first 耗, with the blanks that end it; the rest of the
        // status is left out.
        QCOMPARE(screen(h.status()).section(u'耗', 0, 0),
                 QStringLiteral("题库下载并载入成功！题库量：12     "));
        QFile saved(QString::fromStdString(h.bankFile().string()));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), kBank);
        // The blank after the path ends it in the request line, so a longer path or an added query
        // would fail.
        if (kind == u"http") QVERIFY(h.server.request(0).starts_with("GET /bank.html "));

        // 下载题库 goes back to the same source and takes what it holds now.
        served = "Q(one\nA\n";
        writeBank(sourceDir, QStringLiteral("题库源.html"), served);
        h.action("下载题库")->trigger();
        // The blank after the 1 matters: without it the old bank's count of 12 would match too.
        QVERIFY(screen(h.status()).startsWith(QStringLiteral("题库下载并载入成功！题库量：1 ")));
    }

    void shouldSayWhenTheBankFileIsMissing() {
        QTemporaryDir sourceDir;
        const QString file = writeBank(sourceDir, QStringLiteral("bank.html"), kBank);
        // Filled by position: the empty braces skip the second field, so the path has to stay
        // third.
        platform::BankSource source{platform::BankSource::Kind::File, {}, file.toStdString()};
        Harness h;
        h.ctx->state.bankSource = source;
        // Removed before the first load, so there is no earlier bank to fall back on and the
        // status is the short message alone. After a successful load the same failure adds that
        // the old bank stays, with its 12 questions.
        QFile::remove(file);
        h.start();
        QCOMPARE(screen(h.status()), QStringLiteral("题库下载失败：找不到题库文件"));
        // Once a bank is in use, it stays when the file goes again.
        writeBank(sourceDir, QStringLiteral("bank.html"), kBank);
        // Works without naming the source again: a failed first load must not make the program
        // forget it.
        h.action("下载题库")->trigger();
        QVERIFY(screen(h.status()).startsWith(QStringLiteral("题库下载并载入成功！题库量：12")));
        QFile::remove(file);
        h.action("下载题库")->trigger();
        QCOMPARE(screen(h.status()),
                 QStringLiteral("题库下载失败：找不到题库文件，继续使用已载入的题库，题库量：12"));
        // A directory cannot be read as a bank either.
        QVERIFY(QDir(sourceDir.path()).mkdir(QStringLiteral("bank.html")));
        h.action("下载题库")->trigger();
        QCOMPARE(screen(h.status()),
                 QStringLiteral("题库下载失败：找不到题库文件，继续使用已载入的题库，题库量：12"));
    }

    // The real program with --bank: the bank file beside it holds the source's
    // bytes, and is gone after a close.
    void shouldStartWithABankOption_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("relative path") << "relative";
        QTest::newRow("-b with its value attached") << "attached";
        QTest::newRow("one word, as a dropped file") << "word";
        QTest::newRow("file:// address") << "url";
        QTest::newRow("http address") << "http";
    }
    void shouldStartWithABankOption() {
        QFETCH(QString, kind);
        QTemporaryDir sourceDir;
        writeBank(sourceDir, QStringLiteral("题库 源.html"), kBank);
        // Runs for all the rows, though just the http one asks it for anything.
        LoopbackServer server([](const std::string&) { return LoopbackServer::ok(kBank); });
        const QString path = sourceDir.filePath(QStringLiteral("题库 源.html"));
        QStringList args;
        if (kind == u"relative")
            args = QStringList{QStringLiteral("--bank"), QStringLiteral("题库 源.html")};
        else if (kind == u"attached")
            args = QStringList{QStringLiteral("-b") + path};
        else if (kind == u"word")
            args = QStringList{path};
        else if (kind == u"url")
            args = QStringList{QStringLiteral("--bank"), QUrl::fromLocalFile(path).toString()};
        else
            args = QStringList{QStringLiteral("--bank"),
                               QString::fromStdString(server.url("/any/page.html"))};
        // Declared after the source directory and the server, so it is destroyed first and the
        // program does not outlast what it loads from.
        Installed app;
        // Must come before the start: the "relative" row passes a bare file name, which can be
        // found from this directory alone.
        app.process.setWorkingDirectory(sourceDir.path());
        app.start(0, args);
        // The load happens in another process, so the file is polled, for up to a minute.
        QTRY_COMPARE_WITH_TIMEOUT(app.bankBytes(), kBank, 60000);
        if (kind == u"http") QCOMPARE(server.requestCount(), 1);
        // The program has to treat the signal as a request to close. Killed by it, it would
        // neither exit with 0 nor remove its bank file, which the next lines check.
        app.signal(SIGTERM);
        QVERIFY(app.finished());
        QCOMPARE(app.process.exitCode(), 0);
        QVERIFY(!QFile::exists(app.bankFile));
    }

    void shouldKeepTheBankInTheCacheWhenTheProgramsDirectoryIsReadOnly() {
        // A home of the test's own keeps the cache of the user who runs the tests out of it.
        QTemporaryDir programDir, home, sourceDir;
        const QString source = writeBank(sourceDir, QStringLiteral("bank.html"), kBank);
        Mount mount{programDir.path()};  // undone after the program has ended
        Installed app(programDir.path());
        // Permission bits do not stop root from writing, so root needs a read-only mount; for
        // other users it is enough to take the write bit away. Reading and entering stay allowed,
        // or the program could not start.
        if (geteuid() == 0) {
            if (!mount.readOnly()) QSKIP("cannot mount read-only here");
        } else {
            QVERIFY(QFile::setPermissions(programDir.path(),
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        // Gives the write bit back on each way out, a failed check's early return included, since
        // QTemporaryDir cannot empty a directory it may not write. Declared after programDir, it
        // runs before that one's removal.
        const auto writable = qScopeGuard([&] {
            QFile::setPermissions(programDir.path(), QFileDevice::ReadOwner |
                                                         QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner);
        });
        // Starts from the real environment, so that the display and library settings reach the
        // program, and then replaces the home.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        // Not named .cache, so the two rounds use different directories and the second cannot pass
        // on what the first left behind.
        const QString cache = home.filePath(QStringLiteral("xdg-cache"));
        const QString cached = cache + QStringLiteral("/vexmora/题库.tk");

        // The same installed program is started twice, which works because each round waits for
        // its end. The variable must be removed in the second round: env still holds the first
        // round's value, and the system's environment may set one as well.
        for (const bool viaXdg : {true, false}) {
            // $XDG_CACHE_HOME/vexmora, or ~/.cache/vexmora without it.
            if (viaXdg)
                env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
            else
                env.remove(QStringLiteral("XDG_CACHE_HOME"));
            app.start(0, {QStringLiteral("-b"), source}, env);
            const QString bankFile =
                viaXdg ? cached : home.filePath(QStringLiteral(".cache/vexmora/题库.tk"));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(bankFile), 60000);
            QFile f(bankFile);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), kBank);
            // The fallback replaces the usual place: no bank file may appear beside the program.
            QVERIFY(!QFile::exists(app.bankFile));
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(QFileInfo(bankFile).path()).constData(), &st), 0);
            // The mask drops the file type: a directory's 040700 becomes 0700. One made with the
            // common default of 0755 would fail here.
            QCOMPARE(st.st_mode & 0777, 0700u);  // the user's alone
            app.signal(SIGTERM);
            QVERIFY(app.finished());
            QCOMPARE(app.process.exitCode(), 0);
            QVERIFY(!QFile::exists(bankFile));
        }
    }
};

// Supplies main, which creates the application object and runs the slots. The moc output is
// included below it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(CommandLineTest)
#include "tst_command_line.moc"

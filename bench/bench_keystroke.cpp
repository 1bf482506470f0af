// One keystroke through the real handler path (edit box -> search -> lists ->
// status), offscreen, on banks made by tools/make-bank, timed beside ripgrep and
// GNU grep on the same file in the same run:
//   rg -a -A1 -e '(?-u)\xHH...' BANK | wc -c   (ripgrep takes no bytes that are not
//                                              UTF-8 after -F; the escaped bytes are
//                                              the same literal)
//   grep -F -A1 -e KEYWORD BANK | wc -c
// Pinyin and two-term keywords are compared with the literal keystroke of the
// characters they stand for, and with ripgrep of those characters.
// The similar questions of a question taken from the bank with two characters
// changed (search/similar.h, what the window lists when a keyword lists nothing)
// are timed beside the same keyword through
//   ugrep -Z2 -a -A1 KEYWORD BANK.utf8.html | wc -c   (up to two characters edited,
//                                                   on the UTF-8 copy of the bank)
//   grep -F -A1 and rg -a -A1 of it as a literal, as above.
//
//   vex_bench --bank=PATH [--bank=PATH...] [google-benchmark flags]
//   vex_bench --memory=PATH   peak memory with every question listed, and its parts
//   vex_bench --first=PATH    in a fresh process: the first listing of every
//                             question after the load, then the second
//   vex_bench --load=PATH     the load from the file, and the pinyin index made alone
//   vex_bench --small-pages --load=PATH   the same with no large pages (as a Windows
//                             program gets its memory), for bench/windows
//   vex_bench --read=PATH --region=X,Y,W,H
//                             reading the question a game shows in that region of
//                             the screen (under a display, for bench/outside), part
//                             by part, medians of 7: the capture, the preparation,
//                             the reading, and the keystroke of what was read (the
//                             search, the lists and the status bar) on the bank

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "app/shell.h"
#include "bank/bank.h"
#include "context/app_context.h"
#include "platform/qt/native_window.h"
#include "platform/qt/screen_region.h"
#include "platform/services.h"
#include "read/keyword.h"
#include "read/picture.h"
#include "read/text_reader.h"
#include "search/byte_search.h"
#include "search/pinyin_index.h"
#include "search/scanner.h"
#include "search/similar.h"
#include "text/bank_encoding.h"
#include "text/gbk.h"
#include "text/lines.h"
#include "window/command_line.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Keyword {
    std::string label;  // the class of a literal keyword, or what a typed one is
    QString text;
    std::string gbk;
    std::string chars;  // a typed keyword: the GBK characters it stands for
    qint64 expected = 0;
};

// Medians of wall-clock time and, as the machine may be shared, of processor
// time (this thread's; a command's and its children's).
struct Result {
    double warmMs = 0;  // the lists reuse the row memory of the search before
    double coldMs = 0;  // the first search after a load, with no row memory yet
    double rgMs = 0;
    double grepMs = 0;
    double warmCpuMs = 0, rgCpuMs = 0;
    std::int64_t rows = 0;
};

// One loaded program per bank, kept across benchmarks.
struct LoadedBank {
    QTemporaryDir dir;
    std::unique_ptr<vex::AppContext> ctx;
    QLineEdit* edit = nullptr;
};

// The similar search of a bank beside ugrep, grep and ripgrep.
struct SimilarResult {
    std::string keyword;  // GBK
    std::string source;   // the question line it was taken from
    double ms = 0, cpuMs = 0, ugrepMs = 0, grepMs = 0, rgMs = 0;
    std::int64_t rows = 0;
    std::size_t pairs = 0;
};

std::map<std::string, std::unique_ptr<LoadedBank>> loaded;
std::map<std::string, SimilarResult> similarResults;            // by bank file name
std::map<std::pair<std::string, std::string>, Result> results;  // (bank, keyword gbk) -> times

std::string fileName(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

std::string toGbk(const QString& text) {
    return vex::platform::utf16ToGbk(std::u16string_view(
        reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

// A context whose download reads the bank file as `--bank FILE` does, afresh at
// every load, into memory of its own as a download does.
LoadedBank& load(const std::string& bank) {
    auto& slot = loaded[bank];
    if (slot) return *slot;
    slot = std::make_unique<LoadedBank>();
    vex::platform::Services services;
    const vex::platform::BankSource source{
        vex::platform::BankSource::Kind::File, {}, std::filesystem::path(bank)};
    services.httpGet = [source](const std::string&, std::stop_token,
                                const vex::platform::HttpProgress&) {
        return vex::platform::fetchBank(source);
    };
    services.programDirectory = [b = slot.get()] {
        return std::filesystem::path(b->dir.path().toStdString());
    };
    slot->ctx = std::make_unique<vex::AppContext>(services);
    slot->ctx->window.loadWindow(vex::routingTable(*slot->ctx));
    slot->edit = vex::platform::nativeWindow(slot->ctx->window)
                     ->findChild<QLineEdit*>(QStringLiteral("编辑框1"));
    return *slot;
}

QJsonObject classesOf(const std::string& bank) {
    QFile f(QString::fromStdString(bank + ".keywords.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object()["classes"].toObject();
}

// The first keyword of each literal class, and the literal keystrokes of the
// characters the typed keywords stand for.
std::vector<Keyword> literalKeywords(const std::string& bank) {
    const QJsonObject classes = classesOf(bank);
    std::vector<Keyword> out;
    std::set<std::string> seen;
    const auto add = [&](const std::string& label, const QJsonObject& k) {
        Keyword kw;
        kw.label = label;
        kw.text = k["utf8"].toString();
        kw.gbk = toGbk(kw.text);
        kw.expected = k["matches_charboundary"].toInteger();
        if (seen.insert(kw.gbk).second) out.push_back(kw);
    };
    for (const char* cls : {"rare", "common", "frequent", "all"})
        add(cls, classes[cls].toArray().first().toObject());
    for (const auto& t : classes["typed"].toArray()) {
        const QString chars = t.toObject()["chars"].toString();
        for (const char* cls : {"rare", "common", "frequent"})
            for (const auto& k : classes[cls].toArray())
                if (k.toObject()["utf8"].toString() == chars) add(cls, k.toObject());
    }
    return out;
}

// The typed keywords, each with the rows the plainly stated rule lists for it.
std::vector<Keyword> typedKeywords(const std::string& bank) {
    std::vector<Keyword> out;
    // The bank in the form the search reads, whatever its file's encoding.
    vex::platform::HttpResult page =
        vex::platform::fetchBank({vex::platform::BankSource::Kind::File, {}, bank});
    const vex::platform::EncodingChoice encoding = vex::platform::chooseEncoding(page.body, {});
    vex::platform::LineFile file{std::filesystem::path(bank),
                                 std::make_shared<const vex::platform::HeldBytes>(
                                     vex::platform::toProgramForm(std::move(page.body), encoding))};
    for (const auto& t : classesOf(bank)["typed"].toArray()) {
        const QJsonObject o = t.toObject();
        Keyword kw;
        kw.label = o["kind"].toString().toStdString();
        kw.text = o["utf8"].toString();
        kw.gbk = toGbk(kw.text);
        kw.chars = toGbk(o["chars"].toString());
        vex::platform::Rows q, a;
        vex::bank::scanLineByLine(file, {kw.gbk, true}, q, a);
        kw.expected = static_cast<qint64>(q.size());
        out.push_back(kw);
    }
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The whole process's processor time: a large bank's pinyin scan takes a second thread.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void keystroke(benchmark::State& state, std::string bank, Keyword keyword, bool cold) {
    LoadedBank& b = load(bank);
    std::vector<double> times, cpu;
    for (auto _ : state) {
        state.PauseTiming();
        b.edit->clear();  // both lists emptied, outside the measured keystroke
        if (cold) {
            // Their row memory goes too, as before the first search after a load.
            (void)b.ctx->window.listTakeRows(vex::platform::List::题目);
            (void)b.ctx->window.listTakeRows(vex::platform::List::答案);
        }
        state.ResumeTiming();
        const double c0 = processCpuMs();
        const auto t0 = Clock::now();
        b.edit->setText(keyword.text);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        cpu.push_back(processCpuMs() - c0);
    }
    const std::int64_t rows = b.ctx->window.listCount(vex::platform::List::题目);
    if (rows != keyword.expected) state.SkipWithError("wrong number of rows");
    state.counters["rows"] = static_cast<double>(rows);
    auto& r = results[{fileName(bank), keyword.gbk}];
    (cold ? r.coldMs : r.warmMs) = median(times);
    if (!cold) r.warmCpuMs = median(cpu);
    r.rows = rows;
}

double childrenCpuMs() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// Runs a command line over the bank without a shell's quoting of the bytes; adds
// the processor time it took to cpuMs. posix_spawn, so that the benchmark's own
// memory is not copied for the child.
double runOnce(const char* command, const std::string& pattern, const std::string& bank,
               std::vector<double>& cpuMs) {
    const char* argv[] = {"sh", "-c", command, "sh", pattern.c_str(), bank.c_str(), nullptr};
    const char* envp[] = {"LC_ALL=C", "PATH=/usr/bin:/bin", nullptr};
    const double c0 = childrenCpuMs();
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv),
                    const_cast<char* const*>(envp)) != 0)
        return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    cpuMs.push_back(childrenCpuMs() - c0);
    return wall;
}

std::string escapedBytes(const std::string& bytes) {
    std::string out = "(?-u)";
    char hex[8];
    for (const unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
    }
    return out;
}

void ripgrep(benchmark::State& state, std::string bank, Keyword keyword) {
    std::vector<double> times, cpu;
    for (auto _ : state)
        times.push_back(runOnce("rg -a -A1 -e \"$1\" \"$2\" | wc -c >/dev/null",
                                escapedBytes(keyword.gbk), bank, cpu));
    Result& r = results[{fileName(bank), keyword.gbk}];
    r.rgMs = median(times);
    r.rgCpuMs = median(cpu);
}

void grep(benchmark::State& state, std::string bank, Keyword keyword) {
    std::vector<double> times, cpu;
    for (auto _ : state)
        times.push_back(
            runOnce("grep -F -A1 -e \"$1\" \"$2\" | wc -c >/dev/null", keyword.gbk, bank, cpu));
    results[{fileName(bank), keyword.gbk}].grepMs = median(times);
}

// A question of the bank with two characters changed, as a player types one
// from memory: the first question line after the bank's middle that begins with
// 15 Chinese characters, those 15 with the 5th and the 11th changed to 甲 and 乙.
// Empty when there is none.
SimilarResult similarKeyword(std::string_view bank) {
    std::size_t pos =
        vex::platform::afterLineBreak(bank, vex::bank::lineBreakAt(bank, bank.size() / 2));
    while (pos < bank.size()) {
        const std::size_t end = vex::bank::lineBreakAt(bank, pos);
        const std::string_view line = bank.substr(pos, end - pos);
        pos = vex::platform::afterLineBreak(bank, end);
        if (!line.starts_with("Q(") || line.size() < 2 + 30) continue;
        std::string keyword(line.substr(2, 30));
        bool chinese = true;
        for (std::size_t i = 0; i < keyword.size(); i += 2)
            chinese = chinese && static_cast<unsigned char>(keyword[i]) >= 0xB0 &&
                      static_cast<unsigned char>(keyword[i + 1]) >= 0xA1;
        if (!chinese) continue;
        keyword.replace(8, 2, toGbk(QStringLiteral("甲")));
        keyword.replace(20, 2, toGbk(QStringLiteral("乙")));
        SimilarResult r;
        r.keyword = keyword;
        r.source = line;
        return r;
    }
    return {};
}

void similar(benchmark::State& state, std::string bank) {
    LoadedBank& b = load(bank);
    const vex::AppState& app = b.ctx->state;
    SimilarResult& r = similarResults[fileName(bank)];
    r = similarKeyword(app.bankFile.sharedBytes()->view());
    if (r.keyword.empty()) {
        state.SkipWithError("no question to take the keyword from");
        return;
    }
    std::vector<double> times, cpu;
    vex::platform::Rows questions, answers;
    for (auto _ : state) {
        state.PauseTiming();
        questions.clear();
        answers.clear();
        state.ResumeTiming();
        const double c0 = processCpuMs();
        const auto t0 = Clock::now();
        const vex::bank::SimilarQuery query(r.keyword);  // compiled at each keystroke
        vex::bank::findSimilar(app.bankFile.sharedBytes(), app.pinyinIndex.get(), query, questions,
                               answers);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        cpu.push_back(processCpuMs() - c0);
        r.pairs = query.pairCount();
    }
    r.ms = median(times);
    r.cpuMs = median(cpu);
    r.rows = static_cast<std::int64_t>(questions.size());
    state.counters["rows"] = static_cast<double>(r.rows);
    if (questions.empty() || questions.at(0) != r.source)
        state.SkipWithError("the question the keyword was taken from is not listed first");
}

// The bank's UTF-8 copy, bank-N.utf8.html beside bank-N.html.
std::string utf8Copy(const std::string& bank) {
    const std::string suffix = ".html";
    if (!bank.ends_with(suffix) || bank.ends_with(".utf8.html")) return {};
    return bank.substr(0, bank.size() - suffix.size()) + ".utf8.html";
}

// A field of /proc/self/status in MiB: VmHWM (the peak resident size) or VmRSS.
double statusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field))) / 1024.0;
    return 0;
}

constexpr double kMiB = 1024.0 * 1024.0;

int memoryMode(const std::string& bank) {
    LoadedBank& b = load(bank);
    const double loadPeakMiB = statusMiB("VmHWM:");
    const vex::AppState& state = b.ctx->state;
    const double bankMiB = static_cast<double>(state.bankFile.byteSize()) / kMiB;
    const double indexMiB = static_cast<double>(state.pinyinIndex->memoryBytes()) / kMiB;
    const double beforeMiB = statusMiB("VmRSS:");
    // Start the peak afresh, so it tells what listing every question costs.
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    b.edit->setText(QStringLiteral("Q("));
    const double peakMiB = statusMiB("VmHWM:");
    const auto rows = b.ctx->window.listCount(vex::platform::List::题目);
    const double rowsMiB = 2.0 * static_cast<double>(rows) * sizeof(std::uint32_t) / kMiB;
    const double fileMiB =
        static_cast<double>(QFileInfo(QString::fromStdString(bank)).size()) / kMiB;
    std::printf("memory: peak RSS during the load %.1f MiB\n", loadPeakMiB);
    std::printf("memory: %lld rows listed, peak RSS %.1f MiB, bank file %.1f MiB, ratio %.2f\n",
                static_cast<long long>(rows), peakMiB, fileMiB, peakMiB / fileMiB);
    std::printf(
        "memory: parts: the bank held %.1f MiB (%.2f), pinyin index %.1f MiB (%.2f), row "
        "references %.1f MiB (%.2f), the rest (toolkit, program, heap) %.1f MiB (%.2f); "
        "resident before listing %.1f MiB\n",
        bankMiB, bankMiB / fileMiB, indexMiB, indexMiB / fileMiB, rowsMiB, rowsMiB / fileMiB,
        peakMiB - bankMiB - indexMiB - rowsMiB, (peakMiB - bankMiB - indexMiB - rowsMiB) / fileMiB,
        beforeMiB);
    loaded.clear();
    return 0;
}

double timeMs(const std::function<void()>& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

int firstMode(const std::string& bank) {
    LoadedBank& b = load(bank);
    const double first = timeMs([&] { b.edit->setText(QStringLiteral("Q(")); });
    const auto rows = b.ctx->window.listCount(vex::platform::List::题目);
    b.edit->clear();
    const double second = timeMs([&] { b.edit->setText(QStringLiteral("Q(")); });
    std::printf("first: %lld rows, first listing %.1f ms, second %.1f ms\n",
                static_cast<long long>(rows), first, second);
    loaded.clear();
    return 0;
}

int loadMode(const std::string& bank, bool smallPages) {
    LoadedBank& b = load(bank);  // the first load, not counted
    std::vector<double> loads, indexes;
    for (int i = 0; i < 7; ++i) {
        loads.push_back(timeMs([&] { vex::bank::reloadBank(*b.ctx); }));
        indexes.push_back(timeMs([&] {
            const vex::bank::PinyinIndex index(b.ctx->state.bankFile.sharedBytes());
            benchmark::DoNotOptimize(index.lines().size());
        }));
    }
    const double load = median(loads), index = median(indexes);
    // The index is made while the page is written, so the load is not the sum.
    std::printf(
        "load: %s%s, median of 7: the load %.1f ms; the pinyin index made alone %.1f ms (the load "
        "makes it while the page is written)\n",
        fileName(bank).c_str(), smallPages ? ", 4 KiB pages only" : "", load, index);
    loaded.clear();
    return 0;
}

std::string utf8(const std::string& gbk);

// The parts of a reading, each timed alone on the same picture. The captures
// come first, before the bank's window is shown on the display (it could come
// over the region).
int readMode(const std::string& bank, const vex::platform::Rect& region) {
    constexpr int kRuns = 7;
    std::vector<double> captures, prepares, reads, searches;
    std::optional<vex::platform::ScreenPicture> shot;
    for (int i = 0; i < kRuns; ++i)
        captures.push_back(timeMs([&] { shot = vex::platform::grabScreenRegion(region); }));
    if (!shot) {
        std::fprintf(stderr, "vex_bench: nothing captured in the region\n");
        return 1;
    }
    const vex::read::Picture picture{shot->width, shot->height, shot->pixels};
    std::vector<vex::read::Box> lines;
    for (int i = 0; i < kRuns; ++i)
        prepares.push_back(timeMs([&] { lines = vex::read::textLines(picture); }));
    vex::read::TextReader reader{std::string(VEX_OCR_MODEL_DIR)};
    auto reading = reader.read(picture);  // waits for the engine
    for (int i = 0; i < kRuns; ++i)
        reads.push_back(timeMs([&] { reading = reader.read(picture); }));
    const std::string keyword =
        reading ? vex::read::questionOfReading(*reading).keyword : std::string();
    if (keyword.empty()) {
        std::fprintf(stderr, "vex_bench: nothing read in the region\n");
        return 1;
    }
    const QString text = QString::fromStdString(utf8(keyword));
    LoadedBank& b = load(bank);
    for (int i = 0; i < kRuns; ++i) {
        b.edit->clear();
        searches.push_back(timeMs([&] { b.edit->setText(text); }));
    }
    const auto rows = b.ctx->window.listCount(vex::platform::List::题目);
    std::printf(
        "read: %s, medians of %d: capture %.2f ms, lines split %.2f ms (%zu), read %.1f ms, "
        "search %.1f ms (%lld rows); read as %s\n",
        fileName(bank).c_str(), kRuns, median(captures), median(prepares), lines.size(),
        median(reads), median(searches), static_cast<long long>(rows), utf8(keyword).c_str());
    loaded.clear();
    return 0;
}

std::string utf8(const std::string& gbk) {
    const std::u16string u = vex::platform::gbkToUtf16(gbk);
    return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size())).toStdString();
}

void similarOthers(benchmark::State& state, std::string bank, int which) {
    SimilarResult& r = similarResults[fileName(bank)];
    if (r.keyword.empty()) {
        state.SkipWithError("no keyword: the similar search did not run");
        return;
    }
    std::vector<double> times, cpu;
    for (auto _ : state) {
        if (which == 0)
            times.push_back(runOnce("ugrep -Z2 -a -A1 -e \"$1\" \"$2\" | wc -c >/dev/null",
                                    utf8(r.keyword), utf8Copy(bank), cpu));
        else if (which == 1)
            times.push_back(
                runOnce("grep -F -A1 -e \"$1\" \"$2\" | wc -c >/dev/null", r.keyword, bank, cpu));
        else
            times.push_back(runOnce("rg -a -A1 -e \"$1\" \"$2\" | wc -c >/dev/null",
                                    escapedBytes(r.keyword), bank, cpu));
    }
    (which == 0 ? r.ugrepMs : which == 1 ? r.grepMs : r.rgMs) = median(times);
}

void printTables(const std::vector<std::string>& banks,
                 const std::map<std::string, std::vector<Keyword>>& literal,
                 const std::map<std::string, std::vector<Keyword>>& typed) {
    for (const std::string& bank : banks) {
        const std::string name = fileName(bank);
        std::printf("\n%s: literal keystrokes (ms, medians; cpu: processor time)\n", name.c_str());
        std::printf("%-12s %-9s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n", "keyword", "class",
                    "rows", "warm", "cold", "rg", "grep", "warm/rg", "cold/rg", "cpu", "rg cpu",
                    "cpu/rg");
        for (const Keyword& k : literal.at(bank)) {
            const Result& r = results[{name, k.gbk}];
            if (r.warmMs == 0) continue;  // not run
            if (r.rgMs == 0) {            // keystrokes only
                std::printf("%-12s %-9s %8lld %8.2f %8.2f %8s %8s %8s %8s %8.2f\n",
                            utf8(k.gbk).c_str(), k.label.c_str(), static_cast<long long>(r.rows),
                            r.warmMs, r.coldMs, "-", "-", "-", "-", r.warmCpuMs);
                continue;
            }
            std::printf("%-12s %-9s %8lld %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f\n",
                        utf8(k.gbk).c_str(), k.label.c_str(), static_cast<long long>(r.rows),
                        r.warmMs, r.coldMs, r.rgMs, r.grepMs, r.warmMs / r.rgMs, r.coldMs / r.rgMs,
                        r.warmCpuMs, r.rgCpuMs, r.warmCpuMs / r.rgCpuMs);
        }
        std::printf(
            "\n%s: pinyin and two-term keystrokes beside the literal keystroke of the same "
            "characters and rg of them (ms, medians; a ratio to the literal takes the worse "
            "of warm and cold)\n",
            name.c_str());
        std::printf("%-12s %-9s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s  %s\n", "keyword",
                    "chars", "rows", "warm", "cold", "lit warm", "lit cold", "/literal", "/rg",
                    "cpu", "lit cpu", "/lit cpu", "/rg cpu", "what");
        for (const Keyword& k : typed.at(bank)) {
            const Result& r = results[{name, k.gbk}];
            const Result& lit = results[{name, k.chars}];
            if (r.warmMs == 0) continue;
            std::printf(
                "%-12s %-9s %8lld %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f  "
                "%s\n",
                utf8(k.gbk).c_str(), utf8(k.chars).c_str(), static_cast<long long>(r.rows),
                r.warmMs, r.coldMs, lit.warmMs, lit.coldMs,
                std::max(r.warmMs / lit.warmMs, r.coldMs / lit.coldMs),
                std::max(r.warmMs, r.coldMs) / lit.rgMs, r.warmCpuMs, lit.warmCpuMs,
                r.warmCpuMs / lit.warmCpuMs, r.warmCpuMs / lit.rgCpuMs, k.label.c_str());
        }
        const auto sim = similarResults.find(name);
        if (sim == similarResults.end() || sim->second.ms == 0) continue;
        const SimilarResult& r = sim->second;
        std::printf(
            "\n%s: similar questions of a 15-character question with two characters changed, "
            "beside ugrep -Z2 -a -A1 (the UTF-8 copy), grep -F -A1 and rg -a -A1 of it as a "
            "literal (ms, medians; cpu: processor time, both scan threads)\n",
            name.c_str());
        std::printf("%-32s %5s %5s %8s %8s %8s %8s %8s %8s %10s\n", "keyword", "pairs", "rows",
                    "similar", "cpu", "ugrep", "grep", "rg", "/ugrep", "/min(g,rg)");
        const double fastest = std::min(r.grepMs, r.rgMs);
        std::printf("%-32s %5zu %5lld %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %10.2f\n",
                    utf8(r.keyword).c_str(), r.pairs, static_cast<long long>(r.rows), r.ms, r.cpuMs,
                    r.ugrepMs, r.grepMs, r.rgMs, r.ugrepMs > 0 ? r.ms / r.ugrepMs : 0,
                    fastest > 0 ? r.ms / fastest : 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> banks;
    std::string memoryBank, firstBank, loadBank, readBank;
    std::optional<vex::platform::Rect> region;
    bool smallPages = false;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--bank=", 0) == 0)
            banks.push_back(a.substr(7));
        else if (a.rfind("--memory=", 0) == 0)
            memoryBank = a.substr(9);
        else if (a.rfind("--first=", 0) == 0)
            firstBank = a.substr(8);
        else if (a.rfind("--load=", 0) == 0)
            loadBank = a.substr(7);
        else if (a == "--small-pages")
            smallPages = true;
        else if (a.rfind("--read=", 0) == 0)
            readBank = a.substr(7);
        else if (a.rfind("--region=", 0) == 0)
            region = vex::platform::parseRegion(a.substr(9));
        else
            rest.push_back(argv[i]);
    }
    // Every page of the process 4 KiB from now on, whatever the program asks for
    // (madvise): how the load fares where no large pages are to be had.
    if (smallPages && prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) {
        std::perror("prctl(PR_SET_THP_DISABLE)");
        return 1;
    }
    // Offscreen but for the reading, which captures the display's screen.
    if (readBank.empty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!readBank.empty() && !region) {
        std::fprintf(stderr, "vex_bench: --read needs --region=X,Y,W,H\n");
        return 2;
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    if (!readBank.empty()) return readMode(readBank, *region);
    if (!memoryBank.empty()) return memoryMode(memoryBank);
    if (!firstBank.empty()) return firstMode(firstBank);
    if (!loadBank.empty()) return loadMode(loadBank, smallPages);

    std::map<std::string, std::vector<Keyword>> literal, typed;
    for (const std::string& bank : banks) {
        const std::string name = fileName(bank);
        literal[bank] = literalKeywords(bank);
        typed[bank] = typedKeywords(bank);
        for (const Keyword& k : literal[bank]) {
            const std::string id = name + "/" + utf8(k.gbk);
            for (const bool cold : {false, true})
                benchmark::RegisterBenchmark(
                    ((cold ? "keystroke-cold/" : "keystroke/") + id).c_str(), keystroke, bank, k,
                    cold)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            benchmark::RegisterBenchmark(("rg/" + id).c_str(), ripgrep, bank, k)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("grep/" + id).c_str(), grep, bank, k)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        for (const Keyword& k : typed[bank])
            for (const bool cold : {false, true})
                benchmark::RegisterBenchmark(
                    ((cold ? "keystroke-cold/" : "keystroke/") + name + "/" + utf8(k.gbk)).c_str(),
                    keystroke, bank, k, cold)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
        benchmark::RegisterBenchmark(("similar/" + name).c_str(), similar, bank)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        const std::string copy = utf8Copy(bank);
        if (!copy.empty() && QFileInfo::exists(QString::fromStdString(copy)))
            benchmark::RegisterBenchmark(("similar-ugrep/" + name).c_str(), similarOthers, bank, 0)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        benchmark::RegisterBenchmark(("similar-grep/" + name).c_str(), similarOthers, bank, 1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("similar-rg/" + name).c_str(), similarOthers, bank, 2)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    int benchArgc = static_cast<int>(rest.size());
    benchmark::Initialize(&benchArgc, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    loaded.clear();  // the windows go before the application does
    printTables(banks, literal, typed);
    return 0;
}

// One keystroke through the real handler path (edit box -> search -> lists ->
// status), offscreen, on banks made by tools/make-bank, timed beside
// `grep -F -A1 KEYWORD bank | wc -c` on the same file in the same run.
//
//   vex_bench --bank=PATH [--bank=PATH...] [google-benchmark flags]
//   vex_bench --memory=PATH      peak memory with every question listed

#include <benchmark/benchmark.h>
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
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "app/shell.h"
#include "context/app_context.h"
#include "platform/gbk.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Keyword {
    std::string cls;
    QString text;
    std::string gbk;
    qint64 expected = 0;
};

struct Result {
    double oursMs = 0;  // warm: the lists reuse the row memory of the search before
    double coldMs = 0;  // cold: the first search after a load, with no row memory yet
    double grepMs = 0;
    std::int64_t rows = 0;
};

// One loaded program per bank, kept across benchmarks.
struct LoadedBank {
    QTemporaryDir dir;
    std::string body;
    std::unique_ptr<vex::AppContext> ctx;
    QLineEdit* edit = nullptr;
};

std::map<std::string, std::unique_ptr<LoadedBank>> loaded;
std::map<std::pair<std::string, std::string>, Result> results;  // (bank, class) -> times

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

LoadedBank& load(const std::string& bank) {
    auto& slot = loaded[bank];
    if (slot) return *slot;
    slot = std::make_unique<LoadedBank>();
    slot->body = readAll(bank);
    vex::platform::Services services;
    services.httpGet = [b = slot.get()](const std::string&) {
        return vex::platform::HttpResult{vex::platform::HttpResult::Failure::None, 200,
                                         std::move(b->body)};
    };
    services.programDirectory = [b = slot.get()] {
        return std::filesystem::path(b->dir.path().toStdString());
    };
    slot->ctx = std::make_unique<vex::AppContext>(services);
    slot->ctx->window.loadWindow(vex::routingTable(*slot->ctx));
    slot->edit = slot->ctx->window.widget()->findChild<QLineEdit*>(QStringLiteral("编辑框1"));
    return *slot;
}

std::vector<Keyword> keywordsOf(const std::string& bank) {
    QFile f(QString::fromStdString(bank + ".keywords.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QJsonObject classes = QJsonDocument::fromJson(f.readAll()).object()["classes"].toObject();
    std::vector<Keyword> out;
    for (const char* cls : {"rare", "common", "frequent", "all"}) {
        const QJsonObject first = classes[cls].toArray().first().toObject();
        Keyword k;
        k.cls = cls;
        k.text = first["utf8"].toString();
        k.gbk = vex::platform::utf16ToGbk(
            std::u16string_view(reinterpret_cast<const char16_t*>(k.text.utf16()),
                                static_cast<std::size_t>(k.text.size())));
        k.expected = first["matches_charboundary"].toInteger();
        out.push_back(k);
    }
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void keystroke(benchmark::State& state, std::string bank, Keyword keyword, bool cold) {
    LoadedBank& b = load(bank);
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        b.edit->clear();  // both lists emptied, outside the measured keystroke
        if (cold) {
            // Their row memory goes too, as before the first search after a load.
            (void)b.ctx->window.listTakeRows(vex::platform::List::题目);
            (void)b.ctx->window.listTakeRows(vex::platform::List::答案);
        }
        state.ResumeTiming();
        const auto t0 = Clock::now();
        b.edit->setText(keyword.text);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    const std::int64_t rows = b.ctx->window.listCount(vex::platform::List::题目);
    if (rows != keyword.expected) state.SkipWithError("wrong number of rows");
    state.counters["rows"] = static_cast<double>(rows);
    auto& r =
        results[{QFileInfo(QString::fromStdString(bank)).fileName().toStdString(), keyword.cls}];
    (cold ? r.coldMs : r.oursMs) = median(times);
    r.rows = rows;
}

// Runs grep -F -A1 KEYWORD BANK | wc -c without a shell's quoting of the bytes.
double grepOnce(const std::string& bank, const std::string& keyword) {
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("LC_ALL", "C", 1);
        execl("/bin/sh", "sh", "-c", "grep -F -A1 -e \"$1\" \"$2\" | wc -c >/dev/null", "sh",
              keyword.c_str(), bank.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void grep(benchmark::State& state, std::string bank, Keyword keyword) {
    std::vector<double> times;
    for (auto _ : state) times.push_back(grepOnce(bank, keyword.gbk));
    results[{QFileInfo(QString::fromStdString(bank)).fileName().toStdString(), keyword.cls}]
        .grepMs = median(times);
}

// VmHWM of /proc/self/status: the peak resident size.
double peakRssMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

int memoryMode(const std::string& bank) {
    std::vector<Keyword> keywords = keywordsOf(bank);
    LoadedBank& b = load(bank);
    const double loadPeakMiB = peakRssMiB();
    // Start the peak afresh, so it tells what listing every question costs.
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    b.edit->setText(QStringLiteral("Q("));
    const double peakMiB = peakRssMiB();
    std::printf("memory: peak RSS during the load %.1f MiB\n", loadPeakMiB);
    const double fileMiB =
        static_cast<double>(QFileInfo(QString::fromStdString(bank)).size()) / (1024.0 * 1024.0);
    std::printf(
        "memory: %lld rows listed, peak RSS %.1f MiB, bank %.1f MiB, ratio %.2f (goal < 3)\n",
        static_cast<long long>(b.ctx->window.listCount(vex::platform::List::题目)), peakMiB,
        fileMiB, peakMiB / fileMiB);
    loaded.clear();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<std::string> banks;
    std::string memoryBank;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--bank=", 0) == 0)
            banks.push_back(a.substr(7));
        else if (a.rfind("--memory=", 0) == 0)
            memoryBank = a.substr(9);
        else
            rest.push_back(argv[i]);
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    if (!memoryBank.empty()) return memoryMode(memoryBank);

    for (const std::string& bank : banks) {
        const std::string name = QFileInfo(QString::fromStdString(bank)).fileName().toStdString();
        for (const Keyword& k : keywordsOf(bank)) {
            for (const bool cold : {false, true})
                benchmark::RegisterBenchmark(
                    ((cold ? "keystroke-cold/" : "keystroke/") + name + "/" + k.cls).c_str(),
                    keystroke, bank, k, cold)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            benchmark::RegisterBenchmark(("grep/" + name + "/" + k.cls).c_str(), grep, bank, k)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    int benchArgc = static_cast<int>(rest.size());
    benchmark::Initialize(&benchArgc, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    loaded.clear();  // the windows go before the application does
    std::printf("\n%-14s %-9s %10s %9s %9s %9s %9s %9s\n", "bank", "keyword", "rows", "warm ms",
                "cold ms", "grep ms", "warm/grep", "cold/grep");
    for (const auto& [key, r] : results)
        std::printf("%-14s %-9s %10lld %9.3f %9.3f %9.3f %9.2f %9.2f\n", key.first.c_str(),
                    key.second.c_str(), static_cast<long long>(r.rows), r.oursMs, r.coldMs,
                    r.grepMs, r.grepMs > 0 ? r.oursMs / r.grepMs : 0.0,
                    r.grepMs > 0 ? r.coldMs / r.grepMs : 0.0);
    return 0;
}

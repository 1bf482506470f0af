#include "platform/command_line.h"

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <shellapi.h>
#include <shlwapi.h>

#include <cstdio>
#include <cwctype>
#include <vector>

#include "platform/win32/screen_text.h"

namespace vex::platform {
namespace {

// The arguments as the user typed them, in UTF-16: argv holds them in the ANSI
// code page, which cannot hold every path.
std::vector<std::wstring> wideArguments() {
    std::vector<std::wstring> args;
    int n = 0;
    if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &n)) {
        for (int i = 0; i < n; ++i) args.emplace_back(argv[i]);
        LocalFree(argv);
    }
    return args;
}

std::wstring lower(std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

// The scheme of an address ("http" of "http://..."), or "" for a path.
std::wstring schemeOf(const std::wstring& source) {
    const std::size_t colon = source.find(L"://");
    if (colon == std::wstring::npos || colon < 2) return {};  // "C:\..." has a one-letter "scheme"
    for (std::size_t i = 0; i < colon; ++i) {
        const wchar_t c = source[i];
        const bool ok = std::iswalpha(c) ||
                        (i > 0 && (std::iswdigit(c) || c == L'+' || c == L'-' || c == L'.'));
        if (!ok || c > 0x7F) return {};
    }
    return lower(source.substr(0, colon));
}

std::filesystem::path absolute(const std::wstring& path) {
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return std::filesystem::path(path);
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    full.resize(got);
    return std::filesystem::path(full);
}

}  // namespace

CommandLine parseCommandLine(int, char**) {
    const std::vector<std::wstring> args = wideArguments();
    CommandLine line;
    line.program = args.empty() ? Text("vexmora") : fromScreen(args[0]);
    const auto fail = [&line](CommandLine::Fault fault, std::wstring_view culprit) {
        line.action = CommandLine::Action::UsageError;
        line.fault = fault;
        line.culprit = fromScreen(culprit);
        return line;
    };

    // The rules of the Linux build: -b SOURCE, --bank SOURCE, --bank=SOURCE, -h,
    // --help, -v, --version; help before version before anything else.
    bool help = false, version = false, hasBank = false;
    std::wstring bank;
    std::vector<std::wstring> positional;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        if (a == L"--") {
            positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1,
                              args.end());
            break;
        }
        if (a == L"-h" || a == L"--help") {
            help = true;
        } else if (a == L"-v" || a == L"--version") {
            version = true;
        } else if (a == L"-b" || a == L"--bank") {
            if (i + 1 >= args.size()) return fail(CommandLine::Fault::MissingSource, {});
            bank = args[++i];
            hasBank = true;
        } else if (a.rfind(L"--bank=", 0) == 0) {
            bank = a.substr(7);
            hasBank = true;
        } else if (a.size() > 1 && a[0] == L'-') {
            return fail(CommandLine::Fault::UnknownOption,
                        a.rfind(L"--", 0) == 0 ? a : a.substr(0, 2));
        } else {
            positional.push_back(a);
        }
    }
    if (help) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (version) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    if (!positional.empty()) return fail(CommandLine::Fault::ExtraArgument, positional.front());
    if (!hasBank) return line;
    if (bank.empty()) return fail(CommandLine::Fault::MissingSource, {});

    const std::wstring scheme = schemeOf(bank);
    if (scheme.empty()) {
        line.source.kind = BankSource::Kind::File;
        line.source.file = absolute(bank);
    } else if (scheme == L"http" || scheme == L"https") {
        line.source.kind = BankSource::Kind::Web;
        line.source.address = toUtf8(bank);
    } else if (scheme == L"file") {
        wchar_t path[32768];
        DWORD n = static_cast<DWORD>(std::size(path));
        if (PathCreateFromUrlW(bank.c_str(), path, &n, 0) != S_OK)
            return fail(CommandLine::Fault::UnsupportedSource, bank);
        line.source.kind = BankSource::Kind::File;
        line.source.file = absolute(path);
    } else {
        return fail(CommandLine::Fault::UnsupportedSource, bank);
    }
    return line;
}

void printText(std::string_view gbk, bool toStandardError) {
    const DWORD which = toStandardError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    HANDLE out = GetStdHandle(which);
    // A GUI program started from a console has no handles of its own: write to
    // the console it was started from.
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        if (AttachConsole(ATTACH_PARENT_PROCESS)) out = GetStdHandle(which);
    }
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    const std::wstring text = toScreenWhole(gbk);
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
        const std::string utf8 = toUtf8(text);
        WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    }
}

}  // namespace vex::platform

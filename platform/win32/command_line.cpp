#include "platform/console.h"

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <shellapi.h>
#include <shlwapi.h>

#include <cwchar>

#include "platform/win32/screen_text.h"
#include "text/paths.h"

namespace vex::platform {
namespace {

// Where to write: the handle the program inherited (a console, a pipe, a file)
// or else the console of the program that started it. Nothing for a program
// started from Explorer or a shortcut.
HANDLE outputHandle(DWORD which) {
    HANDLE out = GetStdHandle(which);
    // A GUI program started from a console has no handles of its own.
    if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS))
        out = GetStdHandle(which);
    return out == INVALID_HANDLE_VALUE ? nullptr : out;
}

// False when there was nowhere to write.
bool write(std::string_view gbk, DWORD which) {
    HANDLE out = outputHandle(which);
    if (out == nullptr) return false;
    const std::wstring text = toScreenWhole(gbk);
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
        const std::string utf8 = utf8FromUtf16(
            std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
        WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    }
    return true;
}

}  // namespace

std::vector<std::u16string> commandLineArguments(int, char**) {
    // argv holds the arguments in the ANSI code page, which cannot hold every
    // path: the UTF-16 command line can.
    std::vector<std::u16string> args;
    int n = 0;
    if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &n)) {
        for (int i = 0; i < n; ++i) {
            const std::wstring_view arg(argv[i]);
            args.emplace_back(arg.begin(), arg.end());
        }
        LocalFree(argv);
    }
    return args;
}

std::optional<std::filesystem::path> pathOfFileUrl(std::u16string_view url) {
    const std::wstring address(url.begin(), url.end());
    std::wstring path(32768, L'\0');
    DWORD n = static_cast<DWORD>(path.size());
    if (PathCreateFromUrlW(address.c_str(), path.data(), &n, 0) != S_OK) return std::nullopt;
    path.resize(std::wcslen(path.c_str()));
    return std::filesystem::path(path);
}

void printText(std::string_view gbk) {
    write(gbk, STD_OUTPUT_HANDLE);
}

void printError(std::string_view gbk, std::string_view more) {
    // Started from Explorer or a shortcut: nothing would show the text, and the
    // program would seem not to start at all.
    if (write(concatTexts(gbk, more), STD_ERROR_HANDLE)) return;
    std::wstring text = toScreenWhole(gbk);
    while (!text.empty() && text.back() == L'\n') text.pop_back();
    MessageBoxW(nullptr, text.c_str(), L"Vexmora", MB_OK | MB_ICONERROR);
}

}  // namespace vex::platform

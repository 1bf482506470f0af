#include "platform/services.h"

// Files, folders and starting programs on Windows; HTTP is in http.cpp.

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <shellapi.h>

#include "platform/system/system.h"
#include "platform/win32/screen_text.h"

namespace vex::platform {
namespace {

// Fails with ERROR_FILE_EXISTS when the name is taken, so an existing file is never truncated. The
// share mode of 0 keeps others from opening the file until the handle is closed.
HANDLE openForWriting(const std::filesystem::path& path) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

}  // namespace

HttpResult fetchBank(const BankSource& source, std::chrono::milliseconds timeout,
                     std::stop_token stop, const HttpProgress& progress) {
    if (source.kind == BankSource::Kind::Web)
        return httpGet(source.address, timeout, std::move(stop), progress);
    HttpResult result;
    const HANDLE file = CreateFileW(source.file.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        result.failure = HttpResult::Failure::NoFile;
        return result;
    }
    // Read in pieces: a file that is no regular file (a pipe) has no size to trust.
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0)
        reserveLarge(result.body, static_cast<std::size_t>(size.QuadPart));
    char chunk[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
            result.failure = HttpResult::Failure::NoFile;
            std::string().swap(result.body);
            break;
        }
        if (got == 0) break;
        result.body.append(chunk, got);
    }
    CloseHandle(file);
    return result;
}

// The reading engine's model is installed beside vexmora.exe.
std::filesystem::path readingModelDirectory() {
    return programDirectory();
}

std::filesystem::path programDirectory() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A path that does not fit is cut and n equals the buffer's size: 300 characters in a
        // buffer of 260 return 260, so the buffer grows to 520 and the next try returns 300.
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(buffer).parent_path();
}

std::filesystem::path bankDirectory() {
    const std::filesystem::path program = programDirectory();
    // Only a try says whether this user may create a file here.
    const HANDLE probe =
        CreateFileW((program / L"vexmora-write-test.tmp").c_str(), GENERIC_WRITE, 0, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        // Closing the handle also removes the probe, as it was opened with
        // FILE_FLAG_DELETE_ON_CLOSE.
        CloseHandle(probe);
        return program;
    }
    wchar_t local[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return program;  // the save will say it failed
    const std::filesystem::path dir = std::filesystem::path(local) / L"Vexmora";
    if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return program;
    return dir;
}

bool writeFile(const std::filesystem::path& path, std::string_view bytes) {
    // A new file beside the old one, written and flushed, then renamed over it.
    std::filesystem::path temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = path;
        temp += L".new" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
        file = openForWriting(temp);
        // Only a taken name is worth another suffix (-0, -1 and so on); another error, such as a
        // missing folder, would recur.
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        // Pieces of at most 1 MiB keep the count within a DWORD: 2.5 MiB goes out as 1, 1 and 0.5.
        // Empty bytes skip the loop and leave an empty file.
        const DWORD n = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        ok = WriteFile(file, bytes.data() + done, n, &written, nullptr) && written == n;
        done += written;
    }
    // Flushed before the rename, so that the final name does not come to stand for data still in
    // the cache.
    ok = ok && FlushFileBuffers(file);
    // Closed before the move, which the unshared handle would block.
    CloseHandle(file);
    ok = ok && MoveFileExW(temp.c_str(), path.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}

bool deleteFile(const std::filesystem::path& path) {
    return DeleteFileW(path.c_str()) != FALSE;
}

namespace {
// One argument quoted so that the C runtime's parser gives it back whole.
std::wstring quoteArgument(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: there each is doubled and one more escapes
        // the quote, so \" becomes \\\".
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}
}  // namespace

// True means the start succeeded, not that the program has finished.
bool runCommandLine(const std::string& program, const std::string& argument) {
    const std::wstring prog = toScreenWhole(program);
    const std::wstring arg = toScreenWhole(argument);
    const DWORD attributes = GetFileAttributesW(prog.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        std::wstring commandLine = quoteArgument(prog) + L" " + quoteArgument(arg);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // No shell: the program is named on its own, the address is its one argument.
        if (!CreateProcessW(prog.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process))
            return false;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return true;
    }
    // Without a program file, only an http or https address, in lower case, goes to the shell,
    // which would otherwise open files too.
    if (arg.rfind(L"http://", 0) != 0 && arg.rfind(L"https://", 0) != 0) return false;
    return reinterpret_cast<INT_PTR>(
               ShellExecuteW(nullptr, L"open", arg.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

}  // namespace vex::platform

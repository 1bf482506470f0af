#include "platform/services.h"
#include "platform/system/system.h"
#include "window/version.h"

// HTTP on Windows: WinINet, with the system's proxy settings.

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <shellapi.h>
#include <wininet.h>

#include <atomic>
#include <memory>
#include <thread>

namespace vex::platform {
namespace {

struct InternetHandle {
    HINTERNET h = nullptr;
    ~InternetHandle() {
        if (h) InternetCloseHandle(h);
    }
};

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

HttpResult::Failure classify(DWORD error) {
    switch (error) {
        case ERROR_INTERNET_CANNOT_CONNECT:
            return HttpResult::Failure::Refused;
        case ERROR_INTERNET_NAME_NOT_RESOLVED:
            return HttpResult::Failure::HostNotFound;
        case ERROR_INTERNET_TIMEOUT:
            return HttpResult::Failure::Timeout;
        case ERROR_INTERNET_CONNECTION_RESET:
        case ERROR_INTERNET_CONNECTION_ABORTED:
        case ERROR_HTTP_INVALID_SERVER_RESPONSE:
            return HttpResult::Failure::Interrupted;
        default:
            return HttpResult::Failure::Other;
    }
}

bool queryNumber(HINTERNET request, DWORD what, DWORD& value) {
    DWORD size = sizeof value, index = 0;
    return HttpQueryInfoW(request, what | HTTP_QUERY_FLAG_NUMBER, &value, &size, &index) != FALSE;
}

std::wstring queryText(HINTERNET request, DWORD what) {
    DWORD size = 0, index = 0;
    HttpQueryInfoW(request, what, nullptr, &size, &index);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    index = 0;
    if (!HttpQueryInfoW(request, what, text.data(), &size, &index)) return {};
    text.resize(size / sizeof(wchar_t));
    return text;
}

// What the waiting thread and the worker share: when data last moved, and the
// session, which the waiting thread closes to end a transfer it gave up on (a
// stall: not every WinINet honours its own receive time-out while reading; or
// the window's close).
struct Transfer {
    std::atomic<std::int64_t> lastProgress{tickCount()};
    std::atomic<HINTERNET> session{nullptr};
    std::atomic<bool> givenUp{false};  // the waiting thread no longer waits for the result
    // The body's bytes so far and the announced total (-1: none), for the
    // waiting thread to report.
    std::atomic<std::int64_t> received{0};
    std::atomic<std::int64_t> total{-1};
    void moved() { lastProgress = tickCount(); }
    void close() {
        if (HINTERNET h = session.exchange(nullptr)) InternetCloseHandle(h);
    }
};

HttpResult fetchOnce(const std::wstring& firstUrl, std::chrono::milliseconds timeout,
                     Transfer& transfer);

// The whole GET on a worker thread; redirects are followed here, at most as many
// as the Linux build follows, and never from https to http.
HttpResult fetch(const std::wstring& firstUrl, std::chrono::milliseconds timeout,
                 Transfer& transfer) {
    HttpResult result = fetchOnce(firstUrl, timeout, transfer);
    transfer.close();
    return result;
}

HttpResult fetchOnce(const std::wstring& firstUrl, std::chrono::milliseconds timeout,
                     Transfer& transfer) {
    HttpResult result;
    transfer.session =
        InternetOpenW(L"Vexmora/" VEX_VERSION, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    const HINTERNET session = transfer.session;
    if (!session || transfer.givenUp) {  // given up before the session was there to close
        result.failure = HttpResult::Failure::Other;
        return result;
    }
    DWORD ms = static_cast<DWORD>(timeout.count());
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_SEND_TIMEOUT})
        InternetSetOptionW(session, option, &ms, sizeof ms);

    std::wstring url = firstUrl;
    for (int redirects = 0;; ++redirects) {
        if (redirects > 50) {
            result.failure = HttpResult::Failure::TooManyRedirects;
            return result;
        }
        InternetHandle request{InternetOpenUrlW(
            session, url.c_str(), nullptr, 0,
            INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES |
                INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_PRAGMA_NOCACHE,
            0)};
        if (!request.h) {
            result.failure = classify(GetLastError());
            return result;
        }
        transfer.moved();
        DWORD status = 0;
        queryNumber(request.h, HTTP_QUERY_STATUS_CODE, status);
        result.httpStatus = static_cast<int>(status);
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            const std::wstring location = queryText(request.h, HTTP_QUERY_LOCATION);
            if (location.empty()) {
                result.failure = HttpResult::Failure::HttpStatus;
                return result;
            }
            wchar_t combined[INTERNET_MAX_URL_LENGTH];
            DWORD n = INTERNET_MAX_URL_LENGTH;
            if (!InternetCombineUrlW(url.c_str(), location.c_str(), combined, &n, ICU_NO_ENCODE)) {
                result.failure = HttpResult::Failure::Other;
                return result;
            }
            const std::wstring next(combined, n);
            if (url.rfind(L"https:", 0) == 0 && next.rfind(L"https:", 0) != 0) {
                result.failure = HttpResult::Failure::Other;  // a less safe redirect
                return result;
            }
            url = next;
            continue;
        }
        if (status < 200 || status > 299) {
            result.failure = HttpResult::Failure::HttpStatus;
            return result;
        }
        // A header's value is ASCII; WinINet widened each byte to one unit. A
        // unit past ASCII can name no charset the program reads.
        for (const wchar_t unit : queryText(request.h, HTTP_QUERY_CONTENT_TYPE))
            result.contentType.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        DWORD expected = 0;
        const bool sized = queryNumber(request.h, HTTP_QUERY_CONTENT_LENGTH, expected);
        if (sized) reserveLarge(result.body, expected);
        transfer.total = sized ? static_cast<std::int64_t>(expected) : -1;
        char chunk[64 * 1024];
        for (;;) {
            DWORD got = 0;
            if (!InternetReadFile(request.h, chunk, sizeof chunk, &got)) {
                result.failure = classify(GetLastError());
                if (result.failure == HttpResult::Failure::Other)
                    result.failure = HttpResult::Failure::Interrupted;
                std::string().swap(result.body);
                return result;
            }
            if (got == 0) break;
            transfer.moved();
            result.body.append(chunk, got);
            transfer.received = static_cast<std::int64_t>(result.body.size());
        }
        if (sized && result.body.size() < expected) {
            result.failure = HttpResult::Failure::Interrupted;  // the body was cut short
            std::string().swap(result.body);
        }
        return result;
    }
}

// While a download is waited for, the window paints, moves and closes (the
// caption, its buttons and system menu, the borders, Alt+F4), but takes none of
// the player's other input: keys, clicks and the wheel in the window, the menu
// bar, drops. Those are dropped, not kept for later: kept, they would run as soon
// as the wait ends and overwrite what the load reports. (A posted key is a posted
// message to PeekMessage, so filtering by queue would not hold it back.)
bool droppedWhileWaiting(const MSG& msg) {
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST)
        return !(msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4);  // Alt+F4 closes
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) return true;
    switch (msg.message) {
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
            return msg.wParam == HTMENU;
        case WM_DROPFILES:
            DragFinish(reinterpret_cast<HDROP>(msg.wParam));  // the drop's memory is ours
            return true;
        case WM_CONTEXTMENU:
            return true;
        default:
            return false;
    }
}

}  // namespace

HttpResult httpGet(const std::string& url, std::chrono::milliseconds timeout, std::stop_token stop,
                   const HttpProgress& progress) {
    // WinINet blocks; it runs on a worker while this thread keeps the window
    // painted and lets it be moved and closed, dropping the player's other input
    // (droppedWhileWaiting). A close asked for meanwhile stops `stop`: the wait
    // gives up at once, as on Linux, and the close follows the handler's return.
    struct Shared {
        Transfer transfer;
        HttpResult result;
        std::atomic<bool> done{false};
    };
    auto shared = std::make_shared<Shared>();
    const DWORD uiThread = GetCurrentThreadId();
    std::thread worker([shared, uiThread, address = widen(url), timeout] {
        shared->result = fetch(address, timeout, shared->transfer);
        shared->done = true;
        PostThreadMessageW(uiThread, WM_NULL, 0, 0);  // wakes the wait below
    });
    // A stop from another thread wakes the wait as the worker's end does; asked
    // from this thread (the window's close), it is seen once that message returns.
    const std::stop_callback wake(stop,
                                  [uiThread] { PostThreadMessageW(uiThread, WM_NULL, 0, 0); });
    // Closing the session ends the worker's call where WinINet allows it; where it
    // does not, the worker is left to finish on its own, holding only what it shares.
    const auto giveUp = [&](HttpResult::Failure failure) {
        shared->transfer.givenUp = true;
        shared->transfer.close();
        worker.detach();
        HttpResult given;
        given.failure = failure;
        return given;
    };
    std::int64_t reported = 0;
    while (!shared->done) {
        if (stop.stop_requested()) return giveUp(HttpResult::Failure::Cancelled);
        // Reported from this thread, the window's, at each wake (every 50 ms at most).
        if (const std::int64_t received = shared->transfer.received;
            progress && received != reported)
            progress(reported = received, shared->transfer.total);
        // No data moved for the time-out: give up, as the Linux build does.
        if (tickCount() - shared->transfer.lastProgress > timeout.count())
            return giveUp(HttpResult::Failure::Timeout);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (!stop.stop_requested() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));  // for the main loop
                break;
            }
            if (droppedWhileWaiting(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    worker.join();
    return std::move(shared->result);
}

}  // namespace vex::platform

#include "platform/main_window.h"

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <commctrl.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <vector>

#include "platform/event_gate.h"
#include "platform/version.h"
#include "platform/win32/screen_text.h"

namespace vex::platform {
namespace {

constexpr wchar_t kWindowClass[] = L"VexmoraMainWindow";
constexpr wchar_t kTitle[] = L"Vexmora V" VEX_VERSION L" \u6D4B\u8BD5\u7248";  // 测试版
constexpr int kClientWidth = 480;
constexpr int kClientHeight = 186;

enum ControlId : int { kEditId = 100, kQuestionsId, kAnswersId, kStatusId };
enum MenuId : int { kMenuFirst = 200 };  // kMenuFirst + MenuItem

// The dialog's controls.
enum DialogId : int { kPromptId = 300, kNumberId };

int menuId(MenuItem item) {
    return kMenuFirst + static_cast<int>(item);
}

// A list's rows and the screen text of the rows last asked for.
struct ListData {
    HWND hwnd = nullptr;
    Rows rows;
    std::wstring shown;  // the buffer handed to the list view for one row
    Text highlight;      // the keyword marked in its rows
};

// Fills an in-memory dialog template: DLGTEMPLATE and DLGITEMTEMPLATE records,
// each word-aligned, with class and title as words.
class DialogTemplate {
public:
    DialogTemplate(const wchar_t* title, short width, short height) {
        DLGTEMPLATE t{};
        t.style = DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
        t.cx = width;
        t.cy = height;
        append(&t, sizeof t);
        word(0);  // no menu
        word(0);  // the standard dialog class
        text(title);
        word(9);  // point size of the font below
        text(L"MS Shell Dlg");
    }
    void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom,
              const wchar_t* title) {
        align(4);
        DLGITEMTEMPLATE i{};
        i.style = style | WS_CHILD | WS_VISIBLE;
        i.x = x;
        i.y = y;
        i.cx = cx;
        i.cy = cy;
        i.id = id;
        append(&i, sizeof i);
        word(0xFFFF);
        word(classAtom);
        text(title);
        word(0);  // no creation data
        auto* t = reinterpret_cast<DLGTEMPLATE*>(bytes_.data());
        ++t->cdit;
    }
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

private:
    void append(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    void word(WORD w) { append(&w, sizeof w); }
    void text(const wchar_t* s) { append(s, (wcslen(s) + 1) * sizeof(wchar_t)); }
    void align(std::size_t n) {
        while (bytes_.size() % n) bytes_.push_back(0);
    }
    std::vector<unsigned char> bytes_;
};

struct DialogState {
    std::wstring prompt;
    std::wstring initial;
    int value = 0;
    HWND* open = nullptr;  // where the open dialog is recorded, for a close request
};

INT_PTR CALLBACK numberDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            state = reinterpret_cast<DialogState*>(lParam);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            *state->open = dialog;
            SetDlgItemTextW(dialog, kPromptId, state->prompt.c_str());
            SetDlgItemTextW(dialog, kNumberId, state->initial.c_str());
            SendDlgItemMessageW(dialog, kNumberId, EM_SETSEL, 0, -1);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                wchar_t buffer[32] = {};
                GetDlgItemTextW(dialog, kNumberId, buffer, 32);
                std::string digits;
                for (const wchar_t* c = buffer; *c; ++c) digits += static_cast<char>(*c);
                int value = 0;
                const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
                if (digits.empty() || r.ec != std::errc() ||
                    r.ptr != digits.data() + digits.size()) {
                    MessageBeep(MB_ICONWARNING);  // no whole number in range: stay open
                    return TRUE;
                }
                state->value = value;
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
        case WM_DESTROY:
            if (state) *state->open = nullptr;
            break;
        default:
            break;
    }
    return FALSE;
}

int metricsHeight(HDC dc) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    return metrics.tmHeight;
}

bool controlDown() {
    return GetKeyState(VK_CONTROL) < 0;
}

}  // namespace

class MainWindow::Impl {
public:
    Impl();
    ~Impl() {
        if (hwnd_) DestroyWindow(hwnd_);
        if (font_) DeleteObject(font_);
    }

    void dispatch(const std::function<void()>& handler) { gate_.dispatch(handler); }

    ListData& list(List which) { return which == List::题目 ? questions_ : answers_; }
    const ListData& list(List which) const { return which == List::题目 ? questions_ : answers_; }

    int scale(int pixels) const { return MulDiv(pixels, dpi_, 96); }
    void layout();
    void refresh(ListData& data) {
        ListView_SetItemCountEx(data.hwnd,
                                static_cast<int>(std::min<std::size_t>(
                                    data.rows.size(), std::numeric_limits<int>::max())),
                                LVSICF_NOSCROLL);
        InvalidateRect(data.hwnd, nullptr, TRUE);
    }

    static LRESULT CALLBACK windowProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK editProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT notify(NMHDR* header);
    LRESULT customDraw(NMLVCUSTOMDRAW* draw);
    bool editKey(UINT message, WPARAM key);

    HWND hwnd_ = nullptr;
    HWND edit_ = nullptr;
    HWND status_ = nullptr;
    HWND dialog_ = nullptr;
    HWND lastFocus_ = nullptr;
    HMENU menu_ = nullptr;
    HFONT font_ = nullptr;
    int dpi_ = 96;
    ListData questions_;
    ListData answers_;
    Text statusText_;
    WindowHandlers handlers_;
    EventGate gate_{[this] { PostMessageW(hwnd_, WM_CLOSE, 0, 0); }};
};

MainWindow::Impl::Impl() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(instance, kWindowClass, &wc)) {
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kWindowClass;
        wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        wc.hIconSm = wc.hIcon;
        RegisterClassExW(&wc);
    }

    menu_ = CreateMenu();
    const auto popup = [this](const wchar_t* title, MenuItem a, const wchar_t* captionA, MenuItem b,
                              const wchar_t* captionB) {
        HMENU sub = CreatePopupMenu();
        AppendMenuW(sub, MF_STRING, menuId(a), captionA);
        AppendMenuW(sub, MF_STRING, menuId(b), captionB);
        AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), title);
    };
    popup(L"\u9898\u5E93", MenuItem::下载题库, L"\u4E0B\u8F7D\u9898\u5E93", MenuItem::发布题目,
          L"\u53D1\u5E03\u9898\u76EE");  // 题库: 下载题库, 发布题目
    popup(L"\u914D\u7F6E", MenuItem::总是在最前, L"\u603B\u662F\u5728\u6700\u524D",
          MenuItem::关键字长度, L"\u5173\u952E\u5B57\u957F\u5EA6");  // 配置: 总是在最前, 关键字长度
    popup(L"\u5173\u4E8E", MenuItem::作者, L"\u4F5C\u8005", MenuItem::疑难解答,
          L"\u7591\u96BE\u89E3\u7B54");  // 关于: 作者, 疑难解答
    CheckMenuItem(menu_, menuId(MenuItem::总是在最前), MF_BYCOMMAND | MF_CHECKED);

    // The outer size that gives the client area its design size below the menu bar.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST, kWindowClass, kTitle, style, 50, 50, 485, 231, nullptr,
                            menu_, instance, this);
    dpi_ = static_cast<int>(GetDpiForWindow(hwnd_));
    if (dpi_ <= 0) dpi_ = 96;

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    font_ = CreateFontIndirectW(&metrics.lfMessageFont);

    edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0, 0, hwnd_,
                            reinterpret_cast<HMENU>(kEditId), instance, nullptr);
    SendMessageW(edit_, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);  // a pasted text arrives whole
    SetWindowSubclass(edit_, editProc, 1, reinterpret_cast<DWORD_PTR>(this));
    for (ListData* data : {&questions_, &answers_}) {
        data->hwnd = CreateWindowExW(
            WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_OWNERDATA |
                LVS_SINGLESEL | LVS_SHOWSELALWAYS,
            0, 0, 0, 0, hwnd_,
            reinterpret_cast<HMENU>(
                static_cast<INT_PTR>(data == &questions_ ? kQuestionsId : kAnswersId)),
            instance, nullptr);
        ListView_SetExtendedListViewStyle(
            data->hwnd, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP | LVS_EX_DOUBLEBUFFER);
        LVCOLUMNW column{};
        column.mask = LVCF_WIDTH;
        column.cx = scale(240) - GetSystemMetrics(SM_CXVSCROLL) - 4;
        ListView_InsertColumn(data->hwnd, 0, &column);
    }
    // 题目 and 答案: the names a screen reader gives the lists.
    SetWindowTextW(questions_.hwnd, L"\u9898\u76EE");
    SetWindowTextW(answers_.hwnd, L"\u7B54\u6848");
    status_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"",
                              WS_CHILD | WS_VISIBLE | CCS_NOPARENTALIGN | CCS_NORESIZE, 0, 0, 0, 0,
                              hwnd_, reinterpret_cast<HMENU>(kStatusId), instance, nullptr);
    int parts[1] = {-1};
    SendMessageW(status_, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
    for (HWND control : {edit_, questions_.hwnd, answers_.hwnd, status_})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    layout();
}

void MainWindow::Impl::layout() {
    RECT outer{0, 0, scale(kClientWidth), scale(kClientHeight)};
    AdjustWindowRectExForDpi(&outer, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, TRUE,
                             WS_EX_TOPMOST, static_cast<UINT>(dpi_));
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A menu bar that wraps takes more height: the client area keeps its size.
    RECT client;
    GetClientRect(hwnd_, &client);
    if (client.bottom < scale(kClientHeight))
        SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left,
                     outer.bottom - outer.top + scale(kClientHeight) - client.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MoveWindow(edit_, 0, 0, scale(480), scale(24), FALSE);
    MoveWindow(questions_.hwnd, 0, scale(24), scale(240), scale(136), FALSE);
    MoveWindow(answers_.hwnd, scale(240), scale(24), scale(240), scale(136), FALSE);
    MoveWindow(status_, 0, scale(166), scale(479), scale(20), FALSE);
}

LRESULT CALLBACK MainWindow::Impl::windowProc(HWND hwnd, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<Impl*>(create->lpCreateParams)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT MainWindow::Impl::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == kEditId && HIWORD(wParam) == EN_CHANGE) {
                dispatch(handlers_.keywordChanged);
                return 0;
            }
            if (id >= kMenuFirst && id < kMenuFirst + 6 && HIWORD(wParam) == 0) {
                switch (static_cast<MenuItem>(id - kMenuFirst)) {
                    case MenuItem::下载题库:
                        dispatch(handlers_.reloadBank);
                        break;
                    case MenuItem::发布题目:
                        dispatch(handlers_.openSubmitPage);
                        break;
                    case MenuItem::总是在最前:
                        dispatch(handlers_.toggleAlwaysOnTop);
                        break;
                    case MenuItem::关键字长度:
                        dispatch(handlers_.askKeywordLength);
                        break;
                    case MenuItem::作者:
                        dispatch(handlers_.showAuthor);
                        break;
                    case MenuItem::疑难解答:
                        dispatch(handlers_.showFaq);
                        break;
                }
                return 0;
            }
            break;
        }
        case WM_NOTIFY:
            return notify(reinterpret_cast<NMHDR*>(lParam));
        case WM_CLOSE:
            if (!gate_.closeNowOrLater()) return 0;
            dispatch(handlers_.closeRequested);
            DestroyWindow(hwnd_);
            return 0;
        case WM_ACTIVATE:
            // Keyboard focus goes back where it was when the window is activated
            // again; at first, to the edit box, so typing starts a search at once.
            if (LOWORD(wParam) == WA_INACTIVE) {
                const HWND focus = GetFocus();
                if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
            }
            break;
        case WM_SETFOCUS:
            SetFocus(lastFocus_ && IsWindow(lastFocus_) ? lastFocus_ : edit_);
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // The session ends: the process may not live past this message.
            if (wParam) {
                dispatch(handlers_.closeRequested);
                handlers_.closeRequested = nullptr;  // once only
            }
            return 0;
        case WM_DESTROY:
            hwnd_ = nullptr;
            PostQuitMessage(0);
            return 0;
        case WM_DPICHANGED: {
            dpi_ = HIWORD(wParam);
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            layout();
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT MainWindow::Impl::notify(NMHDR* header) {
    const bool isQuestions = header->hwndFrom == questions_.hwnd;
    const bool isAnswers = header->hwndFrom == answers_.hwnd;
    if (!isQuestions && !isAnswers) return 0;
    ListData& data = isQuestions ? questions_ : answers_;
    switch (header->code) {
        case LVN_GETDISPINFOW: {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
            if (info->item.mask & LVIF_TEXT) {
                // Converted only for the rows the list paints or reads.
                data.shown = toScreen(data.rows.at(info->item.iItem));
                info->item.pszText = data.shown.data();
            }
            return 0;
        }
        case LVN_ITEMCHANGED: {
            const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
            const bool selectedNow = (change->uNewState & LVIS_SELECTED) &&
                                     !(change->uOldState & LVIS_SELECTED) && change->iItem >= 0;
            if (selectedNow && !gate_.writingByProgram())
                dispatch(isQuestions ? handlers_.questionSelected : handlers_.answerSelected);
            return 0;
        }
        case LVN_GETINFOTIPW: {
            auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(header);
            const std::wstring text = toScreen(data.rows.at(tip->iItem));
            // Only a row that is cut gets its whole text as a tooltip.
            HDC dc = GetDC(data.hwnd);
            const HGDIOBJ old = SelectObject(dc, font_);
            SIZE size{};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
            SelectObject(dc, old);
            ReleaseDC(data.hwnd, dc);
            const int width = ListView_GetColumnWidth(data.hwnd, 0) - 12;
            if (size.cx > width && tip->pszText && tip->cchTextMax > 1) {
                const std::size_t n = std::min<std::size_t>(
                    text.size(), static_cast<std::size_t>(tip->cchTextMax - 1));
                std::copy_n(text.data(), n, tip->pszText);
                tip->pszText[n] = L'\0';
            } else if (tip->pszText && tip->cchTextMax > 0) {
                tip->pszText[0] = L'\0';
            }
            return 0;
        }
        case LVN_KEYDOWN: {
            const auto* key = reinterpret_cast<NMLVKEYDOWN*>(header);
            if (key->wVKey == 'C' && controlDown()) dispatch(handlers_.copyRequested);
            return 0;
        }
        case NM_RETURN:
            dispatch(handlers_.copyRequested);
            return 0;
        case NM_DBLCLK: {
            const auto* item = reinterpret_cast<NMITEMACTIVATE*>(header);
            if (item->iItem >= 0) dispatch(handlers_.copyRequested);
            return 0;
        }
        case NM_CUSTOMDRAW:
            return customDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
        default:
            return 0;
    }
}

// Draws a row of 题目 with every occurrence of the keyword marked: the highlight
// colours, or on the selected row their reverse. Only painted rows come here.
LRESULT MainWindow::Impl::customDraw(NMLVCUSTOMDRAW* draw) {
    ListData& data = draw->nmcd.hdr.hwndFrom == questions_.hwnd ? questions_ : answers_;
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
        return data.highlight.empty() ? CDRF_DODEFAULT : CDRF_NOTIFYITEMDRAW;
    if (draw->nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;

    const int index = static_cast<int>(draw->nmcd.dwItemSpec);
    const std::string_view row = data.rows.at(index);
    const std::vector<std::size_t> found = findAllText(shownPart(row), data.highlight);
    if (found.empty()) return CDRF_DODEFAULT;

    HDC dc = draw->nmcd.hdc;
    RECT rect{};
    ListView_GetItemRect(data.hwnd, index, &rect, LVIR_BOUNDS);
    const bool selected = ListView_GetItemState(data.hwnd, index, LVIS_SELECTED) & LVIS_SELECTED;
    const COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    const COLORREF fore = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    const COLORREF markBack = GetSysColor(selected ? COLOR_WINDOW : COLOR_HIGHLIGHT);
    const COLORREF markFore = GetSysColor(selected ? COLOR_WINDOWTEXT : COLOR_HIGHLIGHTTEXT);
    SetBkColor(dc, back);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);

    const std::wstring text = toScreen(row);
    const HGDIOBJ oldFont = SelectObject(dc, font_);
    RECT textRect = rect;
    textRect.left += 6;
    textRect.right -= 2;
    // Cut as the list cuts: as much as fits, then an ellipsis.
    std::wstring shown = text;
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    std::size_t visible = text.size();
    if (size.cx > textRect.right - textRect.left) {
        int fit = 0;
        SIZE ellipsis{};
        GetTextExtentPoint32W(dc, L"\u2026", 1, &ellipsis);
        GetTextExtentExPointW(dc, text.c_str(), static_cast<int>(text.size()),
                              std::max<int>(0, textRect.right - textRect.left - ellipsis.cx), &fit,
                              nullptr, &size);
        visible = static_cast<std::size_t>(fit);
        shown = text.substr(0, visible) + L'\u2026';
    }
    // The whole row first, then each occurrence over it at its own place.
    const int y = rect.top + ((rect.bottom - rect.top) - metricsHeight(dc)) / 2;
    SetBkColor(dc, back);
    SetTextColor(dc, fore);
    ExtTextOutW(dc, textRect.left, y, ETO_OPAQUE | ETO_CLIPPED, &textRect, shown.c_str(),
                static_cast<UINT>(shown.size()), nullptr);
    SetBkColor(dc, markBack);
    SetTextColor(dc, markFore);
    std::size_t converted = 0, at = 0;
    for (const std::size_t pos : found) {
        at += screenLength(row.substr(converted, pos - converted));
        converted = pos;
        if (at >= visible) break;
        const std::size_t end =
            std::min(visible, at + screenLength(row.substr(pos, data.highlight.size())));
        SIZE before{}, piece{};
        GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(at), &before);
        GetTextExtentPoint32W(dc, shown.c_str() + at, static_cast<int>(end - at), &piece);
        RECT clip{textRect.left + before.cx, rect.top,
                  std::min<LONG>(textRect.left + before.cx + piece.cx, textRect.right),
                  rect.bottom};
        ExtTextOutW(dc, clip.left, y, ETO_OPAQUE | ETO_CLIPPED, &clip, shown.c_str() + at,
                    static_cast<UINT>(end - at), nullptr);
    }
    SelectObject(dc, oldFont);
    return CDRF_SKIPDEFAULT;
}

LRESULT CALLBACK MainWindow::Impl::editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<Impl*>(data);
    if (self->editKey(message, wParam)) return 0;
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

bool MainWindow::Impl::editKey(UINT message, WPARAM key) {
    if (message == WM_CHAR) return key == L'\r' || key == 27;  // no beep for Enter and Esc
    if (message != WM_KEYDOWN) return false;
    const bool plain = !controlDown() && GetKeyState(VK_MENU) >= 0 && GetKeyState(VK_SHIFT) >= 0;
    if (!plain) return false;
    const auto move = [this](MoveKey k) {
        if (handlers_.moveRequested) dispatch([this, k] { handlers_.moveRequested(k); });
        return true;
    };
    switch (key) {
        case VK_UP:
            return move(MoveKey::Up);
        case VK_DOWN:
            return move(MoveKey::Down);
        case VK_PRIOR:
            return move(MoveKey::PageUp);
        case VK_NEXT:
            return move(MoveKey::PageDown);
        case VK_ESCAPE:
            dispatch(handlers_.escapePressed);
            return true;
        default:
            break;
    }
    if (key == VK_RETURN) {
        dispatch(handlers_.copyRequested);
        return true;
    }
    return false;
}

MainWindow::MainWindow() : d_(std::make_unique<Impl>()) {}
MainWindow::~MainWindow() = default;

void MainWindow::loadWindow(WindowHandlers handlers) {
    d_->handlers_ = std::move(handlers);
    d_->dispatch(d_->handlers_.created);
}

void MainWindow::requestClose() {
    if (d_->dialog_) EndDialog(d_->dialog_, IDCANCEL);
    if (d_->gate_.closeNowOrLater() && d_->hwnd_) SendMessageW(d_->hwnd_, WM_CLOSE, 0, 0);
}

void MainWindow::listClear(List which) {
    d_->gate_.programWrite([&] {
        ListData& data = d_->list(which);
        data.rows.clear();
        d_->refresh(data);
    });
}

void MainWindow::listAppend(List which, std::string_view text) {
    d_->gate_.programWrite([&] {
        ListData& data = d_->list(which);
        data.rows.append(text);
        d_->refresh(data);
    });
}

Rows MainWindow::listTakeRows(List which) {
    Rows rows;
    d_->gate_.programWrite([&] {
        ListData& data = d_->list(which);
        rows = std::move(data.rows);
        data.rows = Rows();
        rows.clear();
        d_->refresh(data);
    });
    return rows;
}

void MainWindow::listAppendRows(List which, Rows&& rows) {
    d_->gate_.programWrite([&] {
        ListData& data = d_->list(which);
        if (data.rows.empty()) {
            data.rows = std::move(rows);
        } else {
            for (std::size_t i = 0; i < rows.size(); ++i)
                data.rows.append(rows.at(static_cast<std::ptrdiff_t>(i)));
        }
        d_->refresh(data);
    });
}

Text MainWindow::listItemText(List which, std::int64_t index) const {
    return Text(d_->list(which).rows.at(index));
}

std::int64_t MainWindow::listCount(List which) const {
    return static_cast<std::int64_t>(d_->list(which).rows.size());
}

std::int64_t MainWindow::listSelection(List which) const {
    return ListView_GetNextItem(d_->list(which).hwnd, -1, LVNI_SELECTED);
}

void MainWindow::setListSelection(List which, std::int64_t index) {
    d_->gate_.programWrite([&] {
        const HWND list = d_->list(which).hwnd;
        ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        if (index >= 0 && index < listCount(which)) {
            const int i = static_cast<int>(index);
            ListView_SetItemState(list, i, LVIS_SELECTED | LVIS_FOCUSED,
                                  LVIS_SELECTED | LVIS_FOCUSED);
            ListView_EnsureVisible(list, i, FALSE);
        }
    });
}

std::int64_t MainWindow::listPageRows(List which) const {
    return std::max(1, ListView_GetCountPerPage(d_->list(which).hwnd));
}

void MainWindow::setListHighlight(List which, std::string_view keyword) {
    ListData& data = d_->list(which);
    data.highlight.assign(keyword);
    InvalidateRect(data.hwnd, nullptr, FALSE);
}

Text MainWindow::editContent() const {
    const int n = GetWindowTextLengthW(d_->edit_);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    GetWindowTextW(d_->edit_, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n));
    return fromScreen(text);
}

void MainWindow::setEditContent(std::string_view text) {
    SetWindowTextW(d_->edit_, toScreen(text).c_str());  // raises EN_CHANGE, as typing does
}

void MainWindow::copyToClipboard(std::string_view text) {
    const std::wstring wide = toScreenWhole(text);
    if (!OpenClipboard(d_->hwnd_)) return;
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t))) {
        auto* target = static_cast<wchar_t*>(GlobalLock(memory));
        std::copy(wide.begin(), wide.end(), target);
        target[wide.size()] = L'\0';
        GlobalUnlock(memory);
        if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    }
    CloseClipboard();
}

void MainWindow::setStatusText(std::string_view text) {
    d_->statusText_.assign(text);
    SendMessageW(d_->status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(toScreen(text).c_str()));
    UpdateWindow(d_->status_);  // painted now: the handler may block right after
}

Text MainWindow::statusText() const {
    return d_->statusText_;
}

void MainWindow::setWindowVisible(bool visible) {
    ShowWindow(d_->hwnd_, visible ? SW_SHOW : SW_HIDE);
    if (visible) {
        if (!d_->lastFocus_) SetFocus(d_->edit_);
        UpdateWindow(d_->hwnd_);
    }
}

void MainWindow::setWindowAlwaysOnTop(bool onTop) {
    SetWindowPos(d_->hwnd_, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool MainWindow::windowAlwaysOnTop() const {
    return (GetWindowLongPtrW(d_->hwnd_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

bool MainWindow::menuChecked(MenuItem item) const {
    return (GetMenuState(d_->menu_, menuId(item), MF_BYCOMMAND) & MF_CHECKED) != 0;
}

void MainWindow::setMenuChecked(MenuItem item, bool checked) {
    CheckMenuItem(d_->menu_, menuId(item), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

bool MainWindow::inputBox(std::string_view prompt, std::string_view title, std::string_view initial,
                          std::int32_t& value) {
    const std::wstring caption = title.empty() ? std::wstring(L"Vexmora") : toScreen(title);
    DialogTemplate t(caption.c_str(), 160, 78);
    t.item(SS_LEFT, 7, 7, 146, 24, kPromptId, 0x0082, L"");
    t.item(WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 34, 146, 13, kNumberId, 0x0081, L"");
    t.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 49, 56, 50, 15, IDOK, 0x0080, L"\u786E\u5B9A");  // 确定
    t.item(BS_PUSHBUTTON | WS_TABSTOP, 103, 56, 50, 15, IDCANCEL, 0x0080, L"\u53D6\u6D88");  // 取消
    DialogState state;
    state.prompt = toScreen(prompt);
    state.initial = toScreen(initial);
    state.open = &d_->dialog_;
    const INT_PTR result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), d_->hwnd_, numberDialogProc,
                                reinterpret_cast<LPARAM>(&state));
    if (result != IDOK) return false;
    value = state.value;
    return true;
}

HWND__* MainWindow::widget() const {
    return d_->hwnd_;
}

}  // namespace vex::platform

#pragma once

// A toolkit of the test's own under the real window policy: it keeps what a
// toolkit would show, reports clicks, typing and focus the way the backends do
// (including what the real toolkits do by themselves: a click below the last
// row clears the list's own row, a list getting the keyboard makes its first
// row current), and answers the dialogs as the test says.

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "window/main_window.h"
#include "window/window_toolkit.h"

namespace vex::test {

class FakeToolkit final : public platform::WindowToolkit {
public:
    using List = platform::List;
    // Where the keyboard is: the edit box, or a list.
    using Focus = std::variant<std::monostate, List>;

    explicit FakeToolkit(platform::MainWindow& window) : window_(window) {}

    // ---- What a player does
    // Types one character (GBK) where the keyboard is.
    void type(std::string_view character) {
        if (const List* list = std::get_if<List>(&focus)) {
            if (window_.listKey(*list, platform::Key::Character) != platform::KeyRoute::ToEdit)
                return;  // a list's own type-ahead: not modelled
        }
        edit += character;
        window_.editChanged();
    }
    // Presses a key where the keyboard is; true when the control would act on it itself.
    bool press(platform::Key key) {
        if (const List* list = std::get_if<List>(&focus))
            return window_.listKey(*list, key) == platform::KeyRoute::Toolkit;
        return window_.editKey(key) == platform::KeyRoute::Toolkit;
    }
    // A click on a row of a list; -1: below the last row.
    void click(List list, std::int64_t row) {
        giveFocus(list);
        shown(list) = row;  // what the toolkit does by itself
        window_.rowSelected(list, row);
    }
    // Tab into a list.
    void giveFocus(List list) {
        if (focus == Focus(list)) return;
        focus = list;
        if (shown(list) < 0 && count(list) > 0) shown(list) = 0;  // as Qt does
        window_.listFocused(list);
    }
    void doubleClick(List list, std::int64_t row) {
        click(list, row);
        window_.rowActivated(list, row);
    }
    // The close button.
    void closeButton() {
        if (window_.closeAsked()) closed = true;
    }
    // Runs what post() left for the event loop, waiting up to boundMs for the
    // first of them (posted from another thread); true when one ran.
    bool runPosted(int boundMs = 60000) {
        std::unique_lock lock(postMutex_);
        if (!posted_.wait_for(lock, std::chrono::milliseconds(boundMs),
                              [&] { return !postedTasks_.empty(); }))
            return false;
        std::vector<std::function<void()>> tasks;
        tasks.swap(postedTasks_);
        lock.unlock();
        for (const auto& task : tasks) task();
        return true;
    }
    // The watch timer coming round once, as the event loop would.
    void watchTimer() {
        if (watchInterval > 0) window_.watchTimerFired();
    }
    // Runs what closeLater left for the event loop.
    void runEventLoop() {
        while (pendingCloses > 0) {
            --pendingCloses;
            closeButton();
        }
    }

    // ---- What it shows
    std::int64_t& shown(List list) { return shownRows[static_cast<std::size_t>(list)]; }
    std::size_t count(List list) const { return rowCounts[static_cast<std::size_t>(list)]; }

    std::array<std::size_t, 2> rowCounts{};
    std::array<std::int64_t, 2> shownRows{-1, -1};
    std::array<std::int64_t, 2> topRows{0, 0};
    Focus focus;
    bool keyboardNowhere = false;  // no control has the keyboard (the menu bar has it)
    std::string edit;
    std::string status;
    std::string clipboard;
    bool visible = false;
    bool onTop = true;
    bool closed = false;
    int pendingCloses = 0;
    int dialogsCancelled = 0;
    // What the last whole-number dialog showed.
    struct Asked {
        std::string title, prompt, initial, ok, cancel;
    };
    std::optional<Asked> asked;
    // How the dialogs are answered; they may act while open (as a player or the system would).
    std::function<std::optional<std::int32_t>()> numberAnswer = [] { return std::nullopt; };
    std::function<std::optional<std::filesystem::path>()> fileAnswer = [] { return std::nullopt; };
    // The system-wide key: what registering gives, what is registered, and the
    // window's place in front.
    platform::HotkeyResult hotkeyAnswer = platform::HotkeyResult::Registered;
    std::optional<platform::Hotkey> hotkey;
    std::vector<std::optional<platform::Hotkey>> hotkeysSet;      // every registration, in order
    std::vector<std::optional<platform::Hotkey>> readHotkeysSet;  // the same, of the reading key
    // The region selection's answer, and the screen's picture of any region.
    std::function<std::optional<platform::Rect>()> regionAnswer = [] { return std::nullopt; };
    std::function<std::optional<platform::ScreenPicture>(const platform::Rect&)> screen =
        [](const platform::Rect&) { return std::nullopt; };
    // How the desktop gives the screen's picture (None: it gives no program any).
    platform::ScreenAccess access = platform::ScreenAccess::Open;
    std::function<std::optional<platform::Hotkey>()> hotkeyDialogAnswer = [] {
        return std::nullopt;
    };
    bool active = false;
    int keyboardGivenBack = 0;
    // The hotkey dialog's question while it is open.
    const platform::HotkeyQuestion* hotkeyQuestion = nullptr;
    std::array<std::string, 14> menuTexts{};  // set by setMenuText, by MenuItem
    int watchInterval = 0;  // the watch timer's, 0: stopped
    // The answer window: its region and text while shown.
    struct AnswerWindow {
        platform::Rect region;
        std::string text;
    };
    std::optional<AnswerWindow> answerWindow;

    // ---- The toolkit's side
    void setRowCount(List list, std::size_t n, bool) override {
        rowCounts[static_cast<std::size_t>(list)] = n;
        if (shown(list) >= static_cast<std::int64_t>(n)) shown(list) = -1;
    }
    void showSelection(List list, std::int64_t row, bool) override { shown(list) = row; }
    void repaintRows(List) override {}
    std::int64_t pageRows(List) const override { return 5; }
    void showTopRow(List list, std::int64_t row) override {
        const auto n = static_cast<std::int64_t>(count(list));
        topRows[static_cast<std::size_t>(list)] =
            std::clamp<std::int64_t>(row, 0, std::max<std::int64_t>(0, n - 5));
    }
    void focusEditAtEnd() override { focus = std::monostate(); }
    void focusControl(platform::Control control) override {
        if (control == platform::Control::编辑框1)
            focus = std::monostate();
        else
            giveFocus(control == platform::Control::题目 ? List::题目 : List::答案);
    }
    std::optional<platform::Control> focusedControl() const override {
        if (keyboardNowhere) return std::nullopt;
        if (const List* list = std::get_if<List>(&focus)) return platform::controlOf(*list);
        return platform::Control::编辑框1;
    }
    void refocusControl(platform::Control control) override {
        keyboardNowhere = false;
        if (control == platform::Control::编辑框1)
            focus = std::monostate();
        else
            focus = control == platform::Control::题目 ? List::题目 : List::答案;
    }
    platform::Text editText() const override { return edit; }
    void setEditText(std::string_view text) override {
        edit.assign(text);
        window_.editChanged();
    }
    void showStatus(std::string_view text) override { status.assign(text); }
    void setMenuChecked(platform::MenuItem, bool) override {}
    void setVisible(bool v) override { visible = v; }
    void setAlwaysOnTop(bool v) override { onTop = v; }
    bool alwaysOnTop() const override { return onTop; }
    void copyToClipboard(std::string_view text) override { clipboard.assign(text); }
    std::optional<std::int32_t> askNumber(const platform::NumberQuestion& question) override {
        asked = Asked{std::string(question.title), std::string(question.prompt),
                      std::string(question.initial), std::string(question.ok),
                      std::string(question.cancel)};
        return numberAnswer();
    }
    std::optional<std::filesystem::path> askOpenFile(const platform::FileQuestion&) override {
        return fileAnswer();
    }
    void cancelDialog() override { ++dialogsCancelled; }
    platform::HotkeyResult setHotkey(platform::HotkeyUse use,
                                     std::optional<platform::Hotkey> key) override {
        if (use != platform::HotkeyUse::Window) {
            readHotkeysSet.push_back(key);
            return key ? hotkeyAnswer : platform::HotkeyResult::Registered;
        }
        hotkeysSet.push_back(key);
        hotkey = hotkeyAnswer == platform::HotkeyResult::Registered ? key : std::nullopt;
        return key ? hotkeyAnswer : platform::HotkeyResult::Registered;
    }
    bool hotkeysAvailable() const override {
        return hotkeyAnswer != platform::HotkeyResult::Unavailable;
    }
    bool isActive() const override { return active; }
    std::optional<platform::Rect> askScreenRegion(const platform::RegionQuestion&) override {
        return regionAnswer();
    }
    std::optional<platform::ScreenPicture> captureScreen(const platform::Rect& region) override {
        return screen(region);
    }
    platform::ScreenAccess screenAccess() const override { return access; }
    void activate() override {
        visible = true;
        active = true;
    }
    void giveBackKeyboard() override {
        active = false;
        ++keyboardGivenBack;
    }
    std::optional<platform::Hotkey> askHotkey(const platform::HotkeyQuestion& question) override {
        hotkeyQuestion = &question;
        std::optional<platform::Hotkey> answer = hotkeyDialogAnswer();
        hotkeyQuestion = nullptr;
        return answer;
    }
    void setMenuText(platform::MenuItem item, std::string_view text) override {
        menuTexts[static_cast<std::size_t>(item)] = std::string(text);
    }
    void setWatchTimer(int intervalMs) override { watchInterval = intervalMs; }
    void post(std::function<void()> task) override {
        {
            const std::lock_guard lock(postMutex_);
            postedTasks_.push_back(std::move(task));
        }
        posted_.notify_all();
    }
    void showAnswerWindow(const platform::Rect& region, std::string_view text) override {
        answerWindow = AnswerWindow{region, std::string(text)};
    }
    void hideAnswerWindow() override { answerWindow.reset(); }
    void close() override { closeButton(); }
    void closeLater() override { ++pendingCloses; }
    void startStatusTimer(int milliseconds) override { statusTimer = milliseconds; }
    // The status timer's time when it runs; the test makes it run out.
    std::optional<int> statusTimer;
    void statusTimerRunsOut() {
        statusTimer.reset();
        window_.statusTimerFired();
    }

private:
    platform::MainWindow& window_;
    std::mutex postMutex_;
    std::condition_variable posted_;
    std::vector<std::function<void()>> postedTasks_;
};

}  // namespace vex::test

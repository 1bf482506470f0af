#include "window/main_window.h"

#include <utility>

#include "window/window_texts.h"
#include "window/window_toolkit.h"

namespace vex::platform {

MainWindow::MainWindow(const ToolkitFactory& makeToolkit)
    : checked_(static_cast<std::size_t>(menuItemCount())),
      gate_([this] { toolkit_->closeLater(); }) {
    toolkit_ = makeToolkit(*this);
    for (const Menu& menu : menuBar())
        for (const MenuEntry& entry : menu.entries)
            if (entry.checkable) setMenuChecked(entry.item, entry.checkedAtStart);
}

MainWindow::~MainWindow() = default;

void MainWindow::dispatch(const std::function<void()>& handler) {
    gate_.dispatch(handler);
    // A source handed over while a handler ran is loaded once it has returned,
    // unless the window is closing.
    if (gate_.busy() || !handedSource_ || closeToken().stop_requested()) return;
    const BankSource source = std::move(*handedSource_);
    handedSource_.reset();
    if (handlers_.sourceHanded) dispatch([this, &source] { handlers_.sourceHanded(source); });
}

void MainWindow::loadWindow(WindowHandlers handlers) {
    handlers_ = std::move(handlers);
    dispatch(handlers_.created);
}

// One close for every way of asking: the close button, a terminate signal, a
// console's Ctrl+C. A dialog open in a handler is cancelled, so the handler can
// return and the close can follow.
void MainWindow::requestClose() {
    toolkit_->cancelDialog();
    if (gate_.closeNowOrLater()) toolkit_->close();
}

bool MainWindow::closeAsked() {
    if (!gate_.closeNowOrLater()) return false;
    dispatch(handlers_.closeRequested);
    return true;
}

void MainWindow::sessionEnding() {
    toolkit_->cancelDialog();
    // Nothing runs after the session: the bank goes now, even while a handler
    // waits in a dialog. The close itself follows as usual and runs the close
    // handler once more, in case the waiting handler wrote the bank again.
    dispatch(handlers_.closeRequested);
    if (gate_.closeNowOrLater()) toolkit_->close();
}

void MainWindow::rowsChanged(List list, bool appended) {
    ListState& s = state(list);
    if (s.current >= static_cast<std::int64_t>(s.rows.size())) s.current = -1;
    gate_.programWrite([&] { toolkit_->setRowCount(list, s.rows.size(), appended); });
}

void MainWindow::showRow(List list, bool scroll) {
    gate_.programWrite([&] { toolkit_->showSelection(list, state(list).current, scroll); });
}

void MainWindow::listClear(List list) {
    state(list).rows.clear();
    state(list).current = -1;
    rowsChanged(list, false);
}

void MainWindow::listAppend(List list, std::string_view text) {
    state(list).rows.append(text);
    rowsChanged(list, true);
}

Rows MainWindow::listTakeRows(List list) {
    ListState& s = state(list);
    Rows rows = std::move(s.rows);
    s.rows = Rows();
    s.current = -1;
    rowsChanged(list, false);
    rows.clear();
    return rows;
}

void MainWindow::listPrepareRows(List list, std::size_t rows) {
    state(list).rows.prepare(rows);
}

void MainWindow::listAppendRows(List list, Rows&& rows) {
    ListState& s = state(list);
    if (s.rows.empty()) {
        s.rows = std::move(rows);
    } else {
        for (std::size_t i = 0; i < rows.size(); ++i)
            s.rows.append(rows.at(static_cast<std::ptrdiff_t>(i)));
    }
    rowsChanged(list, true);
}

Text MainWindow::listItemText(List list, std::int64_t index) const {
    return Text(rowText(list, index));
}

std::int64_t MainWindow::listCount(List list) const {
    return static_cast<std::int64_t>(state(list).rows.size());
}

std::int64_t MainWindow::listSelection(List list) const {
    return state(list).current;
}

void MainWindow::setListSelection(List list, std::int64_t index) {
    state(list).current = index >= 0 && index < listCount(list) ? index : -1;
    showRow(list, true);
}

std::int64_t MainWindow::listPageRows(List list) const {
    return std::max<std::int64_t>(1, toolkit_->pageRows(list));
}

void MainWindow::setListMarker(List list, RowMarker marker) {
    state(list).marker = std::move(marker);
    toolkit_->repaintRows(list);
}

Text MainWindow::editContent() const {
    return toolkit_->editText();
}

void MainWindow::setEditContent(std::string_view text) {
    const bool outer = !settingEdit_;
    settingEdit_ = true;
    typedByPlayer_ = false;
    toolkit_->setEditText(text);
    if (outer) settingEdit_ = false;
}

void MainWindow::searchEditAgain() {
    dispatch(handlers_.keywordChanged);
}

bool MainWindow::playerTyping() const {
    return typedByPlayer_ && toolkit_->isActive();
}

void MainWindow::setWatchInterval(int intervalMs) {
    toolkit_->setWatchTimer(intervalMs);
}

void MainWindow::watchTimerFired() {
    if (gate_.busy()) return;  // a dialog or a download: the region is not the game's now
    runWaiting();
    dispatch(handlers_.watchTick);
}

void MainWindow::runOnWindowThread(std::function<void()> task) {
    toolkit_->post([this, task = std::move(task)]() mutable {
        waiting_.push_back(std::move(task));
        if (!gate_.busy()) runWaiting();
    });
}

void MainWindow::runWaiting() {
    std::vector<std::function<void()>> tasks;
    tasks.swap(waiting_);
    for (const std::function<void()>& task : tasks) dispatch(task);
}

void MainWindow::showAnswerWindow(const Rect& region, std::string_view text) {
    toolkit_->showAnswerWindow(region, text);
}

void MainWindow::hideAnswerWindow() {
    toolkit_->hideAnswerWindow();
}

void MainWindow::copyToClipboard(std::string_view text) {
    toolkit_->copyToClipboard(text);
}

void MainWindow::setStatusText(std::string_view text) {
    statusText_.assign(text);
    toolkit_->showStatus(text);
    // A notice waiting comes once this text has been read.
    if (!notices_.empty()) {
        noticeTimer_ = true;
        toolkit_->startStatusTimer(kNoticeDelayMs);
    }
}

void MainWindow::showStatusNotice(std::string_view text) {
    notices_.emplace_back(text);
    if (noticeTimer_) return;  // the text shown now has its time first
    noticeTimer_ = true;
    toolkit_->startStatusTimer(kNoticeDelayMs);
}

void MainWindow::statusTimerFired() {
    noticeTimer_ = false;
    if (notices_.empty()) return;
    noticeTimer_ = true;
    // A handler that runs (a download) says what it does: the notice waits.
    if (gate_.busy()) return toolkit_->startStatusTimer(kNoticeDelayMs);
    statusText_ = std::move(notices_.front());
    notices_.pop_front();
    toolkit_->showStatus(statusText_);
    if (notices_.empty())
        noticeTimer_ = false;
    else
        toolkit_->startStatusTimer(kNoticeReadMs);
}

Text MainWindow::statusText() const {
    return statusText_;
}

void MainWindow::setWindowVisible(bool visible) {
    toolkit_->setVisible(visible);
}

void MainWindow::setWindowAlwaysOnTop(bool onTop) {
    toolkit_->setAlwaysOnTop(onTop);
}

bool MainWindow::windowAlwaysOnTop() const {
    return toolkit_->alwaysOnTop();
}

bool MainWindow::menuChecked(MenuItem item) const {
    return checked_[static_cast<std::size_t>(item)];
}

void MainWindow::setMenuChecked(MenuItem item, bool checked) {
    checked_[static_cast<std::size_t>(item)] = checked;
    toolkit_->setMenuChecked(item, checked);
}

bool MainWindow::inputBox(std::string_view prompt, std::string_view title, std::string_view initial,
                          std::int32_t& value) {
    const NumberQuestion question{title.empty() ? texts::kDialogTitle : title,
                                  prompt,
                                  initial,
                                  texts::kOk,
                                  texts::kCancel,
                                  texts::kNotWholeNumber};
    const std::optional<std::int32_t> number =
        inDialog([&] { return toolkit_->askNumber(question); });
    if (!number) return false;
    value = *number;
    return true;
}

HotkeyResult MainWindow::setHotkey(HotkeyUse use, std::optional<Hotkey> hotkey) {
    const HotkeyResult result = toolkit_->setHotkey(use, hotkey);
    hotkeys_[static_cast<std::size_t>(use)] =
        result == HotkeyResult::Registered ? hotkey : std::nullopt;
    const std::optional<Hotkey>& read = hotkeys_[static_cast<std::size_t>(HotkeyUse::ReadQuestion)];
    toolkit_->setMenuText(MenuItem::识题, menuText(MenuItem::识题, read));
    toolkit_->setMenuText(MenuItem::识题热键, menuText(MenuItem::识题热键, read));
    toolkit_->setMenuText(
        MenuItem::热键,
        menuText(MenuItem::热键, hotkeys_[static_cast<std::size_t>(HotkeyUse::Window)]));
    return result;
}

bool MainWindow::hotkeysAvailable() const {
    return toolkit_->hotkeysAvailable();
}

std::optional<Hotkey> MainWindow::askHotkey(HotkeyUse use) {
    const std::optional<Hotkey> before = hotkeys_[static_cast<std::size_t>(use)];
    const HotkeyUse otherUse =
        use == HotkeyUse::Window ? HotkeyUse::ReadQuestion : HotkeyUse::Window;
    const std::optional<Hotkey> other = hotkeys_[static_cast<std::size_t>(otherUse)];
    const Text inUse = before ? concatTexts(texts::kHotkeyInUsePrefix, hotkeyText(*before))
                              : Text(texts::kHotkeyInUseNone);
    // A combination is tried as it is pressed: registering it is the one way
    // to learn whether another program holds it.
    const auto refusal = [&](const Hotkey& key) -> Text {
        if (key == before) return {};
        if (key == other)
            return Text(otherUse == HotkeyUse::Window ? texts::kHotkeyIsWindowKey
                                                      : texts::kHotkeyIsReadKey);
        if (setHotkey(use, key) == HotkeyResult::Taken) return Text(texts::kHotkeyHeldElsewhere);
        return {};
    };
    return inDialog([&] {
        return toolkit_->askHotkey(
            {use == HotkeyUse::Window ? texts::kHotkeyTitle : texts::kReadHotkeyTitle,
             texts::kHotkeyPrompt, inUse, texts::kCancel, refusal});
    });
}

std::optional<Rect> MainWindow::askScreenRegion() {
    const std::optional<Rect> dragged =
        inDialog([&] { return toolkit_->askScreenRegion({texts::kRegionPrompt}); });
    return dragged ? regionOfDrag(*dragged) : std::nullopt;
}

std::optional<ScreenPicture> MainWindow::captureScreen(const Rect& region) {
    return toolkit_->captureScreen(region);
}

ScreenAccess MainWindow::screenAccess() const {
    return toolkit_->screenAccess();
}

void MainWindow::readRegionChanged(const Rect& region) {
    toolkit_->readRegionChanged(region);
}

bool MainWindow::alwaysOnTopAvailable() const {
    return toolkit_->alwaysOnTopAvailable();
}

std::optional<std::filesystem::path> MainWindow::chooseBankFile() {
    return inDialog([&] { return toolkit_->askOpenFile(bankFileQuestion()); });
}

void MainWindow::menuChosen(MenuItem item) {
    dispatch(handlers_.*menuEntry(item).handler);
}

void MainWindow::menuOpened() {
    // Going from one menu to the next opens it with the menu bar holding the
    // keyboard: the control of the first one is kept.
    if (const std::optional<Control> control = toolkit_->focusedControl()) beforeMenu_ = control;
}

void MainWindow::menuClosed() {
    const std::optional<Control> before = std::exchange(beforeMenu_, std::nullopt);
    if (before && toolkit_->focusedControl() != before) toolkit_->refocusControl(*before);
    if (!toolkit_->focusedControl()) toolkit_->refocusControl(Control::编辑框1);
}

void MainWindow::windowActivated() {
    if (!toolkit_->focusedControl()) toolkit_->refocusControl(Control::编辑框1);
}

void MainWindow::editChanged() {
    if (!settingEdit_) typedByPlayer_ = true;
    dispatch(handlers_.keywordChanged);
}

KeyRoute MainWindow::editKey(Key key) {
    return keyPressed(Control::编辑框1, editKeyRule(key));
}

KeyRoute MainWindow::listKey(List list, Key key) {
    return keyPressed(controlOf(list), listKeyRule(key));
}

KeyRoute MainWindow::keyPressed(Control control, KeyRule rule) {
    const auto move = [this](MoveKey to) {
        if (handlers_.moveRequested) dispatch([this, to] { handlers_.moveRequested(to); });
    };
    switch (rule.action) {
        case KeyAction::None:
            break;
        case KeyAction::MoveUp:
            move(MoveKey::Up);
            break;
        case KeyAction::MoveDown:
            move(MoveKey::Down);
            break;
        case KeyAction::MovePageUp:
            move(MoveKey::PageUp);
            break;
        case KeyAction::MovePageDown:
            move(MoveKey::PageDown);
            break;
        case KeyAction::Copy:
            dispatch(handlers_.copyRequested);
            break;
        case KeyAction::Clear:
            dispatch(handlers_.escapePressed);
            break;
        case KeyAction::NextControl:
        case KeyAction::PriorControl:
            toolkit_->focusControl(tabNeighbour(control, rule.action == KeyAction::PriorControl));
            break;
        case KeyAction::TypeInEdit:
            toolkit_->focusEditAtEnd();
            break;
    }
    return rule.route;
}

// The rows a user chooses go through here, whatever the toolkit did on its own:
// the list shows the window's current row again (a click below the last row
// may have cleared it, a Ctrl+click unselected it), and choosing the current
// row once more shows its answer again.
void MainWindow::rowSelected(List list, std::int64_t row) {
    if (gate_.writingByProgram()) return;  // the echo of a write by program
    if (row >= 0 && row < listCount(list)) {
        state(list).current = row;
        showRow(list, false);  // no scrolling under the mouse
        dispatch(list == List::题目 ? handlers_.questionSelected : handlers_.answerSelected);
    } else {
        showRow(list, false);
    }
}

void MainWindow::rowActivated(List list, std::int64_t row) {
    if (row >= 0 && row < listCount(list)) dispatch(handlers_.copyRequested);
}

// Getting the keyboard chooses nothing: a row the toolkit made current by
// itself (Qt makes the first one current) is put back as it was.
void MainWindow::listFocused(List list) {
    showRow(list, false);
}

void MainWindow::listScrolled(List list, std::int64_t top) {
    if (followingScroll_) return;  // the other list's echo of the scroll below
    followingScroll_ = true;
    toolkit_->showTopRow(list == List::题目 ? List::答案 : List::题目, top);
    followingScroll_ = false;
}

void MainWindow::keepSelection(List list) {
    showRow(list, false);
}

void MainWindow::fileDropped(const std::filesystem::path& file) {
    if (handlers_.fileDropped) dispatch([this, &file] { handlers_.fileDropped(file); });
}

// In front, restored when minimised, with the keyboard in the edit box and its
// text selected, so that typing replaces the last keyword.
void MainWindow::comeToFront() {
    toolkit_->activate();
    toolkit_->focusControl(Control::编辑框1);
}

void MainWindow::startedAgain(BankSource source) {
    comeToFront();
    if (source.kind == BankSource::Kind::Portal) return;
    handedSource_ = std::move(source);
    if (!gate_.busy()) dispatch({});
}

void MainWindow::hotkeyPressed(HotkeyUse use) {
    // A dialog waits for the player: nothing runs behind it (the hotkey dialog
    // itself takes the keys as they are pressed, not as hotkeys).
    if (dialogsOpen_ > 0) return;
    if (use == HotkeyUse::ReadQuestion) {
        dispatch(handlers_.readQuestion);
        return;
    }
    if (toolkit_->isActive()) {
        toolkit_->giveBackKeyboard();
        return;
    }
    comeToFront();
}

void MainWindow::clipboardChanged(std::string_view text, bool ownCopy) {
    // A handler still running (a download) takes no new keyword, as it takes no
    // typing; nor does the program's own copy of an answer come back as one.
    if (ownCopy || gate_.busy() || !menuChecked(MenuItem::搜索剪贴板)) return;
    const Text keyword = clipboardKeyword(text);
    if (keyword.empty()) return;
    if (editContent() == keyword)
        dispatch(handlers_.keywordChanged);  // copied again: searched again
    else
        setEditContent(keyword);
}

std::string_view MainWindow::rowText(List list, std::int64_t row) const {
    return state(list).rows.at(static_cast<std::ptrdiff_t>(row));
}

std::vector<ScreenRange> MainWindow::rowMarks(List list, std::int64_t row) const {
    return screenMarks(rowText(list, row), state(list).marker);
}

}  // namespace vex::platform

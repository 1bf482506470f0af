#include "window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <limits>
#include <vector>

#include "platform/application.h"
#include "platform/qt/answer_window.h"
#include "platform/qt/native_window.h"
#include "platform/qt/row_view.h"
#include "platform/qt/screen_region.h"
#include "platform/qt/screen_text.h"
#include "platform/qt/x11_keys.h"
#include "window/version.h"
#include "window/window_texts.h"
#include "window/window_toolkit.h"

namespace vex::platform {
namespace {

// Borrows text's buffer without copying. A temporary may be passed only where the view is used up
// within the same expression, as NumberDialog::done does.
std::u16string_view units(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

QRect toRect(const Rect& r) {
    return {r.x, r.y, r.width, r.height};
}

std::filesystem::path toPath(const QString& path) {
    return fromQtPath(QDir::cleanPath(path));
}

// The first local file (not a folder) of a drag, if any.
std::optional<std::filesystem::path> droppedFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return std::nullopt;
    // Folders and web links are passed over, not refused: a drag of a folder, a link and two files
    // gives the first of the two files.
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
        const QFileInfo info(url.toLocalFile());
        if (info.isDir()) continue;
        return toPath(info.absoluteFilePath());
    }
    return std::nullopt;
}

// The edit box: the keys the window takes never reach the line edit.
class KeywordEdit final : public QLineEdit {
public:
    KeywordEdit(MainWindow& window, QWidget* parent) : QLineEdit(parent), window_(window) {}

protected:
    bool event(QEvent* event) override {
        // Tab is the window's (the same order on every toolkit); QWidget would
        // follow its own focus chain before keyPressEvent sees the key.
        if (event->type() == QEvent::KeyPress) {
            const Key key = toKey(*static_cast<QKeyEvent*>(event));
            // The route editKey gives is ignored: Tab is consumed even if the window had no use
            // for it, so Qt's own focus chain never runs from here.
            if (key == Key::Tab || key == Key::BackTab) {
                (void)window_.editKey(key);
                return true;
            }
        }
        return QLineEdit::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // The window is asked first; a key it does not handle falls through to ordinary editing.
        if (window_.editKey(toKey(*event)) == KeyRoute::Handled) return event->accept();
        QLineEdit::keyPressEvent(event);
    }

private:
    MainWindow& window_;
};

// Lines as a Qt label breaks them.
QString screenLines(std::string_view gbk) {
    return toScreen(gbk).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The whole-number dialog: OK with a text that is no number keeps it open and
// says under the prompt what it needs.
class NumberDialog final : public QInputDialog {
public:
    NumberDialog(QWidget* parent, const NumberQuestion& question)
        : QInputDialog(parent), question_(question) {
        setLabelText(screenLines(question.prompt));
    }
    void done(int result) override {
        if (result == QDialog::Accepted && !parseWholeNumber(units(textValue()))) {
            setLabelText(screenLines(question_.prompt) + u'\n' + toScreen(question_.invalid));
            QApplication::beep();
            return;
        }
        QInputDialog::done(result);
    }

private:
    NumberQuestion question_;
};

// The dialog that asks for a new combination: the next key pressed with Ctrl,
// Alt or Win makes it (hotkeyOfKeyPress decides) unless the window refuses it,
// which is said in the dialog; Esc alone cancels. While it waits it holds an
// active grab of the keyboard, as KDE's shortcut editors do: on X11 every key
// then comes to it, also one another program (or this one) has grabbed, so
// that such a combination is seen and refused rather than taken elsewhere.
class HotkeyDialog final : public QDialog {
public:
    HotkeyDialog(QWidget* parent, const HotkeyQuestion& question)
        : QDialog(parent), refusal_(question.refusal) {
        setObjectName(QStringLiteral("hotkeyDialog"));
        setWindowTitle(toScreen(question.title));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(screenLines(question.prompt), this));
        auto* inUse = new QLabel(toScreen(question.inUse), this);
        inUse->setObjectName(QStringLiteral("hotkeyInUse"));
        layout->addWidget(inUse);
        refused_ = new QLabel(this);
        refused_->setObjectName(QStringLiteral("hotkeyRefused"));
        layout->addWidget(refused_);
        auto* buttons = new QDialogButtonBox(this);
        QPushButton* cancel =
            buttons->addButton(toScreen(question.cancel), QDialogButtonBox::RejectRole);
        // The keys are the dialog's: a focused button would take Space and Enter.
        cancel->setFocusPolicy(Qt::NoFocus);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        grabTimer_.setInterval(20);
        connect(&grabTimer_, &QTimer::timeout, this, &HotkeyDialog::grab);
    }
    std::optional<Hotkey> chosen;

protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        // The grab needs the window mapped, which the X server does a moment
        // later: tried until it holds, for a few seconds at most. Only X11 has
        // such a grab.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        grabTries_ = 250;
        grabTimer_.start();
    }
    void done(int result) override {
        if (grabTimer_.isActive() || grabTries_ > 0) {
            grabTimer_.stop();
            if (QWindow* native = windowHandle()) native->setKeyboardGrabEnabled(false);
        }
        QDialog::done(result);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const Qt::KeyboardModifiers mods = event->modifiers();
        if (event->key() == Qt::Key_Escape && !(mods & ~Qt::KeypadModifier)) return reject();
        unsigned modifiers = 0;
        if (mods & Qt::ControlModifier) modifiers |= kCtrl;
        if (mods & Qt::AltModifier) modifiers |= kAlt;
        if (mods & Qt::ShiftModifier) modifiers |= kShift;
        if (mods & Qt::MetaModifier) modifiers |= kWin;
        event->accept();  // a modifier alone, or a key no combination ends in
        const std::optional<Hotkey> pressed = hotkeyOfKeyPress(modifiers, keyOf(event->key()));
        if (!pressed) return;
        const Text refused = refusal_ ? refusal_(*pressed) : Text();
        if (!refused.empty()) {
            refused_->setText(toScreen(refused));
            return;
        }
        chosen = pressed;
        accept();
    }

private:
    void grab() {
        QWindow* native = windowHandle();
        if ((native && native->setKeyboardGrabEnabled(true)) || --grabTries_ <= 0)
            grabTimer_.stop();
    }
    static std::uint32_t keyOf(int key) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return static_cast<std::uint32_t>('A' + key - Qt::Key_A);
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return static_cast<std::uint32_t>('0' + key - Qt::Key_0);
        if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
            return kF1 + static_cast<std::uint32_t>(key - Qt::Key_F1);
        return 0;
    }

    std::function<Text(const Hotkey&)> refusal_;
    QLabel* refused_ = nullptr;
    QTimer grabTimer_;
    int grabTries_ = 0;
};

// The window itself: its close, its activation and the files dropped on it go
// to the window's policy.
class Window final : public QMainWindow {
public:
    explicit Window(MainWindow& core) : core_(core) { setAcceptDrops(true); }
    // Goes with the window: the program ends when its last window closes.
    QWidget* companion = nullptr;

protected:
    void changeEvent(QEvent* event) override {
        // Reported once Qt has given the window's focus widget the keyboard
        // back, which it does after this event.
        if (event->type() == QEvent::ActivationChange && isActiveWindow())
            QTimer::singleShot(0, this, [this] {
                if (isActiveWindow()) core_.windowActivated();
            });
        // The layout is fixed: a maximize is undone at once. Qt's own frame on
        // Wayland (where the compositor draws none) shows a maximize button
        // whatever the window's flags say.
        if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized))
            setWindowState(windowState() & ~Qt::WindowMaximized);
        QMainWindow::changeEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (core_.closeAsked()) {
            event->accept();
            if (companion) companion->hide();
        } else {
            event->ignore();
        }
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (droppedFile(event->mimeData())) event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        if (const auto file = droppedFile(event->mimeData())) {
            event->acceptProposedAction();
            core_.fileDropped(*file);
        }
    }

private:
    MainWindow& core_;
};

// The status bar's text: cut where the bar ends, and shown whole as a tooltip
// where the player rests the mouse on it then, as a cut row is.
class StatusLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return QLabel::event(event);
        if (fontMetrics().horizontalAdvance(text()) <= contentsRect().width()) {
            QToolTip::hideText();  // shown whole already
            return true;
        }
        // As rich text, so a long text wraps; escaped, so one that looks like
        // markup shows as it is.
        QToolTip::showText(
            static_cast<QHelpEvent*>(event)->globalPos(),
            QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text().toHtmlEscaped()),
            this, rect());
        return true;
    }
};

}  // namespace

// Qt's own texts (the file dialog's buttons and labels, a line edit's menu) in
// Chinese, as all of the window's are, whatever the desktop's language: Qt's
// translation as the system installed it (qt6-translations-l10n), for as long
// as the window exists. Without it they stay English.
class QtTranslation {
public:
    QtTranslation() {
        if (translator_.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                             QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(&translator_);
    }

private:
    QTranslator translator_;  // removes itself when destroyed
};

class QtToolkit final : public WindowToolkit {
public:
    explicit QtToolkit(MainWindow& core);

    void setRowCount(List list, std::size_t count, bool appended) override {
        view(list)->rows()->setRowCount(count, appended);
    }
    void showSelection(List list, std::int64_t row, bool scroll) override {
        view(list)->showSelection(row, scroll);
    }
    void repaintRows(List list) override { view(list)->viewport()->update(); }
    std::int64_t pageRows(List list) const override { return view(list)->pageRows(); }
    void showTopRow(List list, std::int64_t row) override { view(list)->showTopRow(row); }
    void focusEditAtEnd() override {
        edit_->setFocus(Qt::OtherFocusReason);
        edit_->end(false);
    }
    void focusControl(Control control) override {
        switch (control) {
            case Control::编辑框1:
                // The focus reason selects the text only when the window is
                // active already; the hotkey's window becomes active later.
                edit_->setFocus(Qt::TabFocusReason);
                edit_->selectAll();
                break;
            case Control::题目:
                questions_->setFocus(Qt::TabFocusReason);
                break;
            case Control::答案:
                answers_->setFocus(Qt::TabFocusReason);
                break;
        }
    }
    std::optional<Control> focusedControl() const override {
        const QWidget* focus = window_.focusWidget();
        if (focus == edit_) return Control::编辑框1;
        if (focus == questions_) return Control::题目;
        if (focus == answers_) return Control::答案;
        return std::nullopt;
    }
    void refocusControl(Control control) override {
        QWidget* widget = control == Control::编辑框1 ? static_cast<QWidget*>(edit_)
                          : control == Control::题目  ? questions_
                                                      : answers_;
        // Neither selects nor unselects the edit box's text, as Tab would.
        widget->setFocus(Qt::PopupFocusReason);
    }
    Text editText() const override { return fromScreen(edit_->text()); }
    void setEditText(std::string_view text) override { edit_->setText(toScreen(text)); }
    void showStatus(std::string_view text) override {
        statusLabel_->setText(toScreen(text));
        // Painted now: the handler may block right after (a download, a long scan).
        statusBar_->repaint();
    }
    void startStatusTimer(int milliseconds) override { statusTimer_.start(milliseconds); }
    void setMenuText(MenuItem item, std::string_view text) override {
        actions_[static_cast<std::size_t>(item)]->setText(toScreen(text));
    }
    void setMenuChecked(MenuItem item, bool checked) override {
        QAction* a = actions_[static_cast<std::size_t>(item)];
        const QSignalBlocker block(a);
        a->setChecked(checked);
    }
    void setVisible(bool visible) override {
        window_.setVisible(visible);
        if (visible) window_.repaint();
    }
    void setAlwaysOnTop(bool onTop) override;
    bool alwaysOnTop() const override;
    void copyToClipboard(std::string_view text) override {
        QGuiApplication::clipboard()->setText(toScreenWhole(text));
    }
    HotkeyResult setHotkey(HotkeyUse use, std::optional<Hotkey> hotkey) override {
        return keys_.set(use, hotkey);
    }
    std::optional<Rect> askScreenRegion(const RegionQuestion& question) override;
    std::optional<ScreenPicture> captureScreen(const Rect& region) override;
    ScreenAccess screenAccess() const override { return pictures_.access(); }
    void readRegionChanged(const Rect&) override { pictures_.prepare(); }
    bool alwaysOnTopAvailable() const override { return !onWayland(); }
    bool hotkeysAvailable() const override { return keys_.available(); }
    bool isActive() const override { return keys_.isActive(window_); }
    void activate() override { keys_.activate(window_); }
    void giveBackKeyboard() override { keys_.giveBack(window_); }
    std::optional<Hotkey> askHotkey(const HotkeyQuestion& question) override {
        HotkeyDialog dialog(&window_, question);
        dialog_ = &dialog;
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.chosen;
    }
    std::optional<std::int32_t> askNumber(const NumberQuestion& question) override;
    std::optional<std::filesystem::path> askOpenFile(const FileQuestion& question) override;
    void cancelDialog() override {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            modal->reject();
        if (dialog_) dialog_->reject();
    }
    void setWatchTimer(int intervalMs) override {
        if (intervalMs > 0)
            watch_.start(intervalMs);
        else
            watch_.stop();
    }
    void post(std::function<void()> task) override {
        // Queued to the window's thread; dropped with the window.
        QMetaObject::invokeMethod(&window_, std::move(task), Qt::QueuedConnection);
    }
    void showAnswerWindow(const Rect& region, std::string_view text) override {
        answerWindow_.showBeside(region, text);
    }
    void hideAnswerWindow() override { answerWindow_.hide(); }
    void close() override { window_.close(); }
    void closeLater() override {
        QTimer::singleShot(0, &window_, [this] { window_.close(); });
    }

    QtTranslation translation_;  // before the window: its controls are made in Chinese
    // Owns the widgets through Qt's parent links, so the raw pointers below are never deleted by
    // hand. It is declared before keys_ and so outlives it in destruction.
    Window window_;

private:
    RowsView* view(List list) const { return list == List::题目 ? questions_ : answers_; }
    RowsView* makeList(List list, const char* name);
    static bool onWayland() { return QGuiApplication::platformName() == QLatin1String("wayland"); }

    MainWindow& core_;
    QWidget* central_ = nullptr;
    KeywordEdit* edit_ = nullptr;
    RowsView* questions_ = nullptr;
    RowsView* answers_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QTimer statusTimer_;
    std::vector<QAction*> actions_;  // by MenuItem
    QPointer<QDialog> dialog_;       // the dialog open in a handler
    X11Keys keys_{[this](HotkeyUse use) { core_.hotkeyPressed(use); }};
    QTimer watch_;
    AnswerWindow answerWindow_;
    ScreenPictures pictures_{[this](std::string_view text) { core_.setStatusText(text); },
                             [this] { return core_.statusText(); },
                             [this] {
                                 // A Wayland window would need exporting first (xdg-foreign).
                                 return onWayland() ? QString()
                                                    : QStringLiteral("x11:") +
                                                          QString::number(window_.winId(), 16);
                             }};
};

QtToolkit::QtToolkit(MainWindow& core) : window_(core), core_(core) {
    window_.setWindowTitle(QStringLiteral("Vexmora V" VEX_VERSION " 测试版"));
    window_.setObjectName(QStringLiteral("mainWindow"));

    central_ = new QWidget(&window_);
    central_->setObjectName(QStringLiteral("clientArea"));
    window_.setCentralWidget(central_);

    edit_ = new KeywordEdit(core, central_);
    edit_->setObjectName(QStringLiteral("编辑框1"));
    edit_->setAccessibleName(QStringLiteral("编辑框1"));
    edit_->setMaxLength(std::numeric_limits<int>::max());  // a pasted text arrives whole
    QObject::connect(edit_, &QLineEdit::textChanged, [this] { core_.editChanged(); });

    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::dataChanged, &window_, [this, clipboard] {
        core_.clipboardChanged(fromScreen(clipboard->text()), clipboard->ownsClipboard());
    });

    questions_ = makeList(List::题目, "题目");
    answers_ = makeList(List::答案, "答案");

    statusTimer_.setSingleShot(true);
    QObject::connect(&statusTimer_, &QTimer::timeout, &window_,
                     [this] { core_.statusTimerFired(); });

    statusBar_ = new QStatusBar(central_);
    statusBar_->setObjectName(QStringLiteral("状态条1"));
    statusBar_->setSizeGripEnabled(false);
    statusLabel_ = new StatusLabel(statusBar_);
    statusLabel_->setObjectName(QStringLiteral("状态条1.part0"));
    statusLabel_->setTextFormat(Qt::PlainText);  // bank lines may look like markup
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar_->addWidget(statusLabel_, 1);

    actions_.resize(static_cast<std::size_t>(menuItemCount()));
    for (const Menu& menu : menuBar()) {
        QMenu* m = window_.menuBar()->addMenu(toScreen(menu.caption));
        m->setObjectName(m->title());
        QObject::connect(m, &QMenu::aboutToShow, &window_, [this] { core_.menuOpened(); });
        // The menu bar takes the keyboard itself once the menu is gone (after Esc,
        // to go on by the arrow keys): the keyboard goes back after that, unless
        // another menu opened meanwhile.
        QObject::connect(m, &QMenu::aboutToHide, &window_, [this] {
            QTimer::singleShot(0, &window_, [this] {
                if (!QApplication::activePopupWidget()) core_.menuClosed();
            });
        });
        for (const MenuEntry& entry : menu.entries) {
            QAction* a = m->addAction(toScreen(entry.caption));
            a->setObjectName(a->text());
            a->setCheckable(entry.checkable);
            actions_[static_cast<std::size_t>(entry.item)] = a;
            QObject::connect(a, &QAction::triggered, [this, a, item = entry.item] {
                // A checkable item flips its own mark before this runs; the mark is
                // the window's to set, from what the handler decides.
                if (a->isCheckable()) setMenuChecked(item, core_.menuChecked(item));
                core_.menuChosen(item);
            });
        }
    }

    // Logical pixels: Qt scales them to the screen itself.
    const int lineHeight = edit_->fontMetrics().height();
    const Size client = clientSize(96, lineHeight);
    const WindowLayout layout = windowLayout(client, 96, lineHeight);
    central_->setFixedSize(client.width, client.height);
    edit_->setGeometry(toRect(layout.edit));
    questions_->setGeometry(toRect(layout.questions));
    answers_->setGeometry(toRect(layout.answers));
    statusBar_->setGeometry(toRect(layout.status));
    for (RowsView* v : {questions_, answers_}) v->setRowHeight(layout.rowHeight);

    // No maximize button (the layout is fixed): the buttons named one by one, as
    // Qt adds all of them to a window that names none.
    window_.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // The layout is fixed: the client area keeps its size below the menu bar.
    window_.setFixedSize(client.width, window_.menuBar()->sizeHint().height() + client.height);
    window_.move(50, 50);

    // The region is looked at between events: a look costs a capture and a
    // thumbnail, well under a millisecond, so the timer's coarse accuracy (a
    // few percent) is enough and spares the system wake-ups.
    watch_.setTimerType(Qt::CoarseTimer);
    window_.companion = &answerWindow_;
    QObject::connect(&watch_, &QTimer::timeout, [this] { core_.watchTimerFired(); });
}

RowsView* QtToolkit::makeList(List list, const char* name) {
    auto* view = new RowsView(core_, list, edit_, central_);
    view->setObjectName(QString::fromUtf8(name));
    view->setAccessibleName(view->objectName());
    return view;
}

void QtToolkit::setAlwaysOnTop(bool onTop) {
    Qt::WindowFlags flags = window_.windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    // The native window exists once the widget has been shown. The widget's record and the native
    // flags are then changed separately, and both are needed: alwaysOnTop() gives true only when
    // they agree.
    if (QWindow* native = window_.windowHandle()) {
        // setWindowFlags() would hide and recreate the native window (a flicker).
        window_.overrideWindowFlags(flags);
        native->setFlags(flags);
    } else {
        // With nothing on the screen yet, the usual call costs no flicker.
        window_.setWindowFlags(flags);
    }
}

bool QtToolkit::alwaysOnTop() const {
    const bool widgetFlag = window_.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    // If the widget's flag is set but the native window's is not, the answer is false: the window
    // does not claim to be on top when the flag in force says otherwise.
    if (const QWindow* native = window_.windowHandle())
        return widgetFlag && native->flags().testFlag(Qt::WindowStaysOnTopHint);
    return widgetFlag;
}

std::optional<std::int32_t> QtToolkit::askNumber(const NumberQuestion& question) {
    NumberDialog dialog(&window_, question);
    dialog_ = &dialog;
    dialog.setObjectName(QStringLiteral("inputBox"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(toScreen(question.title));
    dialog.setOkButtonText(toScreen(question.ok));
    dialog.setCancelButtonText(toScreen(question.cancel));
    dialog.setTextValue(toScreen(question.initial));
    if (auto* field = dialog.findChild<QLineEdit*>()) field->selectAll();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return parseWholeNumber(units(dialog.textValue()));
}

std::optional<std::filesystem::path> QtToolkit::askOpenFile(const FileQuestion& question) {
    QFileDialog dialog(&window_, toScreen(question.title));
    dialog_ = &dialog;
    dialog.setObjectName(QStringLiteral("openBankFile"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList filters;
    // Qt reads the patterns from the brackets: the name Bank with the patterns *.txt *.csv becomes
    // "Bank (*.txt *.csv)".
    for (const FileFilter& f : question.filters)
        filters << toScreen(f.name) + QStringLiteral(" (") + QString::fromLatin1(f.patterns) + u')';
    dialog.setNameFilters(filters);
    // The list is tested as well as the result, because constFirst() on an empty list is
    // undefined.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return toPath(dialog.selectedFiles().constFirst());
}

std::optional<Rect> QtToolkit::askScreenRegion(const RegionQuestion& question) {
    return pictures_.selectRegion(&window_, question);
}

std::optional<ScreenPicture> QtToolkit::captureScreen(const Rect& region) {
    return pictures_.capture(region);
}

std::unique_ptr<WindowToolkit> makeWindowToolkit(MainWindow& window) {
    // The toolkit keeps a reference to window, so the window must outlive what is returned.
    return std::make_unique<QtToolkit>(window);
}

QMainWindow* nativeWindow(const MainWindow& window) {
    // Gives null when the window runs on a toolkit other than this one. The pointer is lent: the
    // widget is a member of the toolkit and lasts as long as it does.
    auto* qt = dynamic_cast<QtToolkit*>(&window.toolkit());
    return qt ? &qt->window_ : nullptr;
}

}  // namespace vex::platform

#include "platform/main_window.h"

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <charconv>
#include <limits>

#include "platform/event_gate.h"
#include "platform/qt/screen_text.h"
#include "platform/version.h"

namespace vex::platform {
namespace {

// A list's rows, converted to screen text only when a row is painted or read.
class RowsModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(std::min(rows_.size(), kMaxRows));
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() ||
            (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole))
            return {};
        return toScreen(rows_.at(index.row()));
    }
    const Rows& rows() const { return rows_; }

    void clear() {
        beginResetModel();
        rows_.clear();
        endResetModel();
    }
    Rows take() {
        beginResetModel();
        Rows taken = std::move(rows_);
        rows_ = Rows();
        taken.clear();
        endResetModel();
        return taken;
    }
    void append(std::string_view text) {
        if (rows_.size() >= kMaxRows) return;
        const int row = static_cast<int>(rows_.size());
        beginInsertRows({}, row, row);
        rows_.append(text);
        endInsertRows();
    }
    void appendRows(Rows&& more) {
        if (more.empty()) return;
        if (rows_.empty()) {
            beginResetModel();
            rows_ = std::move(more);
            endResetModel();
            return;
        }
        const std::size_t n = std::min(more.size(), kMaxRows - rows_.size());
        if (n == 0) return;
        beginInsertRows({}, static_cast<int>(rows_.size()), static_cast<int>(rows_.size() + n - 1));
        for (std::size_t i = 0; i < n; ++i) rows_.append(more.at(static_cast<std::ptrdiff_t>(i)));
        endInsertRows();
    }

    // The view counts rows in int.
    static constexpr std::size_t kMaxRows = std::numeric_limits<int>::max();

private:
    Rows rows_;
};

// Paints a list's rows with every occurrence of the keyword marked, and shows a
// row's whole text as a tooltip when the row is cut. Only painted rows are looked
// at, so a million rows cost nothing here until they scroll into view.
class RowDelegate final : public QStyledItemDelegate {
public:
    RowDelegate(const RowsModel& rows, QObject* parent)
        : QStyledItemDelegate(parent), rows_(rows) {}

    void setKeyword(std::string_view keyword) { keyword_.assign(keyword); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const std::string_view row = rows_.rows().at(index.row());
        const std::vector<std::size_t> found = findAllText(shownPart(row), keyword_);
        if (found.empty()) return QStyledItemDelegate::paint(painter, option, index);

        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QString text = opt.text;
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);  // all but the text

        const QRect rect = textRect(opt);
        const QString shown = opt.fontMetrics.elidedText(text, Qt::ElideRight, rect.width());
        const qsizetype visible = shown == text ? shown.size() : shown.size() - 1;
        const bool selected = opt.state.testFlag(QStyle::State_Selected);
        const QPalette::ColorGroup group =
            opt.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        // The mark uses the highlight colours, or on the selected row (already in
        // those colours) their reverse, so it reads on both; neither changes the
        // width of the text, so the cut stays where the plain row has it.
        QTextCharFormat mark;
        mark.setBackground(
            opt.palette.color(group, selected ? QPalette::Base : QPalette::Highlight));
        mark.setForeground(
            opt.palette.color(group, selected ? QPalette::Text : QPalette::HighlightedText));

        QList<QTextLayout::FormatRange> formats;
        std::size_t converted = 0;  // bytes of the row measured so far
        qsizetype at = 0;           // their length on screen
        for (const std::size_t pos : found) {
            at += screenLength(row.substr(converted, pos - converted));
            converted = pos;
            if (at >= visible) break;
            const qsizetype length = screenLength(row.substr(pos, keyword_.size()));
            formats.append(
                {static_cast<int>(at), static_cast<int>(std::min(length, visible - at)), mark});
        }

        QTextLayout layout(shown, opt.font);
        layout.setFormats(formats);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(rect.width());
        layout.endLayout();
        painter->save();
        painter->setClipRect(rect);
        painter->setPen(
            opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        layout.draw(painter,
                    QPointF(rect.left(), rect.top() + (rect.height() - line.height()) / 2.0));
        painter->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (opt.fontMetrics.horizontalAdvance(opt.text) <= textRect(opt).width()) {
            QToolTip::hideText();  // the row shows whole already
            return true;
        }
        // As rich text, so a long row wraps; escaped, so a row that looks like
        // markup shows as it is.
        QToolTip::showText(
            event->globalPos(),
            QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(opt.text.toHtmlEscaped()),
            view->viewport(), option.rect);
        return true;
    }

private:
    // Where the style puts the row's text.
    static QRect textRect(const QStyleOptionViewItem& opt) {
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        return style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
            .adjusted(margin, 0, -margin, 0);
    }

    const RowsModel& rows_;
    Text keyword_;
};

// Runs a function for the events of the objects it watches.
class EventHook final : public QObject {
public:
    using Filter = std::function<bool(QObject*, QEvent*)>;
    EventHook(Filter filter, QObject* parent) : QObject(parent), filter_(std::move(filter)) {}
    bool eventFilter(QObject* watched, QEvent* event) override { return filter_(watched, event); }

private:
    Filter filter_;
};

bool isEnter(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

class MainWindow::Impl {
public:
    // The window itself; a close request goes through the routing table.
    class Window final : public QMainWindow {
    public:
        explicit Window(Impl& impl) : impl_(impl) {}

    protected:
        void closeEvent(QCloseEvent* event) override {
            if (!impl_.gate_.closeNowOrLater()) {
                event->ignore();
                return;
            }
            impl_.dispatch(impl_.handlers_.closeRequested);
            event->accept();
        }

    private:
        Impl& impl_;
    };

    Impl();

    void dispatch(const std::function<void()>& handler) { gate_.dispatch(handler); }

    QTableView* view(List list) const { return list == List::题目 ? questions_ : answers_; }
    RowsModel* model(List list) const { return list == List::题目 ? questionRows_ : answerRows_; }
    QAction* action(MenuItem item) const { return actions_[static_cast<int>(item)]; }

    RowDelegate* delegate(List list) const {
        return list == List::题目 ? questionPainter_ : answerPainter_;
    }

    QTableView* makeList(const QString& name, RowsModel*& model, RowDelegate*& painter, QRect rect);
    bool editKey(QEvent* event);
    bool listKey(QEvent* event);
    void addMenu(const QString& title, MenuItem first, const QString& firstCaption, MenuItem second,
                 const QString& secondCaption);

    Window window_{*this};
    QWidget* central_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QTableView* questions_ = nullptr;
    QTableView* answers_ = nullptr;
    RowsModel* questionRows_ = nullptr;
    RowsModel* answerRows_ = nullptr;
    RowDelegate* questionPainter_ = nullptr;
    RowDelegate* answerPainter_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QAction* actions_[6] = {};
    Text statusText_;
    WindowHandlers handlers_;
    EventGate gate_{[this] { QTimer::singleShot(0, &window_, [this] { window_.close(); }); }};
};

MainWindow::Impl::Impl() {
    window_.setWindowTitle(QStringLiteral("Vexmora V" VEX_VERSION " 测试版"));
    window_.setObjectName(QStringLiteral("mainWindow"));

    central_ = new QWidget(&window_);
    central_->setObjectName(QStringLiteral("clientArea"));
    central_->setFixedSize(480, 186);
    window_.setCentralWidget(central_);

    edit_ = new QLineEdit(central_);
    edit_->setObjectName(QStringLiteral("编辑框1"));
    edit_->setAccessibleName(QStringLiteral("编辑框1"));
    edit_->setGeometry(0, 0, 480, 24);
    edit_->setMaxLength(std::numeric_limits<int>::max());  // a pasted text arrives whole
    QObject::connect(edit_, &QLineEdit::textChanged,
                     [this] { dispatch(handlers_.keywordChanged); });

    edit_->installEventFilter(
        new EventHook([this](QObject*, QEvent* event) { return editKey(event); }, edit_));

    questions_ =
        makeList(QStringLiteral("题目"), questionRows_, questionPainter_, QRect(0, 24, 240, 136));
    answers_ =
        makeList(QStringLiteral("答案"), answerRows_, answerPainter_, QRect(240, 24, 240, 136));
    QObject::connect(questions_->selectionModel(), &QItemSelectionModel::currentRowChanged,
                     [this](const QModelIndex& current) {
                         if (!gate_.writingByProgram() && current.isValid())
                             dispatch(handlers_.questionSelected);
                     });
    QObject::connect(answers_->selectionModel(), &QItemSelectionModel::currentRowChanged,
                     [this](const QModelIndex& current) {
                         if (!gate_.writingByProgram() && current.isValid())
                             dispatch(handlers_.answerSelected);
                     });

    statusBar_ = new QStatusBar(central_);
    statusBar_->setObjectName(QStringLiteral("状态条1"));
    statusBar_->setSizeGripEnabled(false);
    statusBar_->setGeometry(0, 166, 479, 20);
    statusLabel_ = new QLabel(statusBar_);
    statusLabel_->setObjectName(QStringLiteral("状态条1.part0"));
    statusLabel_->setTextFormat(Qt::PlainText);  // bank lines may look like markup
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar_->addWidget(statusLabel_, 1);

    addMenu(QStringLiteral("题库"), MenuItem::下载题库, QStringLiteral("下载题库"),
            MenuItem::发布题目, QStringLiteral("发布题目"));
    addMenu(QStringLiteral("配置"), MenuItem::总是在最前, QStringLiteral("总是在最前"),
            MenuItem::关键字长度, QStringLiteral("关键字长度"));
    addMenu(QStringLiteral("关于"), MenuItem::作者, QStringLiteral("作者"), MenuItem::疑难解答,
            QStringLiteral("疑难解答"));

    QAction* onTop = action(MenuItem::总是在最前);
    onTop->setCheckable(true);
    onTop->setChecked(true);

    window_.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window_.setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // The layout is fixed: the client area keeps its size below the menu bar.
    window_.setFixedSize(480, window_.menuBar()->sizeHint().height() + 186);
    window_.move(50, 50);
}

bool MainWindow::Impl::editKey(QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const auto move = [this](MoveKey k) {
            if (handlers_.moveRequested) dispatch([this, k] { handlers_.moveRequested(k); });
            return true;
        };
        switch (key->key()) {
            case Qt::Key_Up:
                return move(MoveKey::Up);
            case Qt::Key_Down:
                return move(MoveKey::Down);
            case Qt::Key_PageUp:
                return move(MoveKey::PageUp);
            case Qt::Key_PageDown:
                return move(MoveKey::PageDown);
            case Qt::Key_Escape:
                dispatch(handlers_.escapePressed);
                return true;
            default:
                break;
        }
    }
    if (isEnter(key)) {
        dispatch(handlers_.copyRequested);
        return true;
    }
    return false;
}

bool MainWindow::Impl::listKey(QEvent* event) {
    // Ctrl+C would otherwise copy the list's own row; the answer is what is wanted.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isEnter(key) || key->matches(QKeySequence::Copy)) {
            if (event->type() == QEvent::KeyPress) dispatch(handlers_.copyRequested);
            event->accept();
            return true;
        }
    }
    return false;
}

QTableView* MainWindow::Impl::makeList(const QString& name, RowsModel*& model,
                                       RowDelegate*& painter, QRect rect) {
    // A one-column table without headers or grid: to the user a list box, and with
    // every row of the same height it lays out a million rows in constant time,
    // where a QListView visits each row.
    auto* list = new QTableView(central_);
    list->setObjectName(name);
    list->setAccessibleName(name);
    list->setGeometry(rect);
    list->horizontalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    list->verticalHeader()->hide();
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setMinimumSectionSize(1);
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 2);
    list->setShowGrid(false);
    list->setWordWrap(false);
    list->setTabKeyNavigation(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setTextElideMode(Qt::ElideRight);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    model = new RowsModel(list);
    list->setModel(model);
    painter = new RowDelegate(*model, list);
    list->setItemDelegate(painter);
    list->installEventFilter(
        new EventHook([this](QObject*, QEvent* event) { return listKey(event); }, list));
    QObject::connect(list, &QAbstractItemView::doubleClicked, [this](const QModelIndex& index) {
        if (index.isValid()) dispatch(handlers_.copyRequested);
    });
    return list;
}

void MainWindow::Impl::addMenu(const QString& title, MenuItem first, const QString& firstCaption,
                               MenuItem second, const QString& secondCaption) {
    QMenu* menu = window_.menuBar()->addMenu(title);
    menu->setObjectName(title);
    for (auto [item, caption] :
         {std::pair{first, firstCaption}, std::pair{second, secondCaption}}) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(caption);
        actions_[static_cast<int>(item)] = a;
        QObject::connect(a, &QAction::triggered, [this, a, item = item](bool checked) {
            // A checkable item flips its own mark before this runs; put it back, so the
            // handler decides from the mark the user saw.
            if (a->isCheckable()) {
                const QSignalBlocker block(a);
                a->setChecked(!checked);
            }
            switch (item) {
                case MenuItem::下载题库:
                    return dispatch(handlers_.reloadBank);
                case MenuItem::发布题目:
                    return dispatch(handlers_.openSubmitPage);
                case MenuItem::总是在最前:
                    return dispatch(handlers_.toggleAlwaysOnTop);
                case MenuItem::关键字长度:
                    return dispatch(handlers_.askKeywordLength);
                case MenuItem::作者:
                    return dispatch(handlers_.showAuthor);
                case MenuItem::疑难解答:
                    return dispatch(handlers_.showFaq);
            }
        });
    }
}

MainWindow::MainWindow() : d_(std::make_unique<Impl>()) {}
MainWindow::~MainWindow() = default;

void MainWindow::loadWindow(WindowHandlers handlers) {
    d_->handlers_ = std::move(handlers);
    d_->dispatch(d_->handlers_.created);
}

void MainWindow::requestClose() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    }
    if (d_->gate_.closeNowOrLater()) d_->window_.close();
}

void MainWindow::listClear(List list) {
    d_->gate_.programWrite([&] { d_->model(list)->clear(); });
}

void MainWindow::listAppend(List list, std::string_view text) {
    d_->gate_.programWrite([&] { d_->model(list)->append(text); });
}

Rows MainWindow::listTakeRows(List list) {
    Rows rows;
    d_->gate_.programWrite([&] { rows = d_->model(list)->take(); });
    return rows;
}

void MainWindow::listAppendRows(List list, Rows&& rows) {
    d_->gate_.programWrite([&] { d_->model(list)->appendRows(std::move(rows)); });
}

Text MainWindow::listItemText(List list, std::int64_t index) const {
    return Text(d_->model(list)->rows().at(index));
}

std::int64_t MainWindow::listCount(List list) const {
    return static_cast<std::int64_t>(d_->model(list)->rows().size());
}

std::int64_t MainWindow::listSelection(List list) const {
    // The current row: a click makes it current before it marks it selected, and
    // the handlers read it in between.
    const QModelIndex current = d_->view(list)->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void MainWindow::setListSelection(List list, std::int64_t index) {
    QTableView* view = d_->view(list);
    d_->gate_.programWrite([&] {
        if (index >= 0 && index < listCount(list)) {
            const QModelIndex i = d_->model(list)->index(static_cast<int>(index));
            view->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
            view->scrollTo(i);
        } else {
            view->selectionModel()->clear();
        }
    });
}

std::int64_t MainWindow::listPageRows(List list) const {
    const QTableView* view = d_->view(list);
    const int rowHeight = view->verticalHeader()->defaultSectionSize();
    return std::max(1, view->viewport()->height() / std::max(1, rowHeight));
}

void MainWindow::setListHighlight(List list, std::string_view keyword) {
    d_->delegate(list)->setKeyword(keyword);
    d_->view(list)->viewport()->update();
}

Text MainWindow::editContent() const {
    return fromScreen(d_->edit_->text());
}

void MainWindow::setEditContent(std::string_view text) {
    d_->edit_->setText(toScreen(text));
}

void MainWindow::copyToClipboard(std::string_view text) {
    QGuiApplication::clipboard()->setText(toScreenWhole(text));
}

void MainWindow::setStatusText(std::string_view text) {
    d_->statusText_.assign(text);
    d_->statusLabel_->setText(toScreen(text));
    // Painted now: the handler may block right after (a download, a long scan).
    d_->statusBar_->repaint();
}

Text MainWindow::statusText() const {
    return d_->statusText_;
}

void MainWindow::setWindowVisible(bool visible) {
    d_->window_.setVisible(visible);
    if (visible) d_->window_.repaint();
}

void MainWindow::setWindowAlwaysOnTop(bool onTop) {
    Qt::WindowFlags flags = d_->window_.windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    if (QWindow* native = d_->window_.windowHandle()) {
        // setWindowFlags() would hide and recreate the native window (a flicker).
        d_->window_.overrideWindowFlags(flags);
        native->setFlags(flags);
    } else {
        d_->window_.setWindowFlags(flags);
    }
}

bool MainWindow::windowAlwaysOnTop() const {
    const bool widgetFlag = d_->window_.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (const QWindow* native = d_->window_.windowHandle())
        return widgetFlag && native->flags().testFlag(Qt::WindowStaysOnTopHint);
    return widgetFlag;
}

bool MainWindow::menuChecked(MenuItem item) const {
    return d_->action(item)->isChecked();
}

void MainWindow::setMenuChecked(MenuItem item, bool checked) {
    QAction* a = d_->action(item);
    const QSignalBlocker block(a);
    a->setChecked(checked);
}

bool MainWindow::inputBox(std::string_view prompt, std::string_view title, std::string_view initial,
                          std::int32_t& value) {
    QInputDialog dialog(&d_->window_);
    dialog.setObjectName(QStringLiteral("inputBox"));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setIntRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    int start = 0;
    std::from_chars(initial.data(), initial.data() + initial.size(), start);
    dialog.setIntValue(start);
    dialog.setLabelText(toScreen(prompt).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    if (!title.empty()) dialog.setWindowTitle(toScreen(title));
    if (dialog.exec() != QDialog::Accepted) return false;
    value = dialog.intValue();
    return true;
}

QMainWindow* MainWindow::widget() const {
    return &d_->window_;
}

}  // namespace vex::platform

/*
 * Draws and drives a fixed-height list whose rows live in MainWindow and whose scroll bar value is
 * the number of the top row. RowsModel holds just a count and asks the window for a row's text on
 * demand, and RowDelegate asks it for the marks while painting. RowsView turns pixels into rows
 * and back by arithmetic on the scroll bar value and rowHeight_, which painting, hit tests,
 * scrolling and selection share. User choices, scrolling and keys go out to the window, while
 * selections set through showSelection come in with quiet_ raised so they are not reported back. A
 * change of row count or height has to reach syncScrollBar before a scroll position is set, or the
 * bar cuts it to the old range.
 */
#include "platform/qt/row_view.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/qt/screen_text.h"

namespace vex::platform {
namespace {

// Where the style puts a row's text.
QRect textRect(const QStyleOptionViewItem& opt) {
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Qt's common style insets item text by this same margin, so marked text starts where a plain
    // row's does. A metric of 2 gives 3 pixels on each side. The tooltip test measures against the
    // same rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
        .adjusted(margin, 0, -margin, 0);
}

}  // namespace

Key toKey(const QKeyEvent& key) {
    // The keypad flag says only where the key sits, so it is dropped: otherwise keypad Enter or
    // arrows would fail the no-modifier test below.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // Shift+Tab can arrive as Backtab or as Tab with a modifier, so both count. With Ctrl, Alt
        // or Meta held, Tab is left for the tests further down.
        if (key.key() == Qt::Key_Backtab || (key.key() == Qt::Key_Tab && modifiers))
            return Key::BackTab;
        if (key.key() == Qt::Key_Tab) return Key::Tab;
    }
    // Navigation keys count only when bare. Shift+Down falls through, has no printable text and
    // ends as Other.
    if (modifiers == Qt::NoModifier) {
        switch (key.key()) {
            case Qt::Key_Up:
                return Key::Up;
            case Qt::Key_Down:
                return Key::Down;
            case Qt::Key_PageUp:
                return Key::PageUp;
            case Qt::Key_PageDown:
                return Key::PageDown;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                return Key::Enter;
            case Qt::Key_Escape:
                return Key::Escape;
            default:
                break;
        }
    }
    if (key.matches(QKeySequence::Copy)) return Key::Copy;
    const QString text = key.text();
    const bool command = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Shift is not a command modifier, so a capital letter still counts as typing. Ctrl, Alt and
    // Meta combinations end as Other even when they carry text.
    if (!command && !text.isEmpty() && text.front().isPrint()) return Key::Character;
    return Key::Other;
}

RowsModel::RowsModel(const MainWindow& window, List list, QObject* parent)
    : QAbstractListModel(parent), window_(window), list_(list) {}

int RowsModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count_;
}

// Display, accessibility and tooltip share one text, fetched anew at each call because nothing is
// cached. Other roles get an empty value, which leaves font, colours and icon to the defaults.
QVariant RowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole))
        return {};
    return toScreen(window_.rowText(list_, index.row()));
}

void RowsModel::setRowCount(std::size_t count, bool appended) {
    // The clamp comes before the cast, so a count beyond int shows the first rows that int can
    // number instead of wrapping negative.
    const int n = static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
    // An insert lets the view keep its selection and current row, which a reset drops. Going from
    // 100 to 250 rows announces rows 100 to 249. A list that was empty, has shrunk or was replaced
    // takes the reset below.
    if (appended && count_ > 0 && n >= count_) {
        // Nothing was added, and the insert would announce a last row before its first.
        if (n == count_) return;
        beginInsertRows({}, count_, n - 1);
        // The count changes between the begin and end calls, as Qt's model protocol requires, so
        // views see the old count before and the new one after.
        count_ = n;
        endInsertRows();
        return;
    }
    beginResetModel();
    count_ = n;
    endResetModel();
}

RowDelegate::RowDelegate(const MainWindow& window, List list, QObject* parent)
    : QStyledItemDelegate(parent), window_(window), list_(list) {}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const std::vector<ScreenRange> marks = window_.rowMarks(list_, index.row());
    // Rows without marks take Qt's ordinary path; the rest of the method has to reproduce its look
    // with the marks added.
    if (marks.empty()) return QStyledItemDelegate::paint(painter, option, index);

    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QString text = opt.text;
    // With the text taken out, the style still draws the background, selection and focus, and the
    // text is laid out by hand below.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);  // all but the text

    const QRect rect = textRect(opt);
    const QString shown = opt.fontMetrics.elidedText(text, Qt::ElideRight, rect.width());
    // Counts the characters of the row's own text that are shown, leaving out the ellipsis. A row
    // cut to "abcd…" has 5 characters, so 4 are visible.
    const auto visible = static_cast<std::size_t>(shown == text ? shown.size() : shown.size() - 1);
    const bool selected = opt.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group =
        opt.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    // The mark uses the highlight colours, or on the selected row (already in
    // those colours) their reverse, so it reads on both; neither changes the
    // width of the text, so the cut stays where the plain row has it.
    QTextCharFormat mark;
    mark.setBackground(opt.palette.color(group, selected ? QPalette::Base : QPalette::Highlight));
    mark.setForeground(
        opt.palette.color(group, selected ? QPalette::Text : QPalette::HighlightedText));

    QList<QTextLayout::FormatRange> formats;
    for (const ScreenRange& m : marks) {
        // Stopping here relies on the marks coming in ascending order of begin. A mark from 3 to 6
        // with 4 visible characters is trimmed to start 3, length 1, so the ellipsis is never
        // marked.
        if (m.begin >= visible) break;
        formats.append({static_cast<int>(m.begin),
                        static_cast<int>(std::min(m.end, visible) - m.begin), mark});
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
    // Centres the line vertically: a 15 pixel line in a 20 pixel row starts 2.5 pixels down.
    layout.draw(painter, QPointF(rect.left(), rect.top() + (rect.height() - line.height()) / 2.0));
    painter->restore();
}

bool RowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                            const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Measures the full text, not the elided one, against the width the row has for it.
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

RowsView::RowsView(MainWindow& window, List list, QWidget* edit, QWidget* parent)
    : QListView(parent), window_(window), list_(list), edit_(edit) {
    setWordWrap(false);
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    model_ = new RowsModel(window, list, this);
    // setModel installs a new selection model, so the connection to selectionModel() has to come
    // after it. model_ is assigned first because the overrides for layout, scrolling and hit tests
    // read it.
    setModel(model_);
    setItemDelegate(new RowDelegate(window, list, this));

    // However the list scrolled (wheel, scroll bar, keys), the other list follows.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int top) { window_.listScrolled(list_, top); });
    // A row made current by the user's click, key or drag is the user's choice.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // quiet_ holds back changes made by the code itself. An invalid index, as after a
                // model reset, is not a choice of row.
                if (!quiet_ && current.isValid()) window_.rowSelected(list_, current.row());
            });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) window_.rowActivated(list_, index.row());
    });
}

void RowsView::setRowHeight(int height) {
    // At least 1, because pageRows and rowAt divide by it. The page size depends on the height
    // too, so the scroll bar is brought up to date next.
    rowHeight_ = std::max(1, height);
    updateGeometries();
    viewport()->update();
}

int RowsView::pageRows() const {
    // Rounds down to whole rows: 100 pixels at height 16 give 6. A view shorter than one row still
    // counts 1, so page steps keep moving.
    return std::max(1, viewport()->height() / rowHeight_);
}

int RowsView::firstRow() const {
    return verticalScrollBar()->value();
}

int RowsView::rowAt(int y) const {
    if (y < 0) return -1;
    // With row 1000 on top and height 16, y = 40 gives 1000 + 2 = 1002. The sum is 64-bit because
    // a top row near the int limit could overflow; a y below the last row gives -1.
    const qint64 row = firstRow() + qint64{y} / rowHeight_;
    return row < model_->rowCount() ? static_cast<int>(row) : -1;
}

QRect RowsView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model_) return {};
    // The inverse of rowAt: row 1002 with 1000 on top lies at y = 32. Worked in 64 bits, since the
    // row distance times the height can exceed an int.
    const qint64 y = (qint64{index.row()} - firstRow()) * rowHeight_;
    // Far above or below the list: somewhere out of sight that an int still holds.
    const int top =
        static_cast<int>(std::clamp<qint64>(y, -2 * rowHeight_, viewport()->height() + rowHeight_));
    return {0, top, viewport()->width(), rowHeight_};
}

QModelIndex RowsView::indexAt(const QPoint& point) const {
    if (point.x() < 0 || point.x() >= viewport()->width()) return {};
    const int row = rowAt(point.y());
    return row < 0 ? QModelIndex() : model_->index(row);
}

void RowsView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid()) return;
    // The rows may have come since the last layout, which waits for the event
    // loop: the scroll bar follows them first.
    syncScrollBar();
    const int row = index.row(), page = pageRows(), first = firstRow();
    QScrollBar* bar = verticalScrollBar();
    // Targets may fall outside the range, such as a negative one near the start; the scroll bar
    // clamps them. For EnsureVisible with rows 10 to 15 whole, row 16 sets the top to 11, the
    // smallest move that shows it.
    switch (hint) {
        case PositionAtTop:
            bar->setValue(row);
            break;
        case PositionAtBottom:
            bar->setValue(row - page + 1);
            break;
        case PositionAtCenter:
            bar->setValue(row - page / 2);
            break;
        case EnsureVisible:
            if (row < first)
                bar->setValue(row);
            else if (row >= first + page)
                bar->setValue(row - page + 1);
            break;
    }
}

void RowsView::showTopRow(std::int64_t row) {
    syncScrollBar();
    // The scroll bar cuts this further to its own maximum, so the last page stays full. Setting
    // the value it already has emits no signal, so nothing is then reported to the window.
    verticalScrollBar()->setValue(
        static_cast<int>(std::clamp<std::int64_t>(row, 0, std::numeric_limits<int>::max())));
}

// Calls QAbstractItemView directly, passing over QListView's own layout; that base call leads back
// to updateGeometries here.
void RowsView::doItemsLayout() {
    // The rows need no layout of their own (see the class): only the scroll bar
    // follows the count.
    QAbstractItemView::doItemsLayout();
}

QModelIndex RowsView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = model_->rowCount();
    if (count == 0) return {};
    const QModelIndex current = currentIndex();
    // Without a current row the moves start from -1, so Down lands on row 0, and Up is clamped to
    // row 0 as well.
    const int row = current.isValid() ? current.row() : -1;
    int to = row;
    switch (action) {
        case MoveUp:
        case MovePrevious:
            to = row - 1;
            break;
        case MoveDown:
        case MoveNext:
            to = row + 1;
            break;
        case MovePageUp:
            to = row - pageRows();
            break;
        case MovePageDown:
            to = row + pageRows();
            break;
        case MoveHome:
            to = 0;
            break;
        case MoveEnd:
            to = count - 1;
            break;
        case MoveLeft:
        case MoveRight:
            return current;
    }
    // Moves past either end stop at the first or last row and do not wrap.
    return model_->index(std::clamp(to, 0, count - 1));
}

int RowsView::verticalOffset() const {
    // Qt wants this offset in pixels, while the scroll bar counts rows. The product is capped
    // because a long list can pass the int limit.
    return static_cast<int>(
        std::min<qint64>(qint64{firstRow()} * rowHeight_, std::numeric_limits<int>::max()));
}

void RowsView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const int count = model_->rowCount();
    const QRect r = rect.normalized();
    // An empty selection is still passed on with the command, so that a command that clears takes
    // effect when the rectangle touches no row.
    if (count == 0 || r.bottom() < 0 || r.left() >= viewport()->width() || r.right() < 0) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    const int top = std::max(0, r.top());
    const int first = std::clamp(rowAt(top) < 0 ? count - 1 : rowAt(top), 0, count - 1);
    const int bottomRow = rowAt(r.bottom());
    // A rectangle reaching below the last row ends at that row: with 10 rows of height 16 and row
    // 0 on top, y from 40 to 500 selects rows 2 to 9.
    const int last = bottomRow < 0 ? count - 1 : bottomRow;
    if (first > last || rowAt(top) < 0) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    selectionModel()->select(QItemSelection(model_->index(first), model_->index(last)), command);
}

QRegion RowsView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int first = firstRow();
    const int last = first + pageRows();  // a part-shown row at the bottom included
    for (const QItemSelectionRange& range : selection) {
        // Each range is cut to the rows on screen, so the cost does not grow with its length. A
        // million selected rows with 1000 on top and a page of 6 give one rectangle, rows 1000 to
        // 1006.
        const int top = std::max(range.top(), first), bottom = std::min(range.bottom(), last);
        if (top > bottom) continue;
        region += visualRect(model_->index(top)).united(visualRect(model_->index(bottom)));
    }
    return region;
}

void RowsView::syncScrollBar() {
    const int page = pageRows();
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep(1);
    bar->setPageStep(page);
    // The maximum is the top row that puts the last row at the bottom: 100 rows with a page of 6
    // give 94. When the list shrinks, setRange also pulls the current value back inside.
    bar->setRange(0, std::max(0, model_->rowCount() - page));
}

void RowsView::updateGeometries() {
    syncScrollBar();
    QAbstractItemView::updateGeometries();
}

void RowsView::scrollContentsBy(int, int dy) {
    if (dy == 0) return;
    // dy is in scroll bar units, here rows: going from top row 10 to 12 gives -2 and shifts the
    // pixels up by two row heights. A jump of a page or more repaints everything, since next to
    // nothing on screen could be reused.
    if (std::abs(dy) < pageRows())
        viewport()->scroll(0, dy * rowHeight_);
    else
        viewport()->update();
}

void RowsView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int count = model_->rowCount();
    const int from = rowAt(std::max(0, area.top()));
    // Either the list is empty or the area to repaint lies wholly below the last row.
    if (from < 0) return;
    const int to = rowAt(area.bottom()) < 0 ? count - 1 : rowAt(area.bottom());

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    const QModelIndex hover = viewport()->underMouse()
                                  ? indexAt(viewport()->mapFromGlobal(QCursor::pos()))
                                  : QModelIndex();
    const bool focus = hasFocus() && current.isValid();
    const QStyle::State base = option.state;
    for (int row = from; row <= to; ++row) {
        const QModelIndex index = model_->index(row);
        option.rect = visualRect(index);
        // One option object serves all the rows, so its state is reset here; otherwise one row's
        // selected, focus or hover flag would carry over to the next.
        option.state = base;
        if (selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
        if (focus && index == current) option.state |= QStyle::State_HasFocus;
        if (index == hover) option.state |= QStyle::State_MouseOver;
        itemDelegate()->paint(&painter, option, index);
    }
}

void RowsView::showSelection(std::int64_t row, bool scroll) {
    // Silences only the row report: a scroll made by scrollTo below still reaches listScrolled.
    // quiet_ is a plain flag, not a counter, so this must not run inside another quiet stretch,
    // which it would end early.
    quiet_ = true;
    if (row >= 0 && row < model_->rowCount()) {
        const QModelIndex index = model_->index(static_cast<int>(row));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        if (scroll) scrollTo(index);
    } else {
        // A row out of range, such as -1, leaves neither a selected nor a current row.
        selectionModel()->clear();
    }
    quiet_ = false;
}

bool RowsView::event(QEvent* event) {
    // Tab is the window's (the same order on every toolkit); QWidget would
    // follow its own focus chain before keyPressEvent sees the key.
    if (event->type() == QEvent::KeyPress) {
        const Key key = toKey(*static_cast<QKeyEvent*>(event));
        if (key == Key::Tab || key == Key::BackTab) {
            (void)window_.listKey(list_, key);
            // Consumed whatever listKey answers, so focus does not also move along Qt's chain.
            return true;
        }
    }
    // Keys the window takes are not the shortcuts of anything else (Ctrl+C would
    // copy the list's own row; the answer is what is wanted).
    if (event->type() == QEvent::ShortcutOverride &&
        listKeyRule(toKey(*static_cast<QKeyEvent*>(event))).route != KeyRoute::Toolkit) {
        // Once accepted, the key comes back as an ordinary KeyPress and reaches the window through
        // keyPressEvent; listKeyRule is only asked for the route here.
        event->accept();
        return true;
    }
    return QListView::event(event);
}

void RowsView::keyPressEvent(QKeyEvent* event) {
    switch (window_.listKey(list_, toKey(*event))) {
        case KeyRoute::Handled:
            event->accept();
            return;
        case KeyRoute::ToEdit: {
            // The edit gets a copy, so accepting or ignoring it there does not touch the original
            // event. sendEvent delivers before it returns and takes no ownership, so a local
            // object will do.
            QKeyEvent typed(event->type(), event->key(), event->modifiers(), event->text(),
                            event->isAutoRepeat(), event->count());
            QCoreApplication::sendEvent(edit_, &typed);
            event->accept();
            return;
        }
        case KeyRoute::Toolkit:
            break;
    }
    // Keys left to the toolkit, such as plain arrows when the window does not take them, get Qt's
    // handling, which asks moveCursor for the target row.
    QListView::keyPressEvent(event);
}

void RowsView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        window_.rowSelected(list_, -1);  // on no row: nothing changes
        return;
    }
    // Read before the base call, which can move the current row and so report it through
    // rowSelected. Read afterwards, it could already be the clicked row, and the click would be
    // reported twice.
    const std::int64_t before = window_.listSelection(list_);
    QListView::mousePressEvent(event);
    // A click on the current row changes no current row: nothing else reports it.
    if (index.row() == before) window_.rowSelected(list_, before);
}

void RowsView::mouseReleaseEvent(QMouseEvent* event) {
    // The base call comes first because the unselecting happens in it; the check then compares the
    // view with the window's row.
    QListView::mouseReleaseEvent(event);
    // A Ctrl+click unselects the current row as the button comes up.
    const std::int64_t current = window_.listSelection(list_);
    if (current >= 0 && !selectionModel()->isRowSelected(static_cast<int>(current)))
        window_.keepSelection(list_);
}

void RowsView::focusInEvent(QFocusEvent* event) {
    // Qt makes the first row current when a list without one gets the keyboard.
    quiet_ = true;
    // quiet_ covers only this call, so a first row that Qt picks is not taken for a choice; the
    // window then hears of the focus alone.
    QListView::focusInEvent(event);
    quiet_ = false;
    window_.listFocused(list_);
}

}  // namespace vex::platform

#include "platform/qt/row_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <limits>

#include "platform/qt/screen_text.h"

namespace vex::platform {
namespace {

// Where the style puts a row's text.
QRect textRect(const QStyleOptionViewItem& opt) {
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
        .adjusted(margin, 0, -margin, 0);
}

}  // namespace

Key toKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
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
    if (!command && !text.isEmpty() && text.front().isPrint()) return Key::Character;
    return Key::Other;
}

RowsModel::RowsModel(const MainWindow& window, List list, QObject* parent)
    : QAbstractListModel(parent), window_(window), list_(list) {}

int RowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole))
        return {};
    return toScreen(window_.rowText(list_, index.row()));
}

void RowsModel::setRowCount(std::size_t count, bool appended) {
    const int n = static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
    if (appended && count_ > 0 && n >= count_) {
        if (n == count_) return;
        beginInsertRows({}, count_, n - 1);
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
    if (marks.empty()) return QStyledItemDelegate::paint(painter, option, index);

    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QString text = opt.text;
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);  // all but the text

    const QRect rect = textRect(opt);
    const QString shown = opt.fontMetrics.elidedText(text, Qt::ElideRight, rect.width());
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
    layout.draw(painter, QPointF(rect.left(), rect.top() + (rect.height() - line.height()) / 2.0));
    painter->restore();
}

bool RowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                            const QStyleOptionViewItem& option, const QModelIndex& index) {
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

RowsView::RowsView(MainWindow& window, List list, QWidget* edit, QWidget* parent)
    : QTableView(parent), window_(window), list_(list), edit_(edit) {
    // A one-column table without headers or grid: to the user a list box, and with
    // every row of the same height it lays out a million rows in constant time,
    // where a QListView visits each row.
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    model_ = new RowsModel(window, list, this);
    setModel(model_);
    setItemDelegate(new RowDelegate(window, list, this));

    // A row made current by the user's click, key or drag is the user's choice.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!quiet_ && current.isValid()) window_.rowChosen(list_, current.row());
            });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) window_.rowActivated(list_, index.row());
    });
}

void RowsView::showCurrentRow(std::int64_t row, bool scroll) {
    quiet_ = true;
    if (row >= 0 && row < model_->rowCount()) {
        const QModelIndex index = model_->index(static_cast<int>(row));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        if (scroll) scrollTo(index);
    } else {
        selectionModel()->clear();
    }
    quiet_ = false;
}

bool RowsView::event(QEvent* event) {
    // Keys the window takes are not the shortcuts of anything else (Ctrl+C would
    // copy the list's own row; the answer is what is wanted).
    if (event->type() == QEvent::ShortcutOverride &&
        listKeyRoute(toKey(*static_cast<QKeyEvent*>(event))) != KeyRoute::Toolkit) {
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

void RowsView::keyPressEvent(QKeyEvent* event) {
    switch (window_.listKey(list_, toKey(*event))) {
        case KeyRoute::Handled:
            event->accept();
            return;
        case KeyRoute::ToEdit: {
            QKeyEvent typed(event->type(), event->key(), event->modifiers(), event->text(),
                            event->isAutoRepeat(), event->count());
            QCoreApplication::sendEvent(edit_, &typed);
            event->accept();
            return;
        }
        case KeyRoute::Toolkit:
            break;
    }
    QTableView::keyPressEvent(event);
}

void RowsView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        window_.rowChosen(list_, -1);  // on no row: nothing changes
        return;
    }
    const std::int64_t before = window_.listSelection(list_);
    QTableView::mousePressEvent(event);
    // A click on the current row changes no current row: nothing else reports it.
    if (index.row() == before) window_.rowChosen(list_, before);
}

void RowsView::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    // A Ctrl+click unselects the current row as the button comes up.
    const std::int64_t current = window_.listSelection(list_);
    if (current >= 0 && !selectionModel()->isRowSelected(static_cast<int>(current)))
        window_.keepCurrentRow(list_);
}

void RowsView::focusInEvent(QFocusEvent* event) {
    // Qt makes the first row current when a list without one gets the keyboard.
    quiet_ = true;
    QTableView::focusInEvent(event);
    quiet_ = false;
    window_.listFocused(list_);
}

}  // namespace vex::platform

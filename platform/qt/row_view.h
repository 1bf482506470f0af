#pragma once

// A result list on Qt: a list over the window's rows, which it converts only
// when a row is painted or read, paints the marks the window gives for each row,
// and reports the user's choices and keys to the window.

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QListView>
#include <QStyledItemDelegate>
#include <cstddef>

#include "window/main_window.h"

namespace vex::platform {

// A Qt key as the window sees it.
[[nodiscard]] Key toKey(const QKeyEvent& key);

// A list's rows, converted to screen text only when a row is painted or read.
class RowsModel final : public QAbstractListModel {
public:
    RowsModel(const MainWindow& window, List list, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The list now holds count rows; appended when the earlier ones stayed.
    void setRowCount(std::size_t count, bool appended);

private:
    const MainWindow& window_;
    List list_;
    int count_ = 0;  // the view counts rows in int
};

// Paints a row with the window's marks, and shows its whole text as a tooltip
// when the row is cut. Only painted rows are looked at.
class RowDelegate final : public QStyledItemDelegate {
public:
    RowDelegate(const MainWindow& window, List list, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    const MainWindow& window_;
    List list_;
};

// The list itself. The keys the window routes elsewhere go there: typing goes to
// `edit`.
//
// Every row has the same height, so where a row is follows from its number
// alone: the view keeps nothing per row. Qt's own views do (QListView a position
// and QTableView a header section for every row, written afresh at each listing
// of a million rows, and the first time into memory the system has to clear
// first); here their layout is replaced by that arithmetic, while the rest
// (selection, keys, the delegate, accessibility as a list) stays Qt's.
class RowsView final : public QListView {
public:
    RowsView(MainWindow& window, List list, QWidget* edit, QWidget* parent);

    [[nodiscard]] RowsModel* rows() const { return model_; }
    // The current row shown as window says, reporting nothing back.
    void showSelection(std::int64_t row, bool scroll);

    // Scrolls so that row is the top row, as far as the rows allow.
    void showTopRow(std::int64_t row);
    // The row at the top of the list.
    [[nodiscard]] int topRow() const { return firstRow(); }

    [[nodiscard]] int rowHeight() const { return rowHeight_; }
    void setRowHeight(int height);
    // How many rows the list shows whole.
    [[nodiscard]] int pageRows() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

protected:
    bool event(QEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    MainWindow& window_;
    List list_;
    QWidget* edit_;
    // The row at the top of the list, and the rows down to the one at y.
    [[nodiscard]] int firstRow() const;
    [[nodiscard]] int rowAt(int y) const;
    void syncScrollBar();

    RowsModel* model_;
    int rowHeight_ = 16;
    bool quiet_ = false;  // current-row changes made here are not the user's
};

}  // namespace vex::platform

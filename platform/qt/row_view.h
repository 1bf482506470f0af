#pragma once

// A result list on Qt: a one-column table over the window's rows, which it
// converts only when a row is painted or read, paints the marks the window gives
// for each row, and reports the user's choices and keys to the window.

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cstddef>

#include "platform/main_window.h"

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
class RowsView final : public QTableView {
public:
    RowsView(MainWindow& window, List list, QWidget* edit, QWidget* parent);

    [[nodiscard]] RowsModel* rows() const { return model_; }
    // The current row shown as window says, reporting nothing back.
    void showCurrentRow(std::int64_t row, bool scroll);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    MainWindow& window_;
    List list_;
    QWidget* edit_;
    RowsModel* model_;
    bool quiet_ = false;  // current-row changes made here are not the user's
};

}  // namespace vex::platform

#pragma once

#include <QPointer>
#include <QTableView>
#include <functional>

class DataSource;
class Dataset;
class DBGridModel;

// A mark a row carries: a short text drawn at the right end of its last
// cell, what the row's tool tip says of it, and what a screen reader hears
// after the row's text.
struct RowMark
{
    QString text;    // "✓", "85 %"; empty: no mark
    QString toolTip; // "Прочитано 12.12.2026 14:05"
    QString spoken;  // ", прочитано"
};

// A grid over the dataset of a data source: one column per visible field,
// headed by its display label, and an indicator column marking the current
// row. Selecting a row moves the dataset's current row and the other way
// round. An empty dataset shows one blank row. A cut text ends in "…" and
// shows whole in a tool tip.
//
// Read-only by default: no key or mouse action changes the data; Tab moves
// between cells and, past a row's last cell (Shift+Tab before its first),
// on to the next control, so the grid is no trap for the keyboard. In editing
// mode typing edits the current row in place (posted when the user leaves the
// row), Insert starts a new row at the current position, Down on the last
// row or Tab past the last column starts one at the end, a started row left
// unchanged is dropped, and Ctrl+Delete deletes the current row after
// "Delete record?".
class DBGrid : public QTableView
{
    Q_OBJECT

public:
    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    DataSource *dataSource() const;
    // The source can be changed at any time; nullptr unbinds the grid.
    void setDataSource(DataSource *source);
    Dataset *dataset() const;

    bool editingMode() const { return m_editing; }
    void setEditingMode(bool editing);

    // Called with the dataset when the user's first change lands in a row
    // started through the grid, before that change is set, so the row can be
    // given further values and is posted with them. A started row the user
    // leaves unchanged gets nothing and is dropped.
    void setNewRowFill(std::function<void(Dataset &)> fill) { m_fillNewRow = std::move(fill); }

    // The mark of the dataset's row `row`, asked for as rows are drawn, so it
    // must be quick; none by default. The cells' texts stay as they are.
    using RowMarker = std::function<RowMark(Dataset &dataset, int row)>;
    void setRowMarker(RowMarker marker);
    // The marks changed: drawn and told again.
    void updateRowMarks();
    // The mark shown on a row of the grid; none on the blank row.
    RowMark rowMark(int row) const;

signals:
    // A left-button click released on a data cell (not on the title row, the
    // indicator column, or at the end of a column resize). By then the
    // clicked row is the dataset's current row.
    void cellClicked();
    // Enter or Space on a row, outside editing mode. By then the row is the
    // dataset's current row.
    void rowEntered();

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    // Typing never jumps to a row by its text.
    void keyboardSearch(const QString &) override { }

private:
    friend class DBGridModel;
    void followDataset();
    void sizeColumns();
    void startRowAtEnd();
    void deleteRecord();
    void browseKey(QKeyEvent *event);

    DBGridModel *m_model;
    bool m_editing = false;
    bool m_following = false;
    bool m_pressOnCell = false;
    std::function<void(Dataset &)> m_fillNewRow;
    RowMarker m_marker;
};

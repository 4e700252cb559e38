/*
 * Shows a dataset's records in a Qt table view and turns keys, clicks and cell edits into dataset
 * operations. A table model between the two listens to the data source's signals, tells the view
 * what changed and holds the list of visible fields. The current row is kept in both places: a
 * move in the view goes to the dataset through currentChanged(), a move in the dataset comes back
 * through followDataset(), and a flag stops the second from setting off the first. Changes that
 * can fail run inside guarded(), after which the view is brought back to where the dataset really
 * stands. A delegate draws an optional mark at the end of each row, and its width helper also
 * serves the tool tips.
 */
#include "controls/dbgrid.h"

#include "controls/guard.h"
#include "controls/messagedlg.h"
#include "data/dataset.h"
#include "data/datasource.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include "data/logging.h"

// The rows and visible fields of the bound dataset, as the grid shows them.
class DBGridModel : public QAbstractTableModel
{
public:
    explicit DBGridModel(DBGrid *grid)
        : QAbstractTableModel(grid)
        , m_grid(grid)
    {
    }

    DataSource *source() const { return m_source; }
    Dataset *dataset() const { return m_source ? m_source->dataset() : nullptr; }

    // Replaces the source and rebuilds everything from it. A null source is allowed and leaves the
    // model with no columns and no rows.
    void setSource(DataSource *source)
    {
        // Without this the old source's signals would go on changing a grid that shows another
        // one.
        if (m_source)
            QObject::disconnect(m_source, nullptr, this, nullptr);
        m_source = source;
        if (source) {
            connect(source, &DataSource::datasetChanged, this, &DBGridModel::reload);
            connect(source, &DataSource::rowsChanged, this, &DBGridModel::rowsReplaced);
            connect(source, &DataSource::rowsAboutToBeAppended, this, &DBGridModel::rowsAboutToBeAppended);
            connect(source, &DataSource::rowsAppended, this, &DBGridModel::rowsAppended);
            connect(source, &DataSource::valuesChanged, this, &DBGridModel::rowValuesChanged);
            connect(source, &DataSource::currentChanged, this, &DBGridModel::currentMoved);
            connect(source, &DataSource::stateChanged, this, &DBGridModel::indicatorChanged);
            // By the time destroyed() is sent the QPointer has already become null, so this call
            // skips the disconnect above and just empties the grid.
            connect(source, &QObject::destroyed, this, [this] { setSource(nullptr); });
        }
        reload();
    }

    // Rebuilds the whole model. A reset closes open editors and loses the view's current index, so
    // followDataset() has to come last to put the current row back.
    void reload()
    {
        beginResetModel();
        // Model columns and field indexes differ once a field is hidden: with fields 0, 1, 2 and
        // field 1 invisible the list is {0, 2}, so column 1 shows field 2.
        m_columns.clear();
        if (Dataset *ds = dataset()) {
            for (int i = 0; i < ds->fields().size(); ++i) {
                if (ds->fields().at(i).visible)
                    m_columns.append(i);
            }
        }
        endResetModel();
        // rowCount() asks the dataset afresh each time, so the count the view was told must be
        // kept apart for rowsReplaced() to compare with.
        m_shownRows = rowCount();
        // Widths the user gave the columns stay while the dataset does.
        if (m_sizedFor != dataset() || m_grid->horizontalHeader()->count() != m_sizedColumns) {
            m_sizedFor = dataset();
            m_sizedColumns = int(m_columns.size());
            m_grid->sizeColumns();
        }
        m_grid->followDataset();
    }

    // Rows added or removed. A row count the grid already shows (a blank row
    // becoming a started one) is only redrawn, so an open editor stays.
    void rowsReplaced()
    {
        // A blank row becoming a started record goes from recordCount() 0 to 1, but rowCount() is
        // 1 both times, so only a redraw follows. With no rows or no columns there is no valid
        // index range to announce, hence the reload.
        if (rowCount() != m_shownRows || m_shownRows == 0 || columnCount() == 0) {
            reload();
            return;
        }
        emit dataChanged(index(0, 0), index(m_shownRows - 1, columnCount() - 1));
        indicatorChanged();
        m_grid->followDataset();
    }

    // Rows read after open: the grid keeps its place. An empty dataset never
    // has rows to read later, so the blank row is not in the way.
    void rowsAboutToBeAppended(int first, int last) { beginInsertRows({}, first, last); }
    void rowsAppended()
    {
        // Closes the beginInsertRows() of rowsAboutToBeAppended(); Qt needs the two calls in
        // pairs, with the rows added in between. The shown count is brought up to date after it,
        // or the next rowsReplaced() would see a difference and reset the view.
        endInsertRows();
        m_shownRows = rowCount();
    }

    // The view asks for the rest when it is scrolled to the last rows known.
    bool canFetchMore(const QModelIndex &parent) const override
    {
        Dataset *ds = dataset();
        return !parent.isValid() && ds && ds->isActive() && ds->canFetchMore();
    }

    // Asks for all the remaining rows at once. They reach the view through the source's two append
    // signals, not from here.
    void fetchMore(const QModelIndex &parent) override
    {
        if (canFetchMore(parent))
            guarded([this] { dataset()->fetchAll(); });
    }

    // Needs a dataset and a column below columnCount(); neither is checked here.
    const FieldDef &fieldOf(int column) const { return dataset()->fields().at(m_columns.at(column)); }

    // Zero rows means no active dataset, while an active one without records still counts one row.
    // Code that goes from a row to a record must therefore compare with recordCount(), as
    // rowMark() does.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        Dataset *ds = dataset();
        if (parent.isValid() || !ds || !ds->isActive())
            return 0;
        return qMax(1, ds->recordCount()); // an empty dataset shows one blank row
    }

    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_columns.size()); }

    // Serves the display and edit roles from the dataset and the accessible text of the last
    // column. Every other role gets an invalid value, which leaves the choice to the view.
    QVariant data(const QModelIndex &index, int role) const override
    {
        // A screen reader hears the row's mark after its last cell.
        if (role == Qt::AccessibleTextRole && index.isValid() && index.column() == columnCount() - 1) {
            // A row without spoken text returns an invalid value, so the accessible text falls
            // back to Qt's own handling of the cell.
            const QString spoken = m_grid->rowMark(index.row()).spoken;
            return spoken.isEmpty() ? QVariant() : data(index, Qt::DisplayRole).toString() + spoken;
        }
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        const QVariant value = dataset()->value(index.row(), m_columns.at(index.column()));
        // A null becomes an empty string rather than a null of the field's type, so cell and
        // editor both start from plain empty text.
        if (value.isNull())
            return QString();
        // The editor gets the whole text; the cell shows what fits the rule.
        if (role == Qt::DisplayRole && value.typeId() == QMetaType::QString)
            return Dataset::displayText(value.toString());
        return value;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return section < m_columns.size() ? fieldOf(section).label() : QVariant();
        // The indicator column: the current row and what is being done to it.
        Dataset *ds = dataset();
        // A record number below zero counts as row 0, so the blank row of an empty dataset carries
        // the indicator too.
        if (!ds || section != qMax(0, ds->recNo()))
            return QString();
        switch (ds->state()) {
        case Dataset::State::Insert:
            return QStringLiteral("*");
        case Dataset::State::Edit:
            return QStringLiteral("I");
        default:
            return QStringLiteral("\u25B6");
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Editing mode and the field's kind both decide: an AutoInc column stays read-only even
        // while the rest of the row can be edited.
        if (m_grid->editingMode() && fieldOf(index.column()).kind != FieldDef::AutoInc)
            result |= Qt::ItemIsEditable;
        return result;
    }

    // Stores an editor's text in the field of the dataset's current record; index.row() is not
    // used. It relies on the view's current row and the dataset's being the same, which
    // currentChanged() and followDataset() see to.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole || !m_grid->editingMode())
            return false;
        // Turns true only when the text is stored or was already there, so work broken off inside
        // guarded() is reported to the view as not done.
        bool done = false;
        guarded([&] {
            Dataset *ds = dataset();
            if (!ds)
                return;
            const QString name = fieldOf(index.column()).name;
            const QString text = value.toString();
            // Opening and closing the editor without a change changes nothing.
            if (ds->fieldByName(name).asString() == text) {
                done = true;
                return;
            }
            ds->edit();
            // Runs for a started row nothing was entered in yet, and before the text is stored, so
            // what the user typed is written last and wins over a filled-in value for the same
            // field.
            if (ds->state() == Dataset::State::Insert && !ds->isModified() && m_grid->m_fillNewRow)
                m_grid->m_fillNewRow(*ds);
            ds->fieldByName(name).setAsString(text);
            done = true;
        });
        return done;
    }

private:
    void rowValuesChanged(int row)
    {
        // A row outside the shown range is skipped, as index() would give invalid indexes for it.
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        indicatorChanged();
    }

    void currentMoved()
    {
        indicatorChanged();
        m_grid->followDataset();
    }

    // The indicator is read when the header is drawn: redrawing the row it
    // left and the row it marks is enough. (headerDataChanged would walk
    // every row and measure the header again on each move.)
    void indicatorChanged()
    {
        Dataset *ds = dataset();
        const int row = ds ? qMax(0, ds->recNo()) : 0;
        QHeaderView *header = m_grid->verticalHeader();
        // The row marked before may no longer exist after a removal, so each section is checked
        // against the header's count. When both are the same row, Qt merges the two updates.
        for (int section : {m_indicatorRow, row}) {
            if (section < header->count())
                header->viewport()->update(0, header->sectionViewportPosition(section), header->viewport()->width(),
                                           header->sectionSize(section));
        }
        m_indicatorRow = row;
    }

    DBGrid *m_grid;
    QPointer<DataSource> m_source;
    // Position is the model's column, value the index in the dataset's fields().
    QVector<int> m_columns; // indexes of the visible fields
    // The row count last announced to the view, not necessarily the dataset's count now.
    int m_shownRows = 0;
    int m_indicatorRow = 0; // the row the indicator was last drawn on
    // Being a QPointer it turns null when the dataset is deleted, so a new dataset at the same
    // address is not mistaken for the one already sized.
    QPointer<Dataset> m_sizedFor;
    // Starts at -1, which no header count equals, so the first reload() sizes the columns.
    int m_sizedColumns = -1;
};

namespace {

// Room around a row's mark.
constexpr int markMargin = 4;

QFont boldFont(QFont font)
{
    font.setBold(true);
    return font;
}

// The room a mark takes, with a margin on both sides; zero for no mark. Painting and tool tips
// both use it, so they agree on how much of the cell is left for text. Pass the metrics of the
// bold font, as the mark is drawn in bold.
int markWidth(const QFontMetrics &metrics, const QString &mark)
{
    return mark.isEmpty() ? 0 : metrics.horizontalAdvance(mark) + 2 * markMargin;
}

} // namespace

// Draws a row's mark at the right end of its last cell, in the cell's text
// colour (so it reads in every look), the cell's text cut before it.
class DBGridMarkDelegate : public QStyledItemDelegate
{
public:
    explicit DBGridMarkDelegate(DBGrid *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }

    // Rows without a mark, and all columns but the last, are left to the base class. For a marked
    // cell the style draws everything except the text, then text and mark are drawn over it by
    // hand.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString mark =
            index.column() == index.model()->columnCount() - 1 ? m_grid->rowMark(index.row()).text : QString();
        if (mark.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QString text = cell.text;
        // With the text emptied, the style still draws background, selection and focus but no
        // text, which would otherwise run under the mark. The copy made just before is what gets
        // drawn below.
        cell.text.clear();
        QStyle *style = cell.widget ? cell.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);

        const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, cell.widget)
                               .adjusted(markMargin / 2, 0, -markMargin / 2, 0);
        // Bold: a thin mark's strokes would not reach the text's colour.
        const QFont bold = boldFont(cell.font);
        // An example: 100 pixels of text rectangle become 96 after 2 are taken off each side; a
        // mark 20 pixels wide takes 28 with its margins, which leaves 68 for the cell's text
        // before it is elided.
        const int width = markWidth(QFontMetrics(bold), mark);
        // The colour group follows the cell's state, so text drawn here matches cells drawn by the
        // style when the grid is disabled or its window is inactive.
        const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (cell.state & QStyle::State_Active) ? QPalette::Normal
                                                                                 : QPalette::Inactive;
        painter->save();
        painter->setFont(cell.font);
        painter->setPen(cell.palette.color(group, cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect textRoom = room.adjusted(0, 0, -width, 0);
        painter->drawText(textRoom, int(cell.displayAlignment) | Qt::TextSingleLine,
                          cell.fontMetrics.elidedText(text, m_grid->textElideMode(), textRoom.width()));
        painter->setFont(bold);
        painter->drawText(room, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, mark);
        painter->restore();
    }

private:
    DBGrid *m_grid;
};

// The model is a child of the grid and goes with it. Rows all get one fixed height from the font,
// while column widths stay open to the user.
DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new DBGridModel(this))
{
    setModel(m_model);
    setItemDelegate(new DBGridMarkDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setWordWrap(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setMinimumWidth(14);
}

DBGrid::~DBGrid() = default;

DataSource *DBGrid::dataSource() const
{
    return m_model->source();
}

void DBGrid::setDataSource(DataSource *source)
{
    m_model->setSource(source);
}

Dataset *DBGrid::dataset() const
{
    return m_model->dataset();
}

// Only sets which actions open an editor and what keys mean; the dataset's own state is left
// alone. Turning it off does not close an editor that is already open.
void DBGrid::setEditingMode(bool editing)
{
    m_editing = editing;
    setEditTriggers(editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                            : QAbstractItemView::NoEditTriggers);
}

// Takes over the function that supplies the marks and redraws. An empty function is allowed:
// rowMark() then gives no mark for any row.
void DBGrid::setRowMarker(RowMarker marker)
{
    m_marker = std::move(marker);
    updateRowMarks();
}

void DBGrid::updateRowMarks()
{
    const int rows = m_model->rowCount();
    const int columns = m_model->columnCount();
    // No roles are named, which Qt takes as all of them, so the spoken text counts as changed
    // along with the drawn mark.
    if (rows > 0 && columns > 0)
        emit m_model->dataChanged(m_model->index(0, 0), m_model->index(rows - 1, columns - 1));
    viewport()->update();
}

// The mark of one record, or an empty one when there is no marker, no active dataset or no such
// record. The blank row of an empty dataset is row 0 with recordCount() 0, so the marker is not
// called for it.
RowMark DBGrid::rowMark(int row) const
{
    Dataset *ds = dataset();
    if (!m_marker || !ds || !ds->isActive() || row < 0 || row >= ds->recordCount())
        return {};
    // Asked for while the grid paints, where no box may come up: a mark
    // that cannot be told is left out.
    try {
        return m_marker(*ds, row);
    } catch (const std::exception &error) {
        qCWarning(lcReading, "a row's mark: %s", error.what());
        return {};
    }
}

// Gives each column its field's display width in digits, but never less than its label needs. With
// digits 7 pixels wide, a display width of 10 gives 76; a label of 40 pixels needs 52, so the
// column gets 76. A display width of zero or less uses the label alone.
void DBGrid::sizeColumns()
{
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const FieldDef &field = m_model->fieldOf(column);
        const int header = fontMetrics().horizontalAdvance(field.label()) + 12;
        const int width = field.displayWidth > 0 ? field.displayWidth * digit + 6 : header;
        horizontalHeader()->resizeSection(column, qMax(width, header));
    }
}

// Puts the grid's current row where the dataset's current row is.
void DBGrid::followDataset()
{
    Dataset *ds = dataset();
    if (!ds || m_model->rowCount() == 0)
        return;
    // Clamped to the rows the model has: a record number of -1 lands on row 0.
    const int row = qBound(0, ds->recNo(), m_model->rowCount() - 1);
    const QModelIndex current = currentIndex();
    // Already on the right row: leaving here keeps the column and the selection as they are.
    if (current.isValid() && current.row() == row)
        return;
    const int column = current.isValid() ? current.column() : 0;
    // Setting the index calls currentChanged(), which must not take this for a move by the user
    // and send it back to the dataset.
    m_following = true;
    selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_following = false;
}

// Passes a move made in the view on to the dataset. Moves made by followDataset(), and moves that
// only change the column, stop at the check below.
void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    Dataset *ds = dataset();
    if (m_following || !current.isValid() || !ds || !ds->isActive() || current.row() == qMax(0, ds->recNo()))
        return;
    guarded([&] {
        int row = current.row();
        // Leaving an untouched started row drops it, so the rows below move up.
        if (ds->state() == Dataset::State::Insert && !ds->isModified() && row > ds->recNo())
            --row;
        ds->setRecNo(row);
    });
    // A row that could not be left (its post failed) stays current.
    if (qMax(0, ds->recNo()) != currentIndex().row())
        QTimer::singleShot(0, this, &DBGrid::followDataset);
}

void DBGrid::mousePressEvent(QMouseEvent *event)
{
    // Noted before the base class acts, because its handling can change the current row, and
    // through the dataset the rows under the pointer.
    m_pressOnCell = event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid();
    QTableView::mousePressEvent(event);
}

// The second press of a double click is a click of its own.
void DBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_pressOnCell = event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid();
    QTableView::mouseDoubleClickEvent(event);
}

// A click counts when the left button went down on a cell and came up on a cell, not necessarily
// the same one. The signal comes last, after the view has finished its own handling.
void DBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    const bool onCell = m_pressOnCell && event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid();
    m_pressOnCell = false;
    if (onCell)
        emit cellClicked();
}

// Keys for editing mode on an active dataset; otherwise browseKey() decides. Keys handled here are
// accepted and kept from the view, the rest go to QTableView.
void DBGrid::keyPressEvent(QKeyEvent *event)
{
    Dataset *ds = dataset();
    if (!m_editing || !ds || !ds->isActive()) {
        browseKey(event);
        return;
    }
    // The keypad flag is dropped so that Insert, Delete and Down on the numeric keypad work like
    // the separate keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const QModelIndex current = currentIndex();
    // While more rows can be read, the last row shown is not the dataset's last, so Down there
    // must let the view move on instead of starting a record.
    const bool onLastRow = current.isValid() && current.row() == m_model->rowCount() - 1 && !ds->canFetchMore();
    const bool onLastColumn = current.isValid() && current.column() == m_model->columnCount() - 1;
    if (event->key() == Qt::Key_Insert && modifiers == Qt::NoModifier) {
        guarded([ds] { ds->insert(); });
    } else if (event->key() == Qt::Key_Delete && modifiers == Qt::ControlModifier) {
        deleteRecord();
    } else if (event->key() == Qt::Key_Down && modifiers == Qt::NoModifier && onLastRow) {
        startRowAtEnd();
    } else if (event->key() == Qt::Key_Tab && modifiers == Qt::NoModifier && onLastRow && onLastColumn) {
        startRowAtEnd();
    } else if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier && ds->isEditing()) {
        guarded([ds] { ds->cancel(); });
    } else {
        QTableView::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Keys while nothing can be edited: Enter and Space choose the row, and Tab moves through the
// cells of a row but leaves the grid at its ends. The m_editing check keeps Enter and Space from
// choosing a row when editing mode is on but no dataset is active.
void DBGrid::browseKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const QModelIndex current = currentIndex();
    const int key = event->key();
    if (!m_editing && current.isValid() && modifiers == Qt::NoModifier &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        emit rowEntered();
        return;
    }
    const bool leaving =
        (key == Qt::Key_Tab && modifiers == Qt::NoModifier && (!current.isValid() || current.column() == m_model->columnCount() - 1)) ||
        (key == Qt::Key_Backtab && (!current.isValid() || current.column() == 0));
    if (leaving) {
        event->accept();
        // Calls QWidget's version by name: with tab key navigation on, the item view's own would
        // turn the move back into a Tab key press for this grid.
        QWidget::focusNextPrevChild(key == Qt::Key_Tab);
        return;
    }
    QTableView::keyPressEvent(event);
}

bool DBGrid::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString text = index.data(Qt::DisplayRole).toString();
        // Looked up for any cell of the row, so the mark's explanation shows wherever the pointer
        // rests; only the last column loses width to the mark.
        const RowMark mark = index.isValid() ? rowMark(index.row()) : RowMark();
        const bool marked = index.isValid() && index.column() == m_model->columnCount() - 1;
        // The style's text margin is taken off both sides. With a cell of 100 pixels, a focus
        // margin of 2 and a mark of 28, that is 100 - 6 - 28 = 66, and wider text counts as cut.
        const int room = visualRect(index).width() - 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) -
            (marked ? markWidth(QFontMetrics(boldFont(font())), mark.text) : 0);
        // The whole text when it is cut, and what the row's mark means.
        QStringList tip;
        if (index.isValid() && fontMetrics().horizontalAdvance(text) > room)
            tip << text;
        if (!mark.toolTip.isEmpty())
            tip << mark.toolTip;
        if (!tip.isEmpty())
            QToolTip::showText(help->globalPos(), tip.join(QLatin1Char('\n')), viewport(), visualRect(index));
        else
            QToolTip::hideText();
        // Handled even without a tip, so the base class does not show one of its own.
        return true;
    }
    return QTableView::viewportEvent(event);
}

// Tab out of the last cell's editor goes past the last column too.
void DBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const QModelIndex current = currentIndex();
    const bool pastEnd = hint == QAbstractItemDelegate::EditNextItem && m_editing && dataset() && current.isValid() &&
        current.row() == m_model->rowCount() - 1 && current.column() == m_model->columnCount() - 1;
    // The hint is dropped at the very end, or the view would go looking for a next cell to edit
    // while a new row is about to start.
    QTableView::closeEditor(editor, pastEnd ? QAbstractItemDelegate::NoHint : hint);
    // After the editor's text has reached the row.
    if (pastEnd)
        QTimer::singleShot(0, this, [this] {
            // The dataset may have gone before the timer fires, and startRowAtEnd() uses it
            // unchecked. A grid deleted meanwhile cancels the call, being the timer's context
            // object.
            if (dataset())
                startRowAtEnd();
        });
}

// Appends a record unless an untouched one already stands last, so pressing Down repeatedly does
// not pile up blank rows. The caller makes sure there is a dataset.
void DBGrid::startRowAtEnd()
{
    Dataset *ds = dataset();
    // Already on a fresh row at the end: nothing more to start.
    if (ds->state() == Dataset::State::Insert && !ds->isModified() && ds->recNo() == ds->recordCount() - 1)
        return;
    guarded([ds] { ds->append(); });
}

// Removes the current record after the user confirms. Needs a dataset; an empty one is left alone
// without asking, as its blank row is no record.
void DBGrid::deleteRecord()
{
    Dataset *ds = dataset();
    if (ds->isEmpty())
        return;
    if (MessageDlg::confirmOkCancel(QStringLiteral("Delete record?"), this))
        guarded([ds] { ds->remove(); });
}

/*
 * Lists a student's bookmarks in a table and lets him open, rename or delete one. The rows are a
 * copy of what the notes object returns: each carries its bookmark's id in its page cell, and
 * every action finds its bookmark by that id, not by row number. Opening closes the dialog and
 * hands the bookmark on by signal. A rename comes through the table's own cell editor, while a
 * deletion reads the whole list again.
 */
#include "reader/bookmarks.h"

#include "controls/guard.h"
#include "controls/messagedlg.h"
#include "data/studentnotes.h"

#include "ui_bookmarks.h"

#include <QHeaderView>
#include <QLocale>

namespace {

enum Column { PageColumn, PlaceColumn, DateColumn };
constexpr int idRole = Qt::UserRole;

QString shownDate(const QDateTime &date)
{
    return QLocale(QLocale::Russian).toString(date, QStringLiteral("dd.MM.yyyy HH:mm"));
}

} // namespace

TFRMBookmarks::TFRMBookmarks(StudentNotes *notes, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFRMBookmarks>())
    , m_notes(notes)
{
    ui->setupUi(this);
    QHeaderView *header = ui->TableBookmarks->horizontalHeader();
    header->setSectionResizeMode(PageColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(PlaceColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(DateColumn, QHeaderView::ResizeToContents);
    connectAction(ui->ButtonOpen, &QPushButton::clicked, this, &TFRMBookmarks::ButtonOpenClick);
    connectAction(ui->ButtonRename, &QPushButton::clicked, this, &TFRMBookmarks::ButtonRenameClick);
    connectAction(ui->ButtonDelete, &QPushButton::clicked, this, &TFRMBookmarks::ButtonDeleteClick);
    connect(ui->ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    connectAction(ui->TableBookmarks, &QTableWidget::cellActivated, this, &TFRMBookmarks::ButtonOpenClick);
    // Fires on any change to a cell's data, hence the column test; only edits of the place are
    // stored.
    connect(ui->TableBookmarks, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (column == PlaceColumn)
            guarded([&] { renamed(row); });
    });
    guarded([this] { showBookmarks(); });
}

TFRMBookmarks::~TFRMBookmarks() = default;

void TFRMBookmarks::showBookmarks()
{
    const QList<Bookmark> bookmarks = m_notes->bookmarks();
    // Filling the cells would otherwise emit cellChanged and store each heading back as if the
    // student had typed it.
    const QSignalBlocker quiet(ui->TableBookmarks);
    ui->TableBookmarks->setRowCount(int(bookmarks.size()));
    for (int row = 0; row < int(bookmarks.size()); ++row) {
        const Bookmark &bookmark = bookmarks.at(row);
        auto *page = new QTableWidgetItem(bookmark.title);
        page->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // currentId() and renamed() read the id from this cell, so it must stay in the page
        // column.
        page->setData(idRole, bookmark.id);
        page->setToolTip(bookmark.page);
        auto *place = new QTableWidgetItem(bookmark.heading);
        place->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        auto *date = new QTableWidgetItem(shownDate(bookmark.created));
        date->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ui->TableBookmarks->setItem(row, PageColumn, page);
        ui->TableBookmarks->setItem(row, PlaceColumn, place);
        ui->TableBookmarks->setItem(row, DateColumn, date);
    }
    const bool any = !bookmarks.isEmpty();
    ui->TableBookmarks->setVisible(any);
    ui->LabelEmpty->setVisible(!any);
    for (QPushButton *button : {ui->ButtonOpen, ui->ButtonRename, ui->ButtonDelete})
        button->setEnabled(any);
    if (any)
        ui->TableBookmarks->setCurrentCell(0, PageColumn);
}

// Gives 0 when no row is current, as in an empty list.
qint64 TFRMBookmarks::currentId() const
{
    const int row = ui->TableBookmarks->currentRow();
    return row < 0 ? 0 : ui->TableBookmarks->item(row, PageColumn)->data(idRole).toLongLong();
}

void TFRMBookmarks::ButtonOpenClick()
{
    const qint64 id = currentId();
    // The list is read afresh, so an id no longer in it opens nothing and leaves the dialog up.
    for (const Bookmark &bookmark : m_notes->bookmarks()) {
        if (bookmark.id == id) {
            accept();
            emit openRequested(bookmark);
            return;
        }
    }
}

// The place's name is edited in the list.
void TFRMBookmarks::ButtonRenameClick()
{
    const int row = ui->TableBookmarks->currentRow();
    if (row < 0)
        return;
    QTableWidgetItem *place = ui->TableBookmarks->item(row, PlaceColumn);
    ui->TableBookmarks->setCurrentItem(place);
    ui->TableBookmarks->editItem(place);
}

void TFRMBookmarks::renamed(int row)
{
    const qint64 id = ui->TableBookmarks->item(row, PageColumn)->data(idRole).toLongLong();
    // Runs of spaces shrink and the ends are trimmed for storing: "  a   b " is kept as "a b". The
    // cell shows the text as typed until the list is next filled.
    m_notes->renameBookmark(id, ui->TableBookmarks->item(row, PlaceColumn)->text().simplified());
}

void TFRMBookmarks::ButtonDeleteClick()
{
    const int row = ui->TableBookmarks->currentRow();
    if (row < 0 || !MessageDlg::confirm(QStringLiteral("Удалить закладку?"), this))
        return;
    m_notes->removeBookmark(currentId());
    showBookmarks();
    // showBookmarks() has gone to the first row, so the old position is restored: deleting row 2
    // of 3 selects row 1, the new last one. With nothing left the row is -1, meaning no current
    // cell.
    ui->TableBookmarks->setCurrentCell(std::min(row, ui->TableBookmarks->rowCount() - 1), PageColumn);
}

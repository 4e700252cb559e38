/*
 * Shows the stored annotations as a two-level tree, page rows with their quotes below, and lets
 * the reader open, edit, delete, save, export and import them. showNotes copies the list from
 * m_notes into m_shown and puts an annotation's position in that copy on its row; current reads
 * the position back, so the tree and the copy must be refilled together. Edit, delete and import
 * change m_notes, call showNotes and then emit notesChanged. Opening closes the dialog and passes
 * the annotation on through openRequested.
 */
#include "reader/notes.h"

#include "admin/opendialog.h"
#include "controls/guard.h"
#include "controls/messagedlg.h"
#include "data/classresults.h"
#include "data/errors.h"
#include "data/studentnotes.h"
#include "reader/note.h"

#include "ui_notes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QPixmap>

namespace {

// Must follow the order of the texts given to a quote's row in showNotes.
enum Column { QuoteColumn, NoteColumn, DateColumn };
constexpr int indexRole = Qt::UserRole;
// An export of notes larger than this is no export of notes.
constexpr qint64 largestImport = 256 * 1024 * 1024;
// How much of a quote or a note a row shows; the rest is in its tool tip.
constexpr int rowText = 200;

QString shownDate(const QDateTime &date)
{
    return QLocale(QLocale::Russian).toString(date, QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Joins the text into one line before measuring it, so runs of spaces and line breaks don't use up
// the limit: 250 characters become 200 and an ellipsis, exactly 200 stay whole.
QString cut(const QString &text)
{
    const QString line = text.simplified();
    return line.size() > rowText ? line.left(rowText) + u'…' : line;
}

QIcon swatch(const QColor &colour)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(colour);
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so 11 by 11 is
    // given to keep the right and bottom edges inside the 12 by 12 square.
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

} // namespace

// The word completes "выделено %1", hence its ending. Numbers other than 1 and 2 give yellow here
// and in colour; the two switches must stay in step, or the description would name another colour
// than the swatch shows.
QString TFRMNotes::colourName(int colour)
{
    switch (colour) {
    case 1:
        return QStringLiteral("зелёным");
    case 2:
        return QStringLiteral("розовым");
    default:
        return QStringLiteral("жёлтым");
    }
}

QColor TFRMNotes::colour(int colour)
{
    switch (colour) {
    case 1:
        return QColor(0x9b, 0xe6, 0x9b);
    case 2:
        return QColor(0xf6, 0xa6, 0xc8);
    default:
        return QColor(0xff, 0xe6, 0x6b);
    }
}

TFRMNotes::TFRMNotes(StudentNotes *notes, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFRMNotes>())
    , m_notes(notes)
{
    ui->setupUi(this);
    QHeaderView *header = ui->TreeNotes->header();
    header->setSectionResizeMode(QuoteColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(NoteColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(DateColumn, QHeaderView::ResizeToContents);
    // Otherwise the date column, being the last, would be stretched in spite of its
    // ResizeToContents mode.
    header->setStretchLastSection(false);
    connectAction(ui->ButtonOpen, &QPushButton::clicked, this, &TFRMNotes::ButtonOpenClick);
    connectAction(ui->ButtonEdit, &QPushButton::clicked, this, &TFRMNotes::ButtonEditClick);
    connectAction(ui->ButtonDelete, &QPushButton::clicked, this, &TFRMNotes::ButtonDeleteClick);
    connectAction(ui->ButtonSave, &QPushButton::clicked, this, &TFRMNotes::ButtonSaveClick);
    connectAction(ui->ButtonExport, &QPushButton::clicked, this, &TFRMNotes::ButtonExportClick);
    connectAction(ui->ButtonImport, &QPushButton::clicked, this, &TFRMNotes::ButtonImportClick);
    connect(ui->ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    connectAction(ui->TreeNotes, &QTreeWidget::itemActivated, this, &TFRMNotes::ButtonOpenClick);
    guarded([this] { showNotes(); });
}

TFRMNotes::~TFRMNotes() = default;

void TFRMNotes::showNotes()
{
    m_shown = m_notes->annotations();
    ui->TreeNotes->clear();
    QTreeWidgetItem *page = nullptr;
    for (int index = 0; index < int(m_shown.size()); ++index) {
        const Annotation &annotation = m_shown.at(index);
        // The page's address is kept in the tool tip of its row and compared with the next
        // annotation's. Grouping goes by neighbours: pages A, A, B give two page rows, but A, B, A
        // would give three, so it relies on annotations of one page following each other.
        if (!page || page->data(QuoteColumn, Qt::ToolTipRole).toString() != annotation.page) {
            page = new QTreeWidgetItem(ui->TreeNotes, {annotation.title});
            page->setToolTip(QuoteColumn, annotation.page);
            page->setFirstColumnSpanned(true);
            page->setExpanded(true);
            // Needed because an unset role reads as 0 through toInt, which would make a page row
            // stand for the first annotation.
            page->setData(QuoteColumn, indexRole, -1);
        }
        // Said first: a long quote is cut at the column's end.
        QString quote = QStringLiteral("«%1»").arg(cut(annotation.quote.exact));
        if (annotation.lost)
            quote = QStringLiteral("не найдено на странице: ") + quote;
        auto *item = new QTreeWidgetItem(page, {quote, cut(annotation.note), shownDate(annotation.changed)});
        item->setData(QuoteColumn, indexRole, index);
        item->setIcon(QuoteColumn, swatch(colour(annotation.colour)));
        // Tool tips take the text with its own line breaks, limited to 2000 characters.
        item->setToolTip(QuoteColumn, annotation.quote.exact.left(2000));
        item->setToolTip(NoteColumn, annotation.note.left(2000));
        // Puts the swatch's colour and the presence of a note into words for a screen reader:
        // colour 1 with a note gives "выделено зелёным, с заметкой".
        item->setData(QuoteColumn, Qt::AccessibleDescriptionRole,
                      QStringLiteral("выделено %1%2").arg(colourName(annotation.colour),
                                                          annotation.note.isEmpty() ? QString() : QStringLiteral(", с заметкой")));
        if (annotation.lost) {
            // The row is greyed but not disabled: it keeps its index, so current still finds its
            // annotation.
            for (int column : {QuoteColumn, NoteColumn, DateColumn})
                item->setForeground(column, palette().color(QPalette::Disabled, QPalette::Text));
        }
    }
    const bool any = !m_shown.isEmpty();
    ui->TreeNotes->setVisible(any);
    ui->LabelEmpty->setVisible(!any);
    for (QPushButton *button : {ui->ButtonOpen, ui->ButtonEdit, ui->ButtonDelete, ui->ButtonSave, ui->ButtonExport})
        button->setEnabled(any);
    // A page row is created together with its first quote, so child(0) exists whenever the list
    // isn't empty. Starting on a quote lets the buttons act at once.
    if (any)
        ui->TreeNotes->setCurrentItem(ui->TreeNotes->topLevelItem(0)->child(0));
}

std::optional<Annotation> TFRMNotes::current() const
{
    // With no current row, or on a page row, the index is -1 and nothing is returned. The buttons
    // stay enabled on page rows, so their handlers depend on this answer.
    const QTreeWidgetItem *item = ui->TreeNotes->currentItem();
    const int index = item ? item->data(QuoteColumn, indexRole).toInt() : -1;
    if (index < 0 || index >= m_shown.size())
        return std::nullopt;
    return m_shown.at(index);
}

void TFRMNotes::ButtonOpenClick()
{
    const std::optional<Annotation> annotation = current();
    if (!annotation)
        return;
    // The annotation is a copy taken beforehand, so it doesn't depend on the tree or m_shown once
    // the dialog has closed.
    accept();
    emit openRequested(*annotation);
}

void TFRMNotes::ButtonEditClick()
{
    std::optional<Annotation> annotation = current();
    if (!annotation)
        return;
    const std::optional<QString> note = TFRMNote::ask(this, annotation->quote.exact, annotation->note);
    if (!note)
        return;
    // Changes the local copy; the list picks up the new text when showNotes reads m_notes again.
    // Saving an emptied note also gets here, since only a cancelled dialog returns nothing.
    annotation->note = *note;
    m_notes->updateAnnotation(*annotation);
    showNotes();
    emit notesChanged();
}

void TFRMNotes::ButtonDeleteClick()
{
    // Without a current annotation the question isn't asked at all. Its wording warns of the
    // note's loss when there is a note.
    const std::optional<Annotation> annotation = current();
    if (!annotation || !MessageDlg::confirm(annotation->note.isEmpty() ? QStringLiteral("Удалить выделение?")
                                                                       : QStringLiteral("Удалить выделение и заметку к нему?"),
                                                        this))
        return;
    m_notes->removeAnnotation(annotation->id);
    showNotes();
    emit notesChanged();
}

// Markdown or HTML, as the file's name ends.
void TFRMNotes::ButtonSaveClick()
{
    const QString file =
        OpenDialog::chooseSaveFile(this, QStringLiteral("Сохранить заметки"), QStringLiteral("Markdown (*.md);;Страница HTML (*.html)"),
                                   QDir::home().filePath(QStringLiteral("Мои заметки.md")));
    if (file.isEmpty())
        return;
    // Lower case makes "Notes.HTM" count as HTML too. Any other ending, or none, gives Markdown.
    const QString suffix = QFileInfo(file).suffix().toLower();
    const bool html = suffix == QLatin1String("html") || suffix == QLatin1String("htm");
    ClassResults::writeFile(file, (html ? m_notes->html() : m_notes->markdown()).toUtf8());
}

void TFRMNotes::ButtonExportClick()
{
    const QString file = OpenDialog::chooseSaveFile(this, QStringLiteral("Экспорт заметок"), QStringLiteral("Заметки (*.json)"),
                                                    QDir::home().filePath(QStringLiteral("Мои заметки.json")));
    if (!file.isEmpty())
        ClassResults::writeFile(file, m_notes->exportJson());
}

void TFRMNotes::ButtonImportClick()
{
    const QString path = OpenDialog::chooseOpenFile(this, QStringLiteral("Импорт заметок"), QStringLiteral("Заметки (*.json)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Файл «%1» не прочитан: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    // Checked before readAll, so an oversized file is refused without being loaded into memory. A
    // file of exactly 268435456 bytes still passes.
    if (file.size() > largestImport)
        throw Error(QStringLiteral("Файл не является экспортом заметок"));
    const int added = m_notes->importJson(file.readAll());
    showNotes();
    emit notesChanged();
    MessageDlg::information(added ? QStringLiteral("Добавлено записей: %1").arg(added) : QStringLiteral("Новых записей в файле нет"), this);
}

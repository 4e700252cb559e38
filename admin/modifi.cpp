/*
 * Lists one category's entries beside a preview of the current page, and adds, changes or deletes
 * them. `FormShow` takes the category from `mtype` into `m_category`, which the later actions use.
 * Single entries go to the entry editor through `modif` and `mtype`. Adding pages in bulk runs in
 * stages: read the files, plan entries and copies, ask about copying, let the teacher tick pages,
 * copy, then store the entries. The reading and planning stages run off the main thread, and
 * leaving at any question stores nothing.
 */
#include "admin/modifi.h"

#include "admin/IE.h"
#include "admin/flags.h"
#include "admin/opendialog.h"
#include "admin/pagelist.h"
#include "controls/form.h"
#include "controls/guard.h"
#include "controls/offmainthread.h"
#include "controls/messagedlg.h"
#include "data/categories.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/connection.h"
#include "data/pages.h"

#include "ui_modifi.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <exception>
#include <optional>

WindowRef<TFRMModifi> FRMModifi;

TFRMModifi::TFRMModifi(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFRMModifi>())
{
    FormBehaviour::setUp(*ui, this, Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint, [this] { FormShow(); },
                         FormBehaviour::Size::Sizeable);
    ui->DBGrid1->setEditingMode(true);
    ui->DBGrid1->setDataSource(DMDB->DSLek);
    ui->DBNavigator1->setDataSource(DMDB->DSLek);
    // A row started in the grid belongs to the category shown; without a
    // type it would show in no list from the next start.
    ui->DBGrid1->setNewRowFill([this](Dataset &dataset) { dataset.fieldByName(typeField).setAsInteger(m_category); });
    connect(ui->DBGrid1, &DBGrid::cellClicked, this, [this] { guarded([this] { DBGrid1CellClick(); }); });
    // After a delete (the button, or Ctrl+Delete in the list) the preview
    // follows the entry that became current.
    for (const Category &category : allCategories()) {
        // Every category is connected once here, so `FormShow` need not reconnect when the list
        // changes; the code captured by value lets a removal in a category not shown pass without
        // touching the preview.
        connect(DMDB->categoryDataset(category.code), &Dataset::removed, this, [this, code = category.code] {
            if (code == m_category)
                guarded([this] { showCurrentEntry(); });
        });
    }
    connectAction(ui->BitBtn1, &QPushButton::clicked, this, &TFRMModifi::BitBtn1Click);
    connectAction(ui->BitBtn2, &QPushButton::clicked, this, &TFRMModifi::BitBtn2Click);
    connectAction(ui->BitBtn3, &QPushButton::clicked, this, &TFRMModifi::BitBtn3Click);
    auto *pagesMenu = new QMenu(ui->BitBtn4);
    connectAction(pagesMenu->addAction(QStringLiteral("Файлы страниц…")), &QAction::triggered, this, &TFRMModifi::addPageFiles);
    connectAction(pagesMenu->addAction(QStringLiteral("Папку со страницами…")), &QAction::triggered, this, &TFRMModifi::addPageFolder);
    ui->BitBtn4->setMenu(pagesMenu);
}

TFRMModifi::~TFRMModifi() = default;

void TFRMModifi::FormShow()
{
    DataSource *source = DMDB->categorySource(mtype);
    // Without a source for `mtype` the earlier category and bindings both stay, so they still
    // agree with each other.
    if (!source)
        return;
    m_category = mtype;
    ui->DBGrid1->setDataSource(source);
    ui->DBNavigator1->setDataSource(source);
}

void TFRMModifi::DBGrid1CellClick()
{
    const QString filename = DMDB->categoryDataset(m_category)->fieldByName(filenameField).asString();
    ui->Label1->setText(QStringLiteral("Имя файла: ") + Dataset::displayText(filename));
    ui->WebBrowser1->navigate(pagePath(filename));
}

void TFRMModifi::showCurrentEntry()
{
    // After the last entry is deleted there is no row to read a file name from, so the label and
    // the page are emptied instead.
    if (!DMDB->categoryDataset(m_category)->isEmpty()) {
        DBGrid1CellClick();
        return;
    }
    ui->Label1->setText(QStringLiteral("Имя файла:"));
    ui->WebBrowser1->clear();
}

void TFRMModifi::BitBtn1Click()
{
    openEntryEditor(editMode);
}

void TFRMModifi::BitBtn2Click()
{
    openEntryEditor(addMode);
}

void TFRMModifi::BitBtn3Click()
{
    if (!MessageDlg::confirm(QStringLiteral("Вы действительно хотите удалить?"), this))
        return;
    // The preview is not refreshed here: the dataset's `removed` signal does that for this button
    // and for Ctrl+Delete alike.
    DMDB->categoryDataset(m_category)->remove();
}

void TFRMModifi::addPageFiles()
{
    addPages(OpenDialog::choosePages(this, false));
}

void TFRMModifi::addPageFolder()
{
    addPages(OpenDialog::choosePages(this, true));
}

namespace {

QString skippedText(const QList<PageImport::Skipped> &skipped)
{
    QStringList lines;
    for (const PageImport::Skipped &file : skipped)
        lines << file.text();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void TFRMModifi::addPages(const QStringList &chosen)
{
    if (chosen.isEmpty())
        return;
    // Reading the pages may take long: the button waits for it, the window
    // does not.
    ui->BitBtn4->setEnabled(false);
    // The guard turns the button on again even when reading throws. The database name is taken in
    // the capture, on this thread, before the work is handed over.
    const PageImport::Found found = [&] {
        const auto enable = qScopeGuard([this] { ui->BitBtn4->setEnabled(true); });
        return offMainThread([chosen, database = DMDB->ADOConnection1->shownName()] { return PageImport::read(PageImport::pagesIn(chosen), database); });
    }();
    // Two different failures: no page was recognised at all, or pages were found and each was
    // skipped for a reason worth listing. Past both checks `found.entries` has at least one item,
    // which `agreeToCopies` relies on when it takes the first.
    if (found.entries.isEmpty() && found.skipped.isEmpty())
        throw Error(QStringLiteral("Среди выбранных файлов нет страниц HTML; ничего не добавлено"));
    if (found.entries.isEmpty())
        throw Error(QStringLiteral("Ни одна страница не добавлена:\n") + skippedText(found.skipped));
    // The names already listed are read from the database in the capture, on this thread; only the
    // planning itself runs elsewhere.
    PageImport::Plan plan = offMainThread(
        [&found, category = m_category, listed = PageImport::listedNames(*DMDB)] { return PageImport::plan(found, category, listed); });
    QString subfolder;
    // Pages that need no copying raise no question. Otherwise the call may replace `plan`, so the
    // list below must be built after it.
    if (!PageImport::copiesFor(plan, plan.entries).isEmpty() && !agreeToCopies(found, plan, subfolder))
        return;
    TFRMPageList list(plan, this);
    if (list.exec() != QDialog::Accepted)
        return;
    const QList<PageImport::Entry> ticked = list.ticked();
    if (ticked.isEmpty())
        return;
    // Only what the ticked pages need is copied.
    const QStringList made = PageImport::copyFiles(PageImport::copiesFor(plan, ticked));
    // The files are in place before any entry names them. If storing the entries fails, the copies
    // just made are removed and the error goes on to the caller, so no unlisted copies are left
    // behind.
    try {
        // One category per page, all the same: three ticked pages in category 2 give 2, 2, 2.
        PageImport::addEntries(*DMDB, ticked, QList<int>(ticked.size(), m_category));
    } catch (...) {
        PageImport::removeCopies(made);
        throw;
    }
    QString done = QStringLiteral("Добавлено страниц: %1").arg(ticked.size());
    if (!plan.skipped.isEmpty())
        done += QStringLiteral("\nПропущено файлов: %1").arg(plan.skipped.size());
    MessageDlg::information(done);
}

bool TFRMModifi::agreeToCopies(const PageImport::Found &found, PageImport::Plan &plan, QString &subfolder)
{
    const QString folder = categoryByCode(m_category)->folder;
    if (!MessageDlg::confirm(
            QStringLiteral("Выбранные страницы лежат вне папки учебника. Скопировать в папку учебника?\n"
                           "Они будут скопированы в папку %1 вместе с рисунками, стилями и страницами, на которые ссылаются.")
                .arg(folder)))
        return false;
    if (plan.clashes.isEmpty())
        return true;
    const MessageDlg::Button answer = MessageDlg::show(
        MessageDlg::Confirmation, QStringLiteral("Confirm"),
        QStringLiteral("В папке учебника уже есть другие файлы с этими именами:\n%1\nЗаменить их? «Нет» — скопировать в новую папку.")
            .arg(plan.clashes.join(QLatin1Char('\n'))),
        {MessageDlg::Yes, MessageDlg::No, MessageDlg::Cancel}, MessageDlg::No, MessageDlg::Cancel);
    // Cancel ends the whole import before anything is copied; Yes keeps the plan as it stands, and
    // No makes a new one below.
    if (answer == MessageDlg::Cancel)
        return false;
    if (answer == MessageDlg::No) {
        // The new folder is named after the root of the first page found: a root ending in
        // "optics" proposes "optics", and `freeSubfolder` settles the final name.
        const QString name = QFileInfo(found.entries.first().root).fileName();
        // `subfolder` is filled in by the worker and used at once for the new plan, which replaces
        // the one with clashes.
        plan = offMainThread([&, category = m_category, listed = PageImport::listedNames(*DMDB)] {
            subfolder = PageImport::freeSubfolder(found, category, name);
            return PageImport::plan(found, category, listed, subfolder);
        });
    }
    return true;
}

// The entry editor works on `mtype`: it is set back to the category the list
// shows, in case the administration window chose another meanwhile.
void TFRMModifi::openEntryEditor(unsigned char mode)
{
    // Both flags are set before the window is shown, because the editor's own `FormShow` reads
    // them to choose its title and the dataset to fill its boxes from.
    modif = mode;
    mtype = static_cast<unsigned char>(m_category);
    // The type list counts from 0 and the codes from 1, so category 2 selects entry 1.
    FRMIE->setTypeEntry(categoryByCode(m_category)->index);
    FormBehaviour::showForm(FRMIE);
}

#include "admin/IE.h"

#include "admin/flags.h"
#include "admin/listchoice.h"
#include "admin/opendialog.h"
#include "controls/form.h"
#include "controls/guard.h"
#include "controls/messagedlg.h"
#include "data/categories.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/gift.h"
#include "data/pages.h"
#include "data/testresults.h"

#include "ui_IE.h"

#include <QPushButton>
#include <utility>

WindowRef<TFRMIE> FRMIE;

TFRMIE::TFRMIE(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFRMIE>())
{
    FormBehaviour::setUp(*ui, this, Qt::WindowMinimizeButtonHint, [this] { FormShow(); }, FormBehaviour::Size::Fixed);
    FormBehaviour::makeDefault(ui->BitBtn2, {ui->Edit2, ui->Edit3});
    FormBehaviour::makeClose(ui->BitBtn1, this);
    connectAction(ui->Button1, &QPushButton::clicked, this, &TFRMIE::Button1Click);
    connectAction(ui->BitBtn2, &QPushButton::clicked, this, &TFRMIE::BitBtn2Click);
}

TFRMIE::~TFRMIE() = default;

void TFRMIE::setTypeEntry(int index)
{
    ui->ComboBox1->setCurrentIndex(index);
}

void TFRMIE::FormShow()
{
    if (modif == addMode) {
        // The boxes keep what they held.
        setWindowTitle(QStringLiteral("Добавление данных"));
        m_source = nullptr;
    } else if (modif == editMode) {
        setWindowTitle(QStringLiteral("Редактирование данных"));
        m_source = DMDB->categoryDataset(mtype);
        if (!m_source)
            return;
        // A row being typed in the topics editor's grid is left first: stored
        // when it got a title, dropped when not.
        m_source->checkBrowseMode();
        ui->Edit2->setText(m_source->fieldByName(titleField).asString());
        ui->Edit3->setText(m_source->fieldByName(filenameField).asString());
        m_sourceId = m_source->isEmpty() ? -1 : m_source->fieldByName(idField).asInteger();
    }
}

// The main window looks the file up relative to the html folder beside the
// program, so only a file inside that folder can be stored.
void TFRMIE::Button1Click()
{
    const QString chosen = OpenDialog::execute(this);
    if (chosen.isEmpty())
        return;
    const QString relative = OpenDialog::relativeToHtml(chosen);
    if (relative.isEmpty())
        throw Error(QStringLiteral("Файл «%1» лежит вне папки страниц учебника %2. Выберите файл из этой папки или её "
                                   "подпапок; имя файла не изменено")
                        .arg(chosen, htmlFolder()));
    ui->Edit3->setText(relative);
    // A test is checked at once, so the administrator sees what it holds.
    if (isTestPage(relative))
        MessageDlg::information(giftSummary(readCourseTest(relative)));
}

void TFRMIE::BitBtn2Click()
{
    const Category *category = categoryByIndex(selectedEntry(ui->ComboBox1));
    Dataset *chosen = category ? DMDB->categoryDataset(category->code) : nullptr;
    if (!chosen)
        throw Error(QStringLiteral("Выберите тип из списка; данные не сохранены"));
    if (!confirmFileName(ui->Edit3->text()))
        return;
    Dataset *written = resumeWrite(chosen);
    if (!written && modif == addMode) {
        chosen->insert();
        written = chosen;
    } else if (!written) {
        written = startEdit(chosen);
    }
    written->fieldByName(titleField).setAsString(ui->Edit2->text());
    written->fieldByName(filenameField).setAsString(ui->Edit3->text());
    written->fieldByName(typeField).setAsInteger(category->code);
    m_pending = {written, chosen, modif};
    written->post();
    m_pending = {};
    // An entry given another type keeps its row and leaves its old list for
    // the chosen one.
    if (written != chosen)
        written->moveCurrentTo(chosen);
    if (modif != addMode) {
        m_source = chosen;
        m_sourceId = chosen->fieldByName(idField).asInteger();
    }
    MessageDlg::information(QStringLiteral("Данные успешно добавлены!"));
}

// A name that is no page of the course is saved only when the administrator
// says so: the reader would see the pane's notice instead of a page. The rule
// is the pane's own (findPage in data/pages.h), which is what protects the
// reader.
bool TFRMIE::confirmFileName(const QString &filename)
{
    const Page page = findPage(filename);
    QString problem;
    switch (page.verdict) {
    case Page::Found:
        return true;
    case Page::NoName:
        problem = QStringLiteral("Файл страницы не указан");
        break;
    case Page::Missing:
        problem = QStringLiteral("Файл «%1» не найден в папке страниц учебника %2").arg(filename, htmlFolder());
        break;
    case Page::Outside:
        problem = QStringLiteral("Файл «%1» лежит вне папки страниц учебника %2").arg(filename, htmlFolder());
        break;
    }
    return MessageDlg::confirm(problem + QStringLiteral(": читатель увидит вместо страницы сообщение. Сохранить?"));
}

// A save whose post failed left its row started. The next save of the same
// kind into the same category completes that row rather than starting
// another, so however often OK is pressed the entry is stored once. A row
// left from a save of another kind is dropped; its texts are in the boxes.
Dataset *TFRMIE::resumeWrite(Dataset *chosen)
{
    const Pending pending = std::exchange(m_pending, {});
    Dataset *started = pending.dataset;
    if (!started || !started->isEditing())
        return nullptr;
    if (pending.chosen == chosen && pending.mode == modif)
        return started;
    started->cancel();
    return nullptr;
}

// Starts the write of an edit on the row the boxes were filled from, never on
// another, whatever category the type list now names.
Dataset *TFRMIE::startEdit(Dataset *chosen)
{
    if (!m_source)
        throw Error(QStringLiteral("Нет записи для редактирования: закройте окно и нажмите «Редактировать» в окне тем; "
                                   "данные не сохранены"));
    if (m_sourceId < 0) {
        // The boxes came from an empty list, where an edit adds a row.
        chosen->insert();
        return chosen;
    }
    if (!m_source->locate(idField, QString::number(m_sourceId)))
        throw Error(QStringLiteral("Запись, открытая для редактирования, удалена; данные не сохранены"));
    m_source->edit();
    return m_source;
}

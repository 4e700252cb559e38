#include "admin/modifi.h"

#include "admin/IE.h"
#include "admin/flags.h"
#include "controls/form.h"
#include "controls/guard.h"
#include "controls/messagedlg.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/pages.h"

#include "ui_modifi.h"

#include <QPushButton>

WindowRef<TFRMModifi> FRMModifi;

TFRMModifi::TFRMModifi(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFRMModifi>())
{
    ui->setupUi(this);
    FormBehaviour::setTitleBar(this, Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    new FormBehaviour(this, [this] { FormShow(); });
    ui->DBGrid1->setEditingMode(true);
    ui->DBGrid1->setDataSource(DMDB->DSLek);
    ui->DBNavigator1->setDataSource(DMDB->DSLek);
    // A row started in the grid belongs to the category shown; without a
    // type it would show in no list from the next start.
    ui->DBGrid1->setNewRowFill([this](Dataset &dataset) { dataset.fieldByName(typeField).setAsInteger(m_category); });
    connect(ui->DBGrid1, &DBGrid::cellClicked, this, [this] { guarded([this] { DBGrid1CellClick(); }); });
    // After a delete (the button, or Ctrl+Delete in the list) the preview
    // follows the entry that became current.
    for (int code = 1; code <= 3; ++code) {
        connect(DMDB->categoryDataset(code), &Dataset::removed, this, [this, code] {
            if (code == m_category)
                guarded([this] { showCurrentEntry(); });
        });
    }
    connectAction(ui->BitBtn1, &QPushButton::clicked, this, &TFRMModifi::BitBtn1Click);
    connectAction(ui->BitBtn2, &QPushButton::clicked, this, &TFRMModifi::BitBtn2Click);
    connectAction(ui->BitBtn3, &QPushButton::clicked, this, &TFRMModifi::BitBtn3Click);
}

TFRMModifi::~TFRMModifi() = default;

void TFRMModifi::FormShow()
{
    DataSource *source = DMDB->categorySource(mtype);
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
    if (!MessageDlg::confirm(QStringLiteral("Вы действительно хотите удалить?")))
        return;
    DMDB->categoryDataset(m_category)->remove();
}

// The entry editor works on `mtype`: it is set back to the category the list
// shows, in case the administration window chose another meanwhile.
void TFRMModifi::openEntryEditor(unsigned char mode)
{
    modif = mode;
    mtype = static_cast<unsigned char>(m_category);
    FRMIE->setTypeEntry(m_category - 1);
    FormBehaviour::showForm(FRMIE);
}

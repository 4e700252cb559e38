#include "admin/setup.h"

#include "admin/listchoice.h"
#include "app/errordisplay.h"
#include "app/form.h"
#include "app/stylemanager.h"
#include "controls/messagedlg.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/settings.h"
#include "reader/main.h"
#include "reader/oprog.h"
#include "ui_setup.h"

#include <QPushButton>

WindowRef<TFRMSetup> FRMSetup;

TFRMSetup::TFRMSetup(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFRMSetup>())
{
    ui->setupUi(this);
    FormBehaviour::setTitleBar(this, Qt::WindowMaximizeButtonHint);
    new FormBehaviour(this, [this] { FormShow(); });
    FormBehaviour::fixSize(this);
    FormBehaviour::makeDefault(ui->BitBtn1, {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8});
    FormBehaviour::makeClose(ui->BitBtn2, this);
    connectAction(ui->BitBtn1, &QPushButton::clicked, this, &TFRMSetup::BitBtn1Click);
}

TFRMSetup::~TFRMSetup() = default;

void TFRMSetup::FormShow()
{
    ui->Edit1->setText(readSetting(FM_TITLE));
    ui->Edit2->setText(readSetting(FM_LOGIN));
    // The stored password is never shown.
    ui->Edit3->clear();
    ui->Edit4->clear();
    // Filled when first needed: forty entries would be laid out again at
    // every change of look, shown or not.
    if (ui->ComboBox1->count() == 0)
        ui->ComboBox1->addItems(StyleManager::styleNames());
    // The list opens on the stored style, so a save of other settings keeps it.
    const int stored = ui->ComboBox1->findText(readSetting(FM_STYLE), Qt::MatchFixedString);
    ui->ComboBox1->setCurrentIndex(stored >= 0 ? stored : 0);
    ui->Edit5->setText(readSetting(FM_NAME_PROG));
    ui->Edit6->setText(readSetting(FM_NAME_PR));
    ui->Edit7->setText(readSetting(FM_AUHOR));
    ui->Edit8->setText(readSetting(FM_YEAR));
}

void TFRMSetup::BitBtn1Click()
{
    if (ui->Edit3->text() != ui->Edit4->text())
        throw Error(QStringLiteral("Пароль и повтор пароля не совпадают; настройки не сохранены"));
    const int style = selectedEntry(ui->ComboBox1);
    writeSettings({{FM_TITLE, ui->Edit1->text()},
                   {FM_LOGIN, ui->Edit2->text()},
                   {FM_STYLE, style >= 0 ? ui->ComboBox1->itemText(style) : QString()},
                   {FM_NAME_PROG, ui->Edit5->text()},
                   {FM_NAME_PR, ui->Edit6->text()},
                   {FM_AUHOR, ui->Edit7->text()},
                   {FM_YEAR, ui->Edit8->text()}},
                  ui->Edit3->text());
    MessageDlg::information(QStringLiteral("Данные успешно сохранены!"));

    StyleManager::trySetStyle(readSetting(FM_STYLE), true);
    FRMMain->setWindowTitle(Dataset::displayText(readSetting(FM_TITLE)));
    FRMOProg->setTexts(readSetting(FM_NAME_PROG), readSetting(FM_NAME_PR), readSetting(FM_AUHOR), readSetting(FM_YEAR));
}

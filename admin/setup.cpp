#include "admin/setup.h"

#include "admin/listchoice.h"
#include "controls/guard.h"
#include "controls/form.h"
#include "controls/stylemanager.h"
#include "controls/messagedlg.h"
#include "data/errors.h"
#include "data/settings.h"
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

// The selected entry's name; with none selected, an unlisted look whose
// name still stands in the box, else nothing.
QString TFRMSetup::chosenStyle() const
{
    const int style = selectedEntry(ui->ComboBox1);
    if (style >= 0)
        return ui->ComboBox1->itemText(style);
    const QString typed = ui->ComboBox1->currentText();
    return StyleManager::exists(typed) ? typed : QString();
}

void TFRMSetup::FormShow()
{
    ui->Edit1->setText(readSetting(FM_TITLE));
    ui->Edit2->setText(readSetting(FM_LOGIN));
    // The stored password is never shown.
    ui->Edit3->clear();
    ui->Edit4->clear();
    // Filled when first needed: every entry would be laid out again at
    // every change of look, shown or not.
    if (ui->ComboBox1->count() == 0)
        ui->ComboBox1->addItems(StyleManager::styleNames());
    // The list opens on the stored style, so a save of other settings keeps
    // it; a look the list does not hold ("Windows") stands in its box.
    const QString stored = readSetting(FM_STYLE);
    const int entry = ui->ComboBox1->findText(stored, Qt::MatchFixedString);
    const bool unlisted = entry < 0 && StyleManager::exists(stored);
    ui->ComboBox1->setCurrentIndex(entry >= 0 || unlisted ? entry : 0);
    if (unlisted)
        ui->ComboBox1->setEditText(stored);
    ui->Edit5->setText(readSetting(FM_NAME_PROG));
    ui->Edit6->setText(readSetting(FM_NAME_PR));
    ui->Edit7->setText(readSetting(FM_AUHOR));
    ui->Edit8->setText(readSetting(FM_YEAR));
}

void TFRMSetup::BitBtn1Click()
{
    if (ui->Edit3->text() != ui->Edit4->text())
        throw Error(QStringLiteral("Пароль и повтор пароля не совпадают; настройки не сохранены"));
    writeSetting(FM_TITLE, ui->Edit1->text());
    writeSetting(FM_LOGIN, ui->Edit2->text());
    if (!ui->Edit3->text().isEmpty())
        writePassword(ui->Edit3->text());
    writeSetting(FM_STYLE, chosenStyle());
    writeSetting(FM_NAME_PROG, ui->Edit5->text());
    writeSetting(FM_NAME_PR, ui->Edit6->text());
    writeSetting(FM_AUHOR, ui->Edit7->text());
    writeSetting(FM_YEAR, ui->Edit8->text());
    MessageDlg::information(QStringLiteral("Данные успешно сохранены!"));

    StyleManager::trySetStyle(readSetting(FM_STYLE), true);
    emit updated();
}

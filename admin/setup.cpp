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

#include <QLineEdit>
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
    for (QLineEdit *box : findChildren<QLineEdit *>())
        box->setMaxLength(boxLength);
}

TFRMSetup::~TFRMSetup() = default;

void TFRMSetup::FormShow()
{
    fill(ui->Edit1, FM_TITLE);
    fill(ui->Edit2, FM_LOGIN);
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
    fill(ui->Edit5, FM_NAME_PROG);
    fill(ui->Edit6, FM_NAME_PR);
    fill(ui->Edit7, FM_AUHOR);
    fill(ui->Edit8, FM_YEAR);
}

void TFRMSetup::fill(QLineEdit *box, const QString &key)
{
    const QString value = readSetting(key);
    m_read[box] = value;
    box->setText(value);
}

// A box left as it was filled stands for the whole value it was filled from,
// also one longer than the box holds: a save loses nothing of it.
QString TFRMSetup::boxValue(QLineEdit *box) const
{
    const QString read = m_read.value(box);
    return box->text() == read.left(box->maxLength()) ? read : box->text();
}

void TFRMSetup::BitBtn1Click()
{
    if (ui->Edit3->text() != ui->Edit4->text())
        throw Error(QStringLiteral("Пароль и повтор пароля не совпадают; настройки не сохранены"));
    const int style = selectedEntry(ui->ComboBox1);
    writeSettings({{FM_TITLE, boxValue(ui->Edit1)},
                   {FM_LOGIN, boxValue(ui->Edit2)},
                   {FM_STYLE, style >= 0 ? ui->ComboBox1->itemText(style) : QString()},
                   {FM_NAME_PROG, boxValue(ui->Edit5)},
                   {FM_NAME_PR, boxValue(ui->Edit6)},
                   {FM_AUHOR, boxValue(ui->Edit7)},
                   {FM_YEAR, boxValue(ui->Edit8)}},
                  ui->Edit3->text());
    MessageDlg::information(QStringLiteral("Данные успешно сохранены!"));

    StyleManager::trySetStyle(readSetting(FM_STYLE), true);
    FRMMain->setWindowTitle(Dataset::displayText(readSetting(FM_TITLE)));
    FRMOProg->setTexts(readSetting(FM_NAME_PROG), readSetting(FM_NAME_PR), readSetting(FM_AUHOR), readSetting(FM_YEAR));
}

#include "admin/setup.h"

#include "admin/listchoice.h"
#include "controls/form.h"
#include "controls/guard.h"
#include "controls/messagedlg.h"
#include "controls/stylemanager.h"
#include "data/dm.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/settings.h"

#include "ui_setup.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

WindowRef<TFRMSetup> FRMSetup;

TFRMSetup::TFRMSetup(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFRMSetup>())
{
    FormBehaviour::setUp(*ui, this, Qt::WindowMaximizeButtonHint, [this] { FormShow(); }, FormBehaviour::Size::Fixed);
    FormBehaviour::makeDefault(ui->BitBtn1, {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8});
    FormBehaviour::makeClose(ui->BitBtn2, this);
    connectAction(ui->BitBtn1, &QPushButton::clicked, this, &TFRMSetup::BitBtn1Click);
    for (QLineEdit *box : findChildren<QLineEdit *>())
        box->setMaxLength(boxLength);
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
    fill(ui->Edit1, FM_TITLE);
    fill(ui->Edit2, FM_LOGIN);
    // The stored password is never shown.
    ui->Edit3->clear();
    ui->Edit4->clear();
    // Filled when first needed: every entry would be laid out again at
    // every change of look, shown or not.
    if (ui->ComboBox1->count() == 0)
        ui->ComboBox1->addItems(StyleManager::styleNames());
    // The list opens on the stored style, so a save of other settings keeps
    // it; a look the list does not hold ("Windows") stands in its box.
    const QString stored = readSetting(*DMDB, FM_STYLE);
    const int entry = ui->ComboBox1->findText(stored, Qt::MatchFixedString);
    const bool unlisted = entry < 0 && StyleManager::exists(stored);
    ui->ComboBox1->setCurrentIndex(entry >= 0 || unlisted ? entry : 0);
    if (unlisted)
        ui->ComboBox1->setEditText(stored);
    fill(ui->Edit5, FM_NAME_PROG);
    fill(ui->Edit6, FM_NAME_PR);
    fill(ui->Edit7, FM_AUHOR);
    fill(ui->Edit8, FM_YEAR);
    // A course made before tests has no row for the choice: it keeps the
    // order written.
    const bool shuffleRow = hasSetting(*DMDB, FM_TEST_SHUFFLE);
    ui->CheckBox1->setEnabled(shuffleRow);
    m_shuffleRead = readSetting(*DMDB, FM_TEST_SHUFFLE);
    ui->CheckBox1->setChecked(m_shuffleRead == QLatin1String("1"));
    ui->CheckBox1->setToolTip(shuffleRow ? QString() : QStringLiteral("В базе этого учебника нет строки настройки FM_TEST_SHUFFLE"));
}

void TFRMSetup::fill(QLineEdit *box, const QString &key)
{
    const QString value = readSetting(*DMDB, key);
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
    SettingValues values{{FM_TITLE, boxValue(ui->Edit1)},     {FM_LOGIN, boxValue(ui->Edit2)},   {FM_STYLE, chosenStyle()},
                         {FM_NAME_PROG, boxValue(ui->Edit5)}, {FM_NAME_PR, boxValue(ui->Edit6)}, {FM_AUHOR, boxValue(ui->Edit7)},
                         {FM_YEAR, boxValue(ui->Edit8)}};
    // Left as it was filled, the choice keeps the value it was filled from.
    const bool changed = ui->CheckBox1->isChecked() != (m_shuffleRead == QLatin1String("1"));
    if (ui->CheckBox1->isEnabled())
        values.append({FM_TEST_SHUFFLE, !changed ? m_shuffleRead : ui->CheckBox1->isChecked() ? QStringLiteral("1") : QStringLiteral("0")});
    writeSettings(*DMDB, values, ui->Edit3->text());
    MessageDlg::information(QStringLiteral("Данные успешно сохранены!"), this);

    StyleManager::trySetStyle(readSetting(*DMDB, FM_STYLE), true);
    emit updated();
}

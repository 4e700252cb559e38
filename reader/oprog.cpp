/*
 * Fills the about window from four values in the settings. The form setup receives FormShow as a
 * callback; FormShow reads the values through DMDB, which must be set by then, and passes them to
 * setTexts.
 */
#include "reader/oprog.h"

#include "controls/form.h"
#include "data/dm.h"
#include "data/dataset.h"
#include "data/settings.h"

#include "ui_oprog.h"

WindowRef<TFRMOProg> FRMOProg;

TFRMOProg::TFRMOProg(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFRMOProg>())
{
    FormBehaviour::setUp(*ui, this, Qt::WindowMinimizeButtonHint, [this] { FormShow(); }, FormBehaviour::Size::Fixed);
}

TFRMOProg::~TFRMOProg() = default;

void TFRMOProg::FormShow()
{
    // Read one by one, in this order.
    const QString nameProg = readSetting(*DMDB, FM_NAME_PROG);
    const QString namePr = readSetting(*DMDB, FM_NAME_PR);
    const QString author = readSetting(*DMDB, FM_AUHOR);
    const QString year = readSetting(*DMDB, FM_YEAR);
    setTexts(nameProg, namePr, author, year);
}

// Expects the values as stored: they go through Dataset::displayText here, so a caller shouldn't
// convert them first.
void TFRMOProg::setTexts(const QString &nameProg, const QString &namePr, const QString &author, const QString &year)
{
    ui->Label1->setText(Dataset::displayText(nameProg));
    ui->Label3->setText(Dataset::displayText(namePr));
    ui->Label11->setText(Dataset::displayText(author));
    ui->Label7->setText(Dataset::displayText(year));
}

#include "admin/IE.h"

#include "app/form.h"
#include "ui_IE.h"

TFRMIE *FRMIE = nullptr;

TFRMIE::TFRMIE(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFRMIE>())
{
    ui->setupUi(this);
    new FormBehaviour(this, [this] { FormShow(); });
}

TFRMIE::~TFRMIE() = default;

void TFRMIE::FormShow()
{
}

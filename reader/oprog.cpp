#include "reader/oprog.h"

#include "app/form.h"
#include "ui_oprog.h"

TFRMOProg *FRMOProg = nullptr;

TFRMOProg::TFRMOProg(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFRMOProg>())
{
    ui->setupUi(this);
    new FormBehaviour(this, [this] { FormShow(); });
}

TFRMOProg::~TFRMOProg() = default;

void TFRMOProg::FormShow()
{
}

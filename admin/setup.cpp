#include "admin/setup.h"

#include "app/form.h"
#include "ui_setup.h"

TFRMSetup *FRMSetup = nullptr;

TFRMSetup::TFRMSetup(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFRMSetup>())
{
    ui->setupUi(this);
    new FormBehaviour(this, [this] { FormShow(); });
}

TFRMSetup::~TFRMSetup() = default;

void TFRMSetup::FormShow()
{
}

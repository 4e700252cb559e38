#include "admin/modifi.h"

#include "app/form.h"
#include "ui_modifi.h"

TFRMModifi *FRMModifi = nullptr;

TFRMModifi::TFRMModifi(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFRMModifi>())
{
    ui->setupUi(this);
    new FormBehaviour(this, [this] { FormShow(); });
}

TFRMModifi::~TFRMModifi() = default;

void TFRMModifi::FormShow()
{
}

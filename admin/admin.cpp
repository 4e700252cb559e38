#include "admin/admin.h"

#include "app/form.h"
#include "ui_admin.h"

TFRMAdmin *FRMAdmin = nullptr;

TFRMAdmin::TFRMAdmin(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFRMAdmin>())
{
    ui->setupUi(this);
    new FormBehaviour(this, [this] { FormShow(); });
}

TFRMAdmin::~TFRMAdmin() = default;

void TFRMAdmin::FormShow()
{
}

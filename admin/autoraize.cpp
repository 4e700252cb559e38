#include "admin/autoraize.h"

#include "app/form.h"
#include "ui_autoraize.h"

TFRMAutoraize *FRMAutoraize = nullptr;

TFRMAutoraize::TFRMAutoraize(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFRMAutoraize>())
{
    ui->setupUi(this);
    new FormBehaviour(this, [this] { FormShow(); });
}

TFRMAutoraize::~TFRMAutoraize() = default;

void TFRMAutoraize::FormShow()
{
}

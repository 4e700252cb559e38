#include "admin/autoraize.h"

#include "controls/guard.h"
#include "admin/flags.h"
#include "controls/form.h"
#include "controls/messagedlg.h"
#include "data/settings.h"
#include "ui_autoraize.h"

#include <QPushButton>

WindowRef<TFRMAutoraize> FRMAutoraize;

TFRMAutoraize::TFRMAutoraize(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFRMAutoraize>())
{
    ui->setupUi(this);
    FormBehaviour::setTitleBar(this, Qt::WindowMinimizeButtonHint);
    // The boxes keep what was typed, also across hiding and showing.
    new FormBehaviour(this, {});
    FormBehaviour::fixSize(this);
    FormBehaviour::makeDefault(ui->BitBtn1, {ui->Edit1, ui->Edit2});
    FormBehaviour::makeClose(ui->BitBtn2, this);
    connectAction(ui->BitBtn1, &QPushButton::clicked, this, &TFRMAutoraize::BitBtn1Click);
}

TFRMAutoraize::~TFRMAutoraize() = default;

void TFRMAutoraize::BitBtn1Click()
{
    if (checkAdministrator(ui->Edit1->text(), ui->Edit2->text())) {
        logout = true;
        hashPlainPassword(ui->Edit2->text());
        return;
    }
    // A later failure does not take back an earlier login.
    MessageDlg::error(MessageDlg::applicationTitle(), QStringLiteral("Неверный логин или пароль"));
}

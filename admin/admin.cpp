#include "admin/admin.h"

#include "admin/classresults.h"
#include "admin/flags.h"
#include "admin/modifi.h"
#include "controls/form.h"
#include "controls/guard.h"
#include "controls/messagedlg.h"
#include "data/classresults.h"
#include "data/connection.h"
#include "data/dm.h"
#include "data/gift.h"
#include "data/testresults.h"

#include "ui_admin.h"

#include <QPushButton>

WindowRef<TFRMAdmin> FRMAdmin;

TFRMAdmin::TFRMAdmin(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFRMAdmin>())
{
    FormBehaviour::setUp(*ui, this, Qt::WindowMaximizeButtonHint, [this] { FormShow(); }, FormBehaviour::Size::Fixed);
    connectAction(ui->BitBtn1, &QPushButton::clicked, this, &TFRMAdmin::BitBtn1Click);
    connectAction(ui->BitBtn2, &QPushButton::clicked, this, &TFRMAdmin::BitBtn2Click);
    connectAction(ui->BitBtn3, &QPushButton::clicked, this, &TFRMAdmin::BitBtn3Click);
    connectAction(ui->BitBtn4, &QPushButton::clicked, this, &TFRMAdmin::BitBtn4Click);
    connectAction(ui->BitBtn5, &QPushButton::clicked, this, &TFRMAdmin::BitBtn5Click);
}

TFRMAdmin::~TFRMAdmin() = default;

void TFRMAdmin::FormShow()
{
    // A course kept in Access format and not converted: say so before any
    // change is tried.
    if (DMDB->ADOConnection1->isAccessCopy())
        MessageDlg::information(accessReadOnlyText, this);
}

void TFRMAdmin::BitBtn1Click()
{
    mtype = 1;
    FormBehaviour::showForm(FRMModifi);
}

void TFRMAdmin::BitBtn2Click()
{
    mtype = 2;
    FormBehaviour::showForm(FRMModifi);
}

void TFRMAdmin::BitBtn3Click()
{
    mtype = 3;
    FormBehaviour::showForm(FRMModifi);
}

// Every test of the course checked at once.
void TFRMAdmin::BitBtn4Click()
{
    const QStringList tests = checkCourseTests(*DMDB);
    MessageDlg::information(tests.isEmpty() ? QStringLiteral("В учебнике пока нет тестов") : tests.join(u'\n'), this);
}

// A course read from a folder has no one's results but this machine's:
// the button says so rather than stand greyed out without a reason.
void TFRMAdmin::BitBtn5Click()
{
    if (!DMDB->ADOConnection1->isServer()) {
        MessageDlg::information(classResultsServerOnlyText, this);
        return;
    }
    FormBehaviour::showForm(FRMClassResults);
}

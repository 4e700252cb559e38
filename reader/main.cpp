#include "reader/main.h"

#include "app/form.h"
#include "data/settings.h"
#include "ui_main.h"

#include <QCloseEvent>
#include <QCoreApplication>

TFRMMain *FRMMain = nullptr;

TFRMMain::TFRMMain(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TFRMMain>())
{
    ui->setupUi(this);
    new FormBehaviour(this, [this] { FormShow(); }, false);
}

TFRMMain::~TFRMMain() = default;

void TFRMMain::FormShow()
{
    setWindowTitle(readSetting(FM_TITLE));
}

void TFRMMain::closeEvent(QCloseEvent *event)
{
    event->accept();
    QCoreApplication::quit();
}

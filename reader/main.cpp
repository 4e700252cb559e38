#include "reader/main.h"

#include "controls/form.h"
#include "controls/guard.h"
#include "controls/resources.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/pages.h"
#include "data/settings.h"
#include "reader/oprog.h"

#include "ui_main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

TFRMMain *FRMMain = nullptr;

namespace {
QString pagesFolder;
}

TFRMMain::TFRMMain(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TFRMMain>())
{
    initTextbookResources();
    ui->setupUi(this);
    // Sizeable, with a maximize box and no minimize box.
    FormBehaviour::setTitleBar(this, Qt::WindowMaximizeButtonHint);
    new FormBehaviour(
        this, [this] { FormShow(); }, false);

    if (DMDB) {
        ui->DBGrid1->setDataSource(DMDB->DSLek);
        ui->DBGrid2->setDataSource(DMDB->DSLab);
        ui->DBGrid3->setDataSource(DMDB->DSNext);
    }
    ui->PageControl1->setCurrentWidget(ui->TabSheet1);

    connectAction(ui->BitBtn1, &QPushButton::clicked, this, &TFRMMain::BitBtn1Click);
    connectAction(ui->BitBtn2, &QPushButton::clicked, this, &TFRMMain::BitBtn2Click);
    connectAction(ui->BitBtn3, &QPushButton::clicked, this, &TFRMMain::BitBtn3Click);
    connectAction(ui->BitBtn4, &QPushButton::clicked, this, &TFRMMain::BitBtn4Click);
    connectAction(ui->BitBtn5, &QPushButton::clicked, this, &TFRMMain::BitBtn5Click);
    connectAction(ui->BitBtn6, &QPushButton::clicked, this, &TFRMMain::BitBtn6Click);
    connectAction(ui->BitBtn7, &QPushButton::clicked, this, &TFRMMain::BitBtn7Click);
    // The menu items share the buttons' actions.
    connectAction(ui->N1, &QAction::triggered, this, &TFRMMain::BitBtn1Click);
    connectAction(ui->N2, &QAction::triggered, this, &TFRMMain::BitBtn2Click);
    connectAction(ui->N3, &QAction::triggered, this, &TFRMMain::BitBtn3Click);
    connectAction(ui->N4, &QAction::triggered, this, &TFRMMain::BitBtn5Click);
    connectAction(ui->N6, &QAction::triggered, this, &TFRMMain::BitBtn4Click);
    connectAction(ui->N7, &QAction::triggered, this, &TFRMMain::BitBtn7Click);
    connectAction(ui->N9, &QAction::triggered, this, &TFRMMain::N9Click);
    connectAction(ui->N10, &QAction::triggered, this, &TFRMMain::BitBtn6Click);
    connectAction(ui->DBGrid1, &DBGrid::cellClicked, this, &TFRMMain::DBGrid1CellClick);
    connectAction(ui->DBGrid2, &DBGrid::cellClicked, this, &TFRMMain::DBGrid2CellClick);
    connectAction(ui->DBGrid3, &DBGrid::cellClicked, this, &TFRMMain::DBGrid3CellClick);
}

TFRMMain::~TFRMMain() = default;

void TFRMMain::FormShow()
{
    // The window, frame included, fills the primary screen's work area.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        setGeometry(screen->availableGeometry().marginsRemoved(frame));
    }
    setWindowTitle(Dataset::displayText(readSetting(FM_TITLE)));
}

void TFRMMain::BitBtn1Click()
{
    ui->PageControl1->setCurrentWidget(ui->TabSheet1);
    ui->DBNavigator1->setDataSource(DMDB->DSLek);
}

void TFRMMain::BitBtn2Click()
{
    ui->PageControl1->setCurrentWidget(ui->TabSheet2);
    ui->DBNavigator1->setDataSource(DMDB->DSLab);
}

void TFRMMain::BitBtn3Click()
{
    ui->PageControl1->setCurrentWidget(ui->TabSheet3);
    ui->DBNavigator1->setDataSource(DMDB->DSNext);
}

void TFRMMain::BitBtn4Click()
{
    emit administrationRequested();
}

void TFRMMain::BitBtn5Click()
{
    // "Тест" is present and does nothing.
}

void TFRMMain::BitBtn6Click()
{
    close();
}

void TFRMMain::BitBtn7Click()
{
    emit settingsRequested();
}

void TFRMMain::N9Click()
{
    FormBehaviour::showForm(FRMOProg);
}

void TFRMMain::DBGrid1CellClick()
{
    openPage(DMDB->ADOQLek);
}

void TFRMMain::DBGrid2CellClick()
{
    openPage(DMDB->ADOQLab);
}

void TFRMMain::DBGrid3CellClick()
{
    openPage(DMDB->ADOQNext);
}

void TFRMMain::openPage(Dataset *dataset)
{
    ui->WebBrowser1->navigate(pagePath(dataset->fieldByName(filenameField).asString()));
}

void TFRMMain::closeEvent(QCloseEvent *event)
{
    event->accept();
    QCoreApplication::quit();
}

bool TFRMMain::event(QEvent *event)
{
    // Once the window has been drawn, the browser pane gets its engine ready
    // in idle time, so that the first page opens quickly.
    if (event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        QTimer::singleShot(0, ui->WebBrowser1, &BrowserPane::warmUp);
    }
    return QMainWindow::event(event);
}

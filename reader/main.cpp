#include "reader/main.h"

#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "controls/dbnavigator.h"
#include "controls/form.h"
#include "controls/guard.h"
#include "controls/pagebar.h"
#include "controls/resources.h"
#include "data/categories.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/pages.h"
#include "data/reading.h"
#include "data/settings.h"
#include "data/studentnotes.h"
#include "data/testresults.h"
#include "reader/oprog.h"
#include "reader/readingmemory.h"
#include "reader/readingprogress.h"
#include "reader/searchlist.h"
#include "reader/searchpanel.h"
#include "reader/startpage.h"
#include "reader/studentlayer.h"
#include "reader/testrunner.h"

#include "ui_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QWindow>
#include <utility>

TFRMMain *FRMMain = nullptr;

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
    // The toolbar is 89 high, its buttons 70, smaller in a narrow window.
    ui->Panel1->setMargins({10, 9, 10, 10});
    // A title too long for the list ends in "…"; the list can be widened.
    for (DBGrid *grid : {ui->DBGrid1, ui->DBGrid2, ui->DBGrid3})
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->Splitter1->setStretchFactor(1, 1);
    ui->Splitter1->setSizes({289, width() - 289});
    ui->PageBar1->setPane(ui->WebBrowser1);
    m_tests = new TestRunner(ui->WebBrowser1, this);
    m_layer = new StudentLayer(ui->WebBrowser1, this);
    m_search = new SearchPanel(
        ui.get(), m_layer, m_tests, [this](int category) { showCategory(category); }, this);
    m_reading = new ReadingMemory(
        ui.get(), [this](int category) { showCategory(category); }, [this](bool shown) { showList(shown); },
        [this] { return m_pageOnly ? m_listBeforePageOnly : !ui->Panel4->isHidden(); }, this);
    ui->Outline1->setPane(ui->WebBrowser1);
    // Read marks in the lists and "Прогресс…" (reader/readingprogress.h).
    m_progress = new ReadingProgress({ui->DBGrid1, ui->DBGrid2, ui->DBGrid3}, *DMDB->notes(), this);
    connect(m_tests, &TestRunner::resultKept, m_progress, &ReadingProgress::refresh);
    connectAction(ui->N26, &QAction::triggered, m_progress, &ReadingProgress::showProgress);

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
    connect(ui->N13, &QAction::triggered, this, &TFRMMain::logoutRequested);
    connect(ui->N14, &QAction::triggered, this, &TFRMMain::publishRequested);
    connect(ui->N15, &QAction::triggered, this, &TFRMMain::importRequested);
    connect(ui->N16, &QAction::triggered, this, &TFRMMain::exportRequested);
    connectAction(ui->N12, &QAction::triggered, m_tests, &TestRunner::showResults);
    connectAction(ui->N10, &QAction::triggered, this, &TFRMMain::BitBtn6Click);
    connectAction(ui->N18, &QAction::triggered, m_layer, &StudentLayer::addBookmark);
    connectAction(ui->PageBar1, &PageBar::bookmarkRequested, m_layer, &StudentLayer::addBookmark);
    connectAction(ui->N19, &QAction::triggered, m_layer, &StudentLayer::showBookmarks);
    for (QAction *colour : {ui->N27, ui->N28, ui->N29}) {
        connect(colour, &QAction::triggered, m_layer,
                [this, index = int(ui->N20->actions().indexOf(colour))] { guarded([&] { m_layer->highlight(index); }); });
    }
    connectAction(ui->N21, &QAction::triggered, m_layer, &StudentLayer::writeNote);
    connectAction(ui->N22, &QAction::triggered, m_layer, &StudentLayer::showNotes);
    connectAction(ui->N23, &QAction::triggered, this, &TFRMMain::N23Click);
    connectAction(ui->N24, &QAction::triggered, this, &TFRMMain::N24Click);
    connectAction(ui->N25, &QAction::triggered, this, &TFRMMain::N25Click);
    connectAction(ui->ButtonPrior1, &QPushButton::clicked, this, &TFRMMain::N24Click);
    connectAction(ui->ButtonNext1, &QPushButton::clicked, this, &TFRMMain::N25Click);
    connect(m_layer, &StudentLayer::bookmarked, this, &TFRMMain::showBookmarked);
    connect(m_layer, &StudentLayer::pageRead, m_progress, &ReadingProgress::pageRead);
    connect(ui->WebBrowser1, &BrowserPane::scrolled, this, &TFRMMain::showPageEnd);
    connect(ui->WebBrowser1, &BrowserPane::pageLeft, ui->PageEnd1, &QWidget::hide);
    connectAction(ui->DBGrid1, &DBGrid::cellClicked, this, &TFRMMain::DBGrid1CellClick);
    connectAction(ui->DBGrid2, &DBGrid::cellClicked, this, &TFRMMain::DBGrid2CellClick);
    connectAction(ui->DBGrid3, &DBGrid::cellClicked, this, &TFRMMain::DBGrid3CellClick);
    connectAction(ui->DBGrid1, &DBGrid::rowEntered, this, &TFRMMain::DBGrid1CellClick);
    connectAction(ui->DBGrid2, &DBGrid::rowEntered, this, &TFRMMain::DBGrid2CellClick);
    connectAction(ui->DBGrid3, &DBGrid::rowEntered, this, &TFRMMain::DBGrid3CellClick);
    for (DBGrid *grid : {ui->DBGrid1, ui->DBGrid2, ui->DBGrid3})
        connect(grid, &DBGrid::rowEntered, this, &TFRMMain::focusPageWhenLoaded);
    connectAction(new QShortcut(Qt::Key_F6, this), &QShortcut::activated, this, &TFRMMain::switchFocus);
    connectAction(ui->SearchEdit1, &QLineEdit::textChanged, this, &TFRMMain::SearchEdit1Change);
    connectAction(ui->SearchList1, &SearchList::entryOpened, this, &TFRMMain::SearchList1Open);
    connect(ui->WebBrowser1, &BrowserPane::pageShown, this, [this](const QString &page) { guarded([&] { markEntry(page); }); });
    connect(ui->WebBrowser1, &BrowserPane::zoomChanged, m_reading, &ReadingMemory::remember);
    connect(ui->WebBrowser1, &BrowserPane::nightModeChanged, m_reading, &ReadingMemory::remember);
    connect(ui->Splitter1, &QSplitter::splitterMoved, m_reading, &ReadingMemory::remember);
    connect(ui->PageBar1, &PageBar::listToggled, this, &TFRMMain::showList);
    connect(ui->WebBrowser1, &BrowserPane::programRequested, this,
            [this](const QUrl &url) { guarded([&] { startPageRequest(url); }); });
    connect(new QShortcut(Qt::Key_F11, this), &QShortcut::activated, this, [this] { showPageOnly(!m_pageOnly); });
    // Escape leaves the page alone too, but not a field's own Escape.
    m_leavePageOnly = new QShortcut(Qt::Key_Escape, this);
    m_leavePageOnly->setEnabled(false);
    connect(m_leavePageOnly, &QShortcut::activated, this, [this] { showPageOnly(false); });
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { m_leavePageOnly->setEnabled(m_pageOnly && !qobject_cast<QLineEdit *>(now)); });
    m_reading->restore();
}

TFRMMain::~TFRMMain()
{
    // The window's widgets lose the focus as they go, after this part of the
    // window is gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    m_reading->finish();
    ui->WebBrowser1->leave();
    // The search panel and the reading memory work on the window's widgets
    // through `ui`, which goes before the widgets do: they go first, so no
    // event or signal of a widget being destroyed reaches them.
    delete m_search;
    delete m_reading;
}

void TFRMMain::FormShow()
{
    // The window, frame included, fills the primary screen's work area.
    // The frame is known only once the window manager has framed the window:
    // until then the window is maximized, which keeps the frame on screen.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        setGeometry(screen->availableGeometry().marginsRemoved(frame));
        if (frame.isNull())
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    setWindowTitle(Dataset::displayText(readSetting(*DMDB, FM_TITLE)));
}

void TFRMMain::BitBtn1Click()
{
    showCategory(0);
}

void TFRMMain::BitBtn2Click()
{
    showCategory(1);
}

void TFRMMain::BitBtn3Click()
{
    showCategory(2);
}

// Lectures (0), lab works (1) or miscellaneous (2): its page of the list,
// and the navigator on it.
void TFRMMain::showCategory(int category)
{
    ui->PageControl1->setCurrentIndex(category);
    ui->DBNavigator1->setDataSource(DMDB->categorySource(categoryCode(category)));
    m_reading->remember();
}

int TFRMMain::category() const
{
    return ui->PageControl1->currentIndex();
}

DBGrid *TFRMMain::currentGrid() const
{
    return ui->PageControl1->currentWidget()->findChild<DBGrid *>();
}

void TFRMMain::BitBtn4Click()
{
    emit administrationRequested();
}

void TFRMMain::BitBtn5Click()
{
    Dataset *dataset = DMDB->categoryDataset(categoryCode(category()));
    const bool current = dataset && dataset->isActive() && !dataset->isEmpty();
    m_tests->takeTest(current ? dataset->fieldByName(filenameField).asString() : QString(),
                      current ? Dataset::displayText(dataset->fieldByName(titleField).asString()) : QString());
}

void TFRMMain::BitBtn6Click()
{
    close();
}

void TFRMMain::BitBtn7Click()
{
    emit settingsRequested();
}

void TFRMMain::showServerNotice(const QString &text)
{
    ui->ServerNotice1->setText(text);
    ui->ServerNotice1->setVisible(!text.isEmpty());
}

void TFRMMain::setAdministratorMode(bool on)
{
    ui->N13->setEnabled(on);
    ui->N14->setEnabled(on && DMDB && !DMDB->ADOConnection1->isServer());
    ui->N15->setEnabled(on && DMDB && !DMDB->ADOConnection1->isServer() && !DMDB->ADOConnection1->isReadOnly());
    ui->N16->setEnabled(on);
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

void TFRMMain::SearchEdit1Change()
{
    m_search->textChanged();
}

void TFRMMain::SearchList1Open()
{
    m_search->openCurrent();
}

// The page's outline beside the page.
void TFRMMain::N23Click()
{
    const bool shown = ui->N23->isChecked();
    ui->Outline1->setVisible(shown);
    if (!shown)
        return;
    // At least a list's width, taken from the page.
    constexpr int outlineWidth = 240;
    QList<int> sizes = ui->Splitter1->sizes();
    if (sizes.size() == 3 && sizes.at(2) < outlineWidth) {
        sizes[1] -= outlineWidth - sizes.at(2);
        sizes[2] = outlineWidth;
        ui->Splitter1->setSizes(sizes);
    }
    ui->Outline1->list()->setFocus(Qt::ShortcutFocusReason);
}

void TFRMMain::N24Click()
{
    openNeighbour(-1);
}

void TFRMMain::N25Click()
{
    openNeighbour(1);
}

void TFRMMain::openNeighbour(int step)
{
    Dataset *dataset = DMDB->categoryDataset(categoryCode(category()));
    if (!dataset || !dataset->isActive() || dataset->isEmpty() || dataset->isEditing())
        return;
    const int row = dataset->recNo() + step;
    if (row < 0 || row >= dataset->recordCount())
        return;
    dataset->setRecNo(row);
    openPage(dataset);
}

// Scrolled to the end of the current entry's page: the entries before and
// after it in its list, a click away.
void TFRMMain::showPageEnd()
{
    Dataset *dataset = DMDB ? DMDB->categoryDataset(categoryCode(category())) : nullptr;
    const QString shown = ui->WebBrowser1->shownPage();
    if (!dataset || !dataset->isActive() || dataset->isEmpty() || shown.isEmpty() ||
        findPage(dataset->fieldByName(filenameField).asString()).path != shown) {
        ui->PageEnd1->hide();
        return;
    }
    const int row = dataset->recNo();
    const int title = dataset->fieldIndex(titleField);
    const auto neighbour = [&](int at) { return at >= 0 && at < dataset->recordCount() ? Dataset::displayText(dataset->value(at, title).toString()) : QString(); };
    const QString prior = neighbour(row - 1);
    const QString next = neighbour(row + 1);
    ui->ButtonPrior1->setText(QStringLiteral("← %1").arg(prior));
    ui->ButtonPrior1->setAccessibleName(QStringLiteral("Предыдущая запись: %1").arg(prior));
    ui->ButtonPrior1->setVisible(!prior.isEmpty());
    ui->ButtonNext1->setText(QStringLiteral("%1 →").arg(next));
    ui->ButtonNext1->setAccessibleName(QStringLiteral("Следующая запись: %1").arg(next));
    ui->ButtonNext1->setVisible(!next.isEmpty());
    ui->WebBrowser1->readingPlace([this, alive = QPointer<TFRMMain>(this), shown, any = !prior.isEmpty() || !next.isEmpty()](int, bool atEnd) {
        if (alive && ui->WebBrowser1->shownPage() == shown)
            ui->PageEnd1->setVisible(atEnd && any);
    });
}

void TFRMMain::showBookmarked(const QString &text)
{
    QToolButton *button = ui->PageBar1->bookmarkButton();
    const QWidget *at = button->isVisible() ? static_cast<QWidget *>(button) : ui->WebBrowser1;
    QToolTip::showText(at->mapToGlobal(QPoint(0, at->height())), text, ui->WebBrowser1);
}

// A test's page is taken, not read.
void TFRMMain::openPage(Dataset *dataset)
{
    const QString filename = dataset->fieldByName(filenameField).asString();
    if (isTestPage(filename))
        m_tests->start(filename, Dataset::displayText(dataset->fieldByName(titleField).asString()));
    else
        ui->WebBrowser1->navigate(pagePath(filename));
}

// Tab and Shift+Tab go round the toolbar, the search field, the tabs, the
// list (or what a search found), the page, the page bar's field and buttons
// (left to right), the buttons at the page's end and the page's outline
// when shown, and the navigator, in that order; inside the page, Tab
// first goes through its links.
bool TFRMMain::focusNextPrevChild(bool next)
{
    QList<QWidget *> ring{ui->BitBtn1,   ui->BitBtn2,     ui->BitBtn3,
                          ui->BitBtn5,   ui->BitBtn4,     ui->BitBtn7,
                          ui->BitBtn6,   ui->Panel1->foldButton(), ui->SearchEdit1, ui->PageControl1->tabBar(),
                          currentGrid(), ui->SearchList1, ui->WebBrowser1};
    QList<QWidget *> bar = ui->PageBar1->findChildren<QWidget *>();
    bar.removeIf([](QWidget *widget) { return !(widget->focusPolicy() & Qt::TabFocus); });
    std::stable_sort(bar.begin(), bar.end(), [this](QWidget *a, QWidget *b) {
        return a->mapTo(ui->PageBar1, QPoint()).x() < b->mapTo(ui->PageBar1, QPoint()).x();
    });
    ring << bar;
    // The entries before and after, at the page's end, and the page's outline.
    ring << ui->ButtonPrior1 << ui->ButtonNext1 << ui->Outline1->list();
    for (const DBNavigator::Button button : {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last})
        ring << ui->DBNavigator1->button(button);
    ring.removeIf([](QWidget *widget) { return !widget->isVisible() || !widget->isEnabled(); });
    QWidget *focus = focusWidget();
    const auto at =
        std::find_if(ring.cbegin(), ring.cend(), [focus](QWidget *widget) { return widget == focus || widget->isAncestorOf(focus); });
    if (at == ring.cend() || ring.isEmpty())
        return QMainWindow::focusNextPrevChild(next);
    const qsizetype index = (at - ring.cbegin() + (next ? 1 : ring.size() - 1)) % ring.size();
    ring.at(index)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Enter on an entry: the page it opened gets the focus once it is in, so a
// screen reader reads it. Not if the reader has gone elsewhere meanwhile,
// and not for a test, which Tab enters at its first answer.
void TFRMMain::focusPageWhenLoaded()
{
    BrowserPane *pane = ui->WebBrowser1;
    if (!pane->lastProgramPage().isEmpty())
        return;
    if (!pane->view()) { // no engine: nothing loads
        pane->setFocus(Qt::OtherFocusReason);
        return;
    }
    QPointer<QWidget> from = focusWidget();
    connect(
        pane, &BrowserPane::loadFinished, this,
        [this, pane, from] {
            if (focusWidget() == from)
                pane->setFocus(Qt::OtherFocusReason);
        },
        Qt::SingleShotConnection);
}

// F6: from the list to the page and back.
void TFRMMain::switchFocus()
{
    if (ui->Panel2->isAncestorOf(focusWidget()))
        (ui->SearchList1->isVisible() ? static_cast<QWidget *>(ui->SearchList1) : currentGrid())->setFocus(Qt::ShortcutFocusReason);
    else
        ui->WebBrowser1->setFocus(Qt::ShortcutFocusReason);
}

// A page reached by a link: its entry becomes current in the list, first
// looked for in the category shown, then in the others.
void TFRMMain::markEntry(const QString &page)
{
    Dataset *shown = DMDB->categoryDataset(categoryCode(category()));
    if (shown && shown->isActive() && !shown->isEmpty() && findPage(shown->fieldByName(filenameField).asString()).path == page) {
        m_reading->remember();
        return;
    }
    const int count = int(allCategories().size());
    for (int offset = 0; offset < count; ++offset) {
        const int other = (category() + offset) % count;
        Dataset *dataset = DMDB->categoryDataset(categoryCode(other));
        if (dataset && dataset->isActive() && !dataset->isEditing() && dataset->locate(filenameField, page)) {
            if (other != category())
                showCategory(other);
            break;
        }
    }
    m_reading->remember();
}

// The page the last run stopped at; with none, the course's start page,
// shown as the engine's warm-up ends.
void TFRMMain::openFirstPage()
{
    if (m_reading->openLastPage())
        return;
    // Not over a page asked for since.
    if (ui->WebBrowser1->lastPath().isEmpty() && ui->WebBrowser1->lastProgramPage().isEmpty())
        guarded([this] {
            m_startPage = StartPage::html(ui->WebBrowser1->palette());
            ui->WebBrowser1->warmUp(m_startPage);
        });
    else
        ui->WebBrowser1->warmUp();
}

// The list beside the page (F9). Hidden, the page has the window's width.
void TFRMMain::showList(bool shown)
{
    if (!shown && ui->Panel4->isAncestorOf(focusWidget()))
        ui->WebBrowser1->setFocus(Qt::OtherFocusReason);
    ui->Panel4->setVisible(shown);
    ui->PageBar1->setListShown(shown);
    m_reading->remember();
}

// F11: the page alone, full screen, with only its bar above it; F11 again
// or Escape brings back what was shown.
void TFRMMain::showPageOnly(bool pageOnly)
{
    if (pageOnly == m_pageOnly)
        return;
    if (pageOnly) {
        m_listBeforePageOnly = !ui->Panel4->isHidden();
        m_stateBeforePageOnly = windowState();
    }
    m_pageOnly = pageOnly;
    for (QWidget *part : {static_cast<QWidget *>(ui->Panel1), static_cast<QWidget *>(ui->MainMenu1), static_cast<QWidget *>(ui->Panel3)})
        part->setVisible(!pageOnly);
    showList(!pageOnly && m_listBeforePageOnly);
    m_leavePageOnly->setEnabled(pageOnly && !qobject_cast<QLineEdit *>(focusWidget()));
    setWindowState(pageOnly ? windowState() | Qt::WindowFullScreen : m_stateBeforePageOnly);
}

// A link of the start page: a lecture opens as a click on its entry would;
// the search puts the focus in the search field.
void TFRMMain::startPageRequest(const QUrl &url)
{
    const StartPage::Request request = StartPage::request(url);
    if (request.what == StartPage::Request::Search) {
        showList(true);
        ui->SearchEdit1->setFocus(Qt::OtherFocusReason);
    } else if (request.what == StartPage::Request::Lecture) {
        showCategory(0);
        if (DMDB->ADOQLek->isActive() && !DMDB->ADOQLek->isEditing() && DMDB->ADOQLek->locate(idField, request.id))
            DBGrid1CellClick();
    }
}

void TFRMMain::closeEvent(QCloseEvent *event)
{
    m_reading->keep();
    event->accept();
    QCoreApplication::quit();
}

// The start page holds the look's colours: a look chosen while it is shown
// draws it again in the new one.
void TFRMMain::followLook()
{
    BrowserPane *pane = ui->WebBrowser1;
    if (m_startPage.isEmpty() || pane->lastProgramPage() != m_startPage)
        return;
    m_startPage = StartPage::html(pane->palette());
    pane->showStartPage(m_startPage);
}

bool TFRMMain::event(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        QTimer::singleShot(0, this, [this] { guarded([this] { followLook(); }); });
    // Once the window has been drawn, the browser pane gets its engine ready
    // in idle time, so that the first page opens quickly, or shows the page
    // the last run stopped at.
    if (event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        QTimer::singleShot(0, this, &TFRMMain::openFirstPage);
        QTimer::singleShot(0, this, [this] { guarded([this] { m_search->startIndexing(); }); });
    }
    return QMainWindow::event(event);
}

// The reader's windows as a student uses them: the main window's category
// buttons and menu, the grids that open pages in the browser pane, the
// navigator, the doors to the administration side, and the about window.

#include "admin/IE.h"
#include "admin/admin.h"
#include "admin/autoraize.h"
#include "admin/flags.h"
#include "admin/modifi.h"
#include "admin/setup.h"
#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "controls/dbnavigator.h"
#include "controls/flowpanel.h"
#include "controls/pagebar.h"
#include "controls/form.h"
#include "controls/stylemanager.h"
#include "data/dataset.h"
#include "data/datasource.h"
#include "data/dm.h"
#include "data/searchindex.h"
#include "reader/main.h"
#include "reader/oprog.h"
#include "reader/searchlist.h"
#include "reader/searchmodel.h"

#include "support/drive.h"
#include "support/fixture.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QUrl>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <memory>

namespace {

// Finds a child at any depth below the window by type and object name. A widget with the right
// name but another class counts as missing. A miss ends the whole run through qFatal() instead of
// returning null, so callers use the result without checking it, and a renamed widget shows up at
// once with its name and its window's name.
template <typename T> T *part(QObject *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no %s in %s", name, qPrintable(window->objectName()));
    return found;
}

// The folder the program looks for pages in: beside the executable.
QString htmlFolder()
{
    // The trailing slash matters: tests append a stored file name directly, so "labs/lab2.html"
    // gives ".../html/labs/lab2.html", and an empty name gives the folder itself.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/html/");
}

// Which of first, prior, next, last are enabled, as "1100".
QString enabledButtons(DBNavigator *navigator)
{
    QString result;
    // The order of this list fixes the place of the digits. On the first of several rows the
    // result is "0011": first and prior are off, next and last are on.
    for (auto which : {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last})
        result += navigator->button(which)->isEnabled() ? u'1' : u'0';
    return result;
}

// Clicks the middle of the row's first column. The click goes to the viewport because the cells
// are drawn there and visualRect() answers in viewport coordinates; sent to the grid itself, the
// position would be off by the headers.
void clickCell(DBGrid *grid, int row)
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared, and a slot ending in
// _data supplies the rows for the slot of the same name. The state lives in three owned objects:
// init() makes the course folder and the dialog recorder, a test may then change the stored data,
// and start() builds the program on top of it. cleanup() takes them down in reverse.
class TestReader : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test knows these three names. The first runs once before the tests; the other two run
    // around each test function and, where there is data, around each row of it, so no row sees
    // what another left in the course folder.
    void initTestCase();
    void init();
    void cleanup();

    void opensOnLecturesWithNavigatorUnbound();
    void categoryButtonOrMenuSwitchesPageAndNavigator_data();
    void categoryButtonOrMenuSwitchesPageAndNavigator();
    void tabClickKeepsNavigatorBinding();
    void cellClickOpensPageBesideProgram_data();
    void cellClickOpensPageBesideProgram();
    void onlyCellClicksOpenPages();
    void navigatorFollowsCurrentRow_data();
    void navigatorFollowsCurrentRow();
    void administrationNeedsLogin_data();
    void administrationNeedsLogin();
    void captionAndWindowFromSettings();
    void aboutWindowShowsStoredTexts();
    void aboutWindowShowsTagsAsText();
    void localPagesStayOffTheNetwork_data();
    void localPagesStayOffTheNetwork();
    void enterOrSpaceOnRowOpensItsPage();
    void longTitleCutWithEllipsisShownWholeInTip();
    void toolbarCaptionsStayWhole();
    void captionsAndButtonTextsStayWhole_data();
    void captionsAndButtonTextsStayWhole();
    void narrowWindowKeepsEveryActionInOneRow_data();
    void narrowWindowKeepsEveryActionInOneRow();
    void listHidesAndShowsAndIsRemembered();
    void f11ShowsThePageAloneAndBack();
    void startPageListsTheCourseAsText();
    void windowsAndControlsHaveNamesForScreenReaders();
    void otherWindowsControlsAreNamed_data();
    void otherWindowsControlsAreNamed();
    void tabReachesThePageBarAfterThePage();
    void searchFieldListsPagesAndOpensOne();
    void searchAnswersAnyText_data();
    void searchAnswersAnyText();
    void searchFollowsEntriesStoredAndDeleted();
    void readingMemoryNeverFollowsASymbolicLink();

private:
    // Kept out of the slots so that Qt Test does not take it for a test. Tests call it themselves,
    // after the changes the program has to find when it opens.
    void start();

    // The course folder with its database; exec() on it runs SQL against the stored course. It
    // outlives the program, which lets a test close the textbook and start it again on the same
    // data.
    std::unique_ptr<CourseDir> m_dir;
    // Collects the dialogs the program brings up. Many tests end by checking that its list is
    // empty.
    std::unique_ptr<DialogRecorder> m_dialogs;
    // The running program. It stays null until start(), and resetting it in the middle of a test
    // stands for closing the program.
    std::unique_ptr<Textbook> m_textbook;
};

namespace {

// The titles the search list shows, best first.
QStringList foundTitles()
{
    // Read from the list's model in row order, so the result does not depend on whether the list
    // is visible. With no hits it is empty, which is what the tests wait on.
    QStringList titles;
    auto *list = part<SearchList>(FRMMain, "SearchList1");
    for (int row = 0; row < list->model()->rowCount(); ++row)
        titles << list->model()->index(row, 0).data().toString();
    return titles;
}

// The index is read after the first paint; waits until that is done and it
// finds `word`.
bool indexKnows(const QString &word)
{
    // Both conditions are needed: a hit alone could come while the index is still refreshing, with
    // more changes to follow. qWaitFor() keeps handling events between tries, so the program goes
    // on working meanwhile. After 20 seconds it gives up and returns false, so callers wrap it in
    // QVERIFY.
    return QTest::qWaitFor([&] { return !DMDB->search()->search(word).hits.isEmpty() && !DMDB->search()->isRefreshing(); }, 20000);
}

} // namespace

// Done once, since both steps concern the whole process and not one test's folder. The engine has
// to be off before start() builds the first browser pane.
void TestReader::initTestCase()
{
    // Window tests run offscreen, where the web engine cannot; the pane only
    // records where it was sent.
    BrowserPane::setEngineEnabled(false);
    // The course search reads the sample's pages where the program looks.
    putSamplePagesBesideProgram();
}

// The textbook is deliberately not made here: tests first write their own titles, settings or file
// names into the folder, then call start().
void TestReader::init()
{
    m_dir = std::make_unique<CourseDir>();
    m_dialogs = std::make_unique<DialogRecorder>();
}

void TestReader::start()
{
    // Builds the program's windows and data module. The tests touch FRMMain and DMDB after this
    // point, not before.
    m_textbook = std::make_unique<Textbook>();
    m_dialogs->clear(); // the stored look is applied at start-up
    FRMMain->show();
    // Clicks and geometry checks need a window that has been laid out and exposed, so the wait
    // comes before the test goes on.
    QVERIFY(QTest::qWaitForWindowExposed(FRMMain));
}

void TestReader::cleanup()
{
    // The program goes first because it works on the folder, which goes last. A test that did not
    // call start() is fine here too: resetting an empty pointer does nothing.
    m_textbook.reset();
    m_dialogs.reset();
    m_dir.reset();
}

// Fixes the state right after start-up: the lectures are shown, yet the navigator has no source
// until a category button or menu item gives it one. The three grids, on the other hand, are bound
// from the beginning.
void TestReader::opensOnLecturesWithNavigatorUnbound()
{
    start();
    QCOMPARE(part<QTabWidget>(FRMMain, "PageControl1")->currentWidget()->objectName(), QStringLiteral("TabSheet1"));
    auto *navigator = part<DBNavigator>(FRMMain, "DBNavigator1");
    QCOMPARE(navigator->dataSource(), nullptr);
    QCOMPARE(enabledButtons(navigator), QStringLiteral("0000"));
    QCOMPARE(part<DBGrid>(FRMMain, "DBGrid1")->dataSource(), DMDB->DSLek);
    QCOMPARE(part<DBGrid>(FRMMain, "DBGrid2")->dataSource(), DMDB->DSLab);
    QCOMPARE(part<DBGrid>(FRMMain, "DBGrid3")->dataSource(), DMDB->DSNext);
    QCOMPARE(part<DBGrid>(FRMMain, "DBGrid2")->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("Тема лабораторной работы"));
    QVERIFY(part<BrowserPane>(FRMMain, "WebBrowser1")->lastPath().isEmpty());
    // With the engine switched off in initTestCase() the pane makes no web view; lastPath() still
    // tells where it was sent.
    QVERIFY(!part<BrowserPane>(FRMMain, "WebBrowser1")->view());

    // The menu bar in its order, with the submenus.
    QStringList menu;
    // The whole list of captions is compared, so an added, removed or moved menu fails here and
    // the expected list must change with it.
    for (QAction *action : part<QMenuBar>(FRMMain, "MainMenu1")->actions())
        menu << action->text();
    QCOMPARE(menu,
             (QStringList{QStringLiteral("Лекции"), QStringLiteral("Лабораторные работы"), QStringLiteral("Разное"), QStringLiteral("Тест"),
                          QStringLiteral("Заметки"), QStringLiteral("Сервис"), QStringLiteral("Справка"), QStringLiteral("Выход")}));
    QStringList notes;
    // A separator is written as a dash. For other items the space is added even without a
    // shortcut, which is why an item such as "Выделить " is expected with a trailing space.
    for (QAction *action : part<QMenu>(FRMMain, "N17")->actions())
        notes << (action->isSeparator() ? QStringLiteral("—") : action->text() + u' ' + action->shortcut().toString());
    QCOMPARE(notes, (QStringList{QStringLiteral("Добавить закладку Ctrl+D"), QStringLiteral("Закладки… Ctrl+Shift+D"), QStringLiteral("—"),
                                 QStringLiteral("Выделить "), QStringLiteral("Заметка… Ctrl+M"), QStringLiteral("Мои заметки… Ctrl+Shift+M"),
                                 QStringLiteral("—"), QStringLiteral("Содержание страницы Ctrl+Shift+O"),
                                 QStringLiteral("Предыдущая запись Alt+PgUp"), QStringLiteral("Следующая запись Alt+PgDown"),
                                 QStringLiteral("—"), QStringLiteral("Прогресс… ")}));
    QStringList service;
    for (QAction *action : part<QMenu>(FRMMain, "N5")->actions())
        service << action->text();
    QCOMPARE(
        service,
        (QStringList{QStringLiteral("Администрирование"), QStringLiteral("Настройки"), QStringLiteral("Выйти из режима администратора"),
                     QStringLiteral("Опубликовать учебник на сервере…"), QStringLiteral("Импортировать курс…"),
                     QStringLiteral("Экспортировать курс…")}));
    // Nobody is logged in yet.
    QVERIFY(!part<QMenu>(FRMMain, "N5")->actions().at(2)->isEnabled());
    // Positions count from 0 in the list just compared: 3 is the publishing item and 4 the import
    // item. The export item at 5 is not checked here.
    QVERIFY(!part<QMenu>(FRMMain, "N5")->actions().at(3)->isEnabled());
    QVERIFY(!part<QMenu>(FRMMain, "N5")->actions().at(4)->isEnabled());
    QCOMPARE(part<QMenu>(FRMMain, "N8")->actions().value(0)->text(), QStringLiteral("О программе"));

    // Seven picture buttons, left to right, at full size in a window with
    // room for them in one row.
    FRMMain->setWindowState(Qt::WindowNoState);
    // The window state is cleared before this call because a size asked of a maximized window does
    // not take hold.
    FRMMain->resize(1100, 700);
    // The toolbar's height follows the resize through later events, so the check is repeated until
    // it holds. 89 is the height of one row of full-size buttons; toolbarCaptionsStayWhole() uses
    // the same number to tell the full-size row from the smaller one.
    QTRY_COMPARE(part<QWidget>(FRMMain, "Panel1")->height(), 89);
    QStringList captions;
    // The numbers in the names do not follow the order of the captions: 5 comes before 4, and 7
    // before 6. The expected captions below are in this same order.
    for (const char *name : {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn5", "BitBtn4", "BitBtn7", "BitBtn6"}) {
        auto *button = part<QPushButton>(FRMMain, name);
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->iconSize(), QSize(64, 64));
        QVERIFY(!button->icon().pixmap(64, 64).isNull());
        captions << button->text();
    }
    QCOMPARE(captions,
             (QStringList{QStringLiteral("Лекции"), QStringLiteral("Лабораторные"), QStringLiteral("Разное"), QStringLiteral("Тест"),
                          QStringLiteral("Администрирование"), QStringLiteral("Настройки"), QStringLiteral("Выход")}));
}

// The category number is the same one that the type column of the files table holds, and it
// matches the digit in the page's name. Lectures have no row of their own, as each row ends by
// going back to them.
void TestReader::categoryButtonOrMenuSwitchesPageAndNavigator_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("category");
    QTest::newRow("button Лабораторные") << QStringLiteral("BitBtn2") << QStringLiteral("TabSheet2") << 2;
    QTest::newRow("button Разное") << QStringLiteral("BitBtn3") << QStringLiteral("TabSheet3") << 3;
    QTest::newRow("menu Лабораторные работы") << QStringLiteral("N2") << QStringLiteral("TabSheet2") << 2;
    QTest::newRow("menu Разное") << QStringLiteral("N3") << QStringLiteral("TabSheet3") << 3;
}

void TestReader::categoryButtonOrMenuSwitchesPageAndNavigator()
{
    QFETCH(QString, trigger);
    QFETCH(QString, page);
    QFETCH(int, category);
    start();
    auto *pages = part<QTabWidget>(FRMMain, "PageControl1");
    auto *navigator = part<DBNavigator>(FRMMain, "DBNavigator1");
    // Takes the name of a button or of a menu action. Buttons are looked for first with
    // findChild(), which returns null quietly; part() would end the run before the action could be
    // tried.
    auto press = [&](const QString &name) {
        if (auto *button = FRMMain->findChild<QPushButton *>(name))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            part<QAction>(FRMMain, qPrintable(name))->trigger();
    };

    press(trigger);
    QCOMPARE(pages->currentWidget()->objectName(), page);
    QCOMPARE(navigator->dataSource(), DMDB->categorySource(category));
    // The navigator now moves that category's rows.
    QTest::mouseClick(navigator->button(DBNavigator::Next), Qt::LeftButton);
    // Record numbers start at 0, so one step forward from the first row gives 1. The lectures
    // staying at 0 shows that the navigator let go of their rows.
    QCOMPARE(DMDB->categoryDataset(category)->recNo(), 1);
    QCOMPARE(DMDB->ADOQLek->recNo(), 0);

    // Back to the lectures by the matching button or menu item.
    press(trigger.startsWith(u'N') ? QStringLiteral("N1") : QStringLiteral("BitBtn1"));
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheet1"));
    QCOMPARE(navigator->dataSource(), DMDB->DSLek);
    // Switching pages opened nothing.
    QVERIFY(part<BrowserPane>(FRMMain, "WebBrowser1")->lastPath().isEmpty());
}

// Clicking a tab changes the page shown and nothing else: the navigator keeps the source last
// given by a button or menu item. The page and the navigator may therefore belong to different
// categories, and this test holds that behaviour in place.
void TestReader::tabClickKeepsNavigatorBinding()
{
    start();
    auto *pages = part<QTabWidget>(FRMMain, "PageControl1");
    auto *navigator = part<DBNavigator>(FRMMain, "DBNavigator1");
    QTabBar *tabs = pages->tabBar();
    // tabRect() answers in the tab bar's own coordinates, so the click goes to the bar and not to
    // the tab widget around it.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheet2"));
    QCOMPARE(navigator->dataSource(), nullptr);

    // The button binds the navigator to the third category. The tab click that follows returns to
    // the lectures, but the source stays DSNext.
    QTest::mouseClick(part<QPushButton>(FRMMain, "BitBtn3"), Qt::LeftButton);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheet1"));
    QCOMPARE(navigator->dataSource(), DMDB->DSNext);
}

// The filename column is the expected path below the html folder. For the rows on lectures 4 and 5
// it is also written into the database first, so these rows do not depend on what the sample
// course holds there.
void TestReader::cellClickOpensPageBesideProgram_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("filename");
    QTest::newRow("second lecture") << QStringLiteral("BitBtn1") << QStringLiteral("DBGrid1") << 1
                                    << QStringLiteral("lectures/lecture2.html");
    QTest::newRow("last lab") << QStringLiteral("BitBtn2") << QStringLiteral("DBGrid2") << 2 << QStringLiteral("labs/lab3.html");
    QTest::newRow("first misc") << QStringLiteral("BitBtn3") << QStringLiteral("DBGrid3") << 0 << QStringLiteral("misc/exam.html");
    // Stored exactly as written, odd characters and all.
    QTest::newRow("name kept unchanged") << QStringLiteral("BitBtn1") << QStringLiteral("DBGrid1") << 4
                                         << QStringLiteral(" Лекции/пятая лекция#1.html");
    QTest::newRow("empty file name") << QStringLiteral("BitBtn1") << QStringLiteral("DBGrid1") << 3 << QString();
    QTest::newRow("empty category: the blank row") << QStringLiteral("BitBtn3") << QStringLiteral("DBGrid3") << 0 << QString();
}

void TestReader::cellClickOpensPageBesideProgram()
{
    QFETCH(QString, button);
    QFETCH(QString, grid);
    QFETCH(int, row);
    QFETCH(QString, filename);
    // Chosen by the row's tag, so renaming that row in the data function would skip the deletion.
    // Otherwise rows 3 and 4 of the lectures get their file name stored here. Row 4 becomes the
    // pattern "Лекция 5.%": arg() fills in row + 1, and the last percent sign stays as the SQL
    // wildcard.
    if (QByteArray(QTest::currentDataTag()) == "empty category: the blank row")
        m_dir->exec(QStringLiteral("DELETE FROM files WHERE type = 3"));
    else if (row >= 3 && grid == QLatin1String("DBGrid1"))
        m_dir->exec(QStringLiteral("UPDATE files SET filename = ? WHERE title LIKE ?"),
                    {filename, QStringLiteral("Лекция %1.%").arg(row + 1)});
    start();
    auto *table = part<DBGrid>(FRMMain, qPrintable(grid));
    QTest::mouseClick(part<QPushButton>(FRMMain, qPrintable(button)), Qt::LeftButton);
    clickCell(table, row);
    // An empty dataset has no current record and reports -1, although the grid row clicked was 0.
    QCOMPARE(table->dataset()->recNo(), table->dataset()->isEmpty() ? -1 : row);
    // The path is compared as plain text, so the leading space, the Cyrillic letters and the "#"
    // must arrive without being escaped or cut. For an empty name the expected text is the bare
    // folder: the pane records what it was asked for even when it refuses.
    QCOMPARE(part<BrowserPane>(FRMMain, "WebBrowser1")->lastPath(), htmlFolder() + filename);
    // An empty name would show the html folder itself (its hidden drafts,
    // and the disk above it): the pane says there is no page instead.
    if (filename.isEmpty())
        QCOMPARE(part<BrowserPane>(FRMMain, "WebBrowser1")->lastRefusal(), QStringLiteral("Для этой темы не указана страница"));
    QVERIFY(m_dialogs->shown().isEmpty());
}

// First tries the other ways of touching a grid, which must leave the pane empty, then counts what
// real clicks open. It guards against tying the opening of pages to a change of the current row,
// which would open a page at every step of the navigator.
void TestReader::onlyCellClicksOpenPages()
{
    start();
    auto *grid = part<DBGrid>(FRMMain, "DBGrid1");
    auto *pane = part<BrowserPane>(FRMMain, "WebBrowser1");
    QTest::mouseClick(part<QPushButton>(FRMMain, "BitBtn1"), Qt::LeftButton);
    // A point inside the column header, which has a viewport of its own, separate from the cells'.
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    // Four pixels inside the header of the third row, found from where that section starts.
    QTest::mouseClick(grid->verticalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(4, grid->verticalHeader()->sectionViewportPosition(2) + 4));
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::mouseClick(part<DBNavigator>(FRMMain, "DBNavigator1")->button(DBNavigator::Last), Qt::LeftButton);
    // The last of five lectures is current, so the steps above did move through the rows, and the
    // empty path below means something.
    QCOMPARE(DMDB->ADOQLek->recNo(), 4);
    QVERIFY(pane->lastPath().isEmpty());

    // A click then opens the row clicked; a double click opens it twice.
    QSignalSpy opened(pane, &BrowserPane::navigated);
    clickCell(grid, 0);
    QCOMPARE(pane->lastPath(), htmlFolder() + QStringLiteral("lectures/lecture1.html"));
    QCOMPARE(FRMMain->focusWidget(), grid); // a click leaves the focus where it is
    // A double click as the system delivers it: press, release, double-click press, release.
    const QPoint third = grid->visualRect(grid->model()->index(2, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, third);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, third);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, third);
    QCOMPARE(pane->lastPath(), htmlFolder() + QStringLiteral("lectures/lecture3.html"));
    // One page for the click on the first row and two for the double click on the third: 1 + 2 =
    // 3.
    QCOMPARE(opened.count(), 3);
}

// The digits are in the order used by enabledButtons(): first, prior, next, last. In the middle of
// the list the result is "1111", at its end "1100", and with no rows "0000".
void TestReader::navigatorFollowsCurrentRow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("enabled");
    QTest::newRow("first row") << QStringLiteral("BitBtn1") << QStringLiteral("none") << QStringLiteral("0011");
    QTest::newRow("middle row") << QStringLiteral("BitBtn1") << QStringLiteral("Next") << QStringLiteral("1111");
    QTest::newRow("last row") << QStringLiteral("BitBtn1") << QStringLiteral("Last") << QStringLiteral("1100");
    QTest::newRow("back to first") << QStringLiteral("BitBtn2") << QStringLiteral("First") << QStringLiteral("0011");
    QTest::newRow("moved by a grid click") << QStringLiteral("BitBtn2") << QStringLiteral("click") << QStringLiteral("1100");
    QTest::newRow("empty category") << QStringLiteral("BitBtn3") << QStringLiteral("none") << QStringLiteral("0000");
}

void TestReader::navigatorFollowsCurrentRow()
{
    QFETCH(QString, button);
    QFETCH(QString, move);
    QFETCH(QString, enabled);
    // The rows are deleted before start(), so the program opens with the category already empty.
    if (button == QLatin1String("BitBtn3"))
        m_dir->exec(QStringLiteral("DELETE FROM files WHERE type = 3"));
    start();
    auto *navigator = part<DBNavigator>(FRMMain, "DBNavigator1");
    QTest::mouseClick(part<QPushButton>(FRMMain, qPrintable(button)), Qt::LeftButton);
    // Goes to the end first. The dataset already stands on its first row, so pressing First alone
    // would prove nothing.
    if (move == QLatin1String("First")) {
        QTest::mouseClick(navigator->button(DBNavigator::Last), Qt::LeftButton);
        QTest::mouseClick(navigator->button(DBNavigator::First), Qt::LeftButton);
    } else if (move == QLatin1String("Next")) {
        QTest::mouseClick(navigator->button(DBNavigator::Next), Qt::LeftButton);
    } else if (move == QLatin1String("Last")) {
        QTest::mouseClick(navigator->button(DBNavigator::Last), Qt::LeftButton);
    } else if (move == QLatin1String("click")) {
        // Row 2 is the last of the three labs, hence the expected "1100".
        clickCell(part<DBGrid>(FRMMain, "DBGrid2"), 2);
    }
    QCOMPARE(enabledButtons(navigator), enabled);
    // The grid stands on the row the navigator moved to.
    Dataset *dataset = navigator->dataSource()->dataset();
    auto *grid = part<DBGrid>(FRMMain,
                              button == QLatin1String("BitBtn1")       ? "DBGrid1"
                                  : button == QLatin1String("BitBtn2") ? "DBGrid2"
                                                                       : "DBGrid3");
    // For an empty category the dataset reports -1 while the grid stands on its blank row 0, so
    // the expected row is raised to 0. For a middle row both are 1 and qMax() changes nothing.
    QCOMPARE(grid->currentIndex().row(), qMax(0, dataset->recNo()));
}

// The own column names the window the trigger leads to once somebody is logged in. Before that the
// same trigger leads to the login window.
void TestReader::administrationNeedsLogin_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("own");
    QTest::newRow("button Администрирование") << QStringLiteral("BitBtn4") << QStringLiteral("FRMAdmin");
    QTest::newRow("button Настройки") << QStringLiteral("BitBtn7") << QStringLiteral("FRMSetup");
    QTest::newRow("menu Администрирование") << QStringLiteral("N6") << QStringLiteral("FRMAdmin");
    QTest::newRow("menu Настройки") << QStringLiteral("N7") << QStringLiteral("FRMSetup");
}

void TestReader::administrationNeedsLogin()
{
    QFETCH(QString, trigger);
    QFETCH(QString, own);
    start();
    // The cast gives both branches of the condition one common type; the two windows are of
    // different classes.
    QWidget *window = own == QLatin1String("FRMAdmin") ? static_cast<QWidget *>(FRMAdmin) : FRMSetup;
    auto press = [&] {
        if (auto *button = FRMMain->findChild<QPushButton *>(trigger))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            part<QAction>(FRMMain, qPrintable(trigger))->trigger();
    };

    press();
    QVERIFY(FRMAutoraize->isVisible());
    QVERIFY(!window->isVisible());
    FRMAutoraize->close();
    // Pressed a second time after the login window was closed without logging in: closing it must
    // not count as a login.
    press();
    QVERIFY(FRMAutoraize->isVisible());
    QVERIFY(!window->isVisible());
    FRMAutoraize->close();

    // The flag means the reverse of what its name suggests: set to true, it lets the same press
    // open the window directly instead of asking for a login.
    logout = true; // what a successful login leaves behind
    press();
    QVERIFY(window->isVisible());
    QVERIFY(!FRMAutoraize->isVisible());
}

// The new title is stored before start(), as the program takes its caption from the settings when
// it opens.
void TestReader::captionAndWindowFromSettings()
{
    m_dir->exec(QStringLiteral("UPDATE setup SET value = ? WHERE title = 'FM_TITLE'"), {QStringLiteral("Учебник «Сети»")});
    start();
    QCOMPARE(FRMMain->windowTitle(), QStringLiteral("Учебник «Сети»"));
    QCOMPARE(FRMMain->frameGeometry(), QGuiApplication::primaryScreen()->availableGeometry());

    // Shown again, the window fills the work area again.
    FRMMain->hide();
    // A small geometry is set while the window is hidden, so the last check can pass only if
    // showing the window sizes it again.
    FRMMain->setGeometry(10, 10, 300, 200);
    FRMMain->show();
    QCOMPARE(FRMMain->frameGeometry(), QGuiApplication::primaryScreen()->availableGeometry());
}

// One setting is emptied beforehand and the others keep the sample's values, so the test covers
// both a filled and an empty text. An empty one must give an empty label, with no dialog.
void TestReader::aboutWindowShowsStoredTexts()
{
    m_dir->exec(QStringLiteral("UPDATE setup SET value = '' WHERE title = 'FM_NAME_PR'"));
    start();
    QVERIFY(!FRMOProg->isVisible());
    part<QAction>(FRMMain, "N9")->trigger();
    QVERIFY(FRMOProg->isVisible());
    QCOMPARE(FRMOProg->windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(part<QLabel>(FRMOProg, "Label1")->text(), QStringLiteral("Электронное учебное пособие"));
    QCOMPARE(part<QLabel>(FRMOProg, "Label3")->text(), QString());
    QCOMPARE(part<QLabel>(FRMOProg, "Label11")->text(), QStringLiteral("Иванова Мария Петровна"));
    QCOMPARE(part<QLabel>(FRMOProg, "Label7")->text(), QStringLiteral("2026"));
    // The two leading spaces belong to the stored caption and are expected as they are.
    QCOMPARE(part<QLabel>(FRMOProg, "Label6")->text(), QStringLiteral("  Автор:"));
    QVERIFY(m_dialogs->shown().isEmpty());
}

// A stored text with tags in it is shown as it is written, not as markup.
void TestReader::aboutWindowShowsTagsAsText()
{
    // The label's text() gives back the same string however the label draws it, so comparing
    // strings would prove nothing. The width it asks for does tell: read as markup, the tags would
    // vanish and the label would want less room than the plain text.
    const QString tagged = QStringLiteral("Теги <p> и <br>");
    m_dir->exec(QStringLiteral("UPDATE setup SET value = ? WHERE title IN ('FM_NAME_PROG', 'FM_NAME_PR', 'FM_AUHOR', 'FM_YEAR')"),
                {tagged});
    start();
    part<QAction>(FRMMain, "N9")->trigger();
    for (const char *name : {"Label1", "Label3", "Label11", "Label7"}) {
        auto *label = part<QLabel>(FRMOProg, name);
        // Drawn as markup, the tags would take no room.
        QVERIFY2(label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(tagged), name);
    }
}

// The rows start from the same course page and vary the target. The scheme alone does not decide:
// another host under textbook is refused, just as a local file is. Inline data is allowed because
// it carries its content within the address.
void TestReader::localPagesStayOffTheNetwork_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");
    const QString local = QStringLiteral("textbook://course/lectures/lecture1.html");
    QTest::newRow("course picture") << local << QStringLiteral("textbook://course/img/build.svg") << true;
    QTest::newRow("course link") << local << QStringLiteral("textbook://course/labs/lab1.html") << true;
    QTest::newRow("local file") << local << QStringLiteral("file:///etc/passwd") << false;
    // Same scheme as the course but another host name, so this row fails if the host is no longer
    // compared.
    QTest::newRow("other host of the scheme") << local << QStringLiteral("textbook://other/x.html") << false;
    QTest::newRow("unknown scheme") << local << QStringLiteral("smb://127.0.0.1/share") << false;
    QTest::newRow("inline data") << local << QStringLiteral("data:image/png;base64,AAAA") << true;
    QTest::newRow("http") << local << QStringLiteral("http://example.com/") << false;
    // QUrl turns the scheme into lower case when it parses, so upper case must give the same
    // answer as lower case.
    QTest::newRow("https, upper case") << local << QStringLiteral("HTTPS://example.com/x.js") << false;
    QTest::newRow("web socket") << local << QStringLiteral("wss://example.com/") << false;
    QTest::newRow("ftp") << local << QStringLiteral("ftp://example.com/") << false;
}

// mayLoad() is static and decides from the two addresses alone, so no window is needed and start()
// is not called.
void TestReader::localPagesStayOffTheNetwork()
{
    QFETCH(QString, page);
    QFETCH(QString, target);
    QFETCH(bool, allowed);
    QCOMPARE(BrowserPane::mayLoad(QUrl(page), QUrl(target)), allowed);
}

// The same opening as by a click, reached by keyboard. Return, Space and the keypad's Enter are
// separate keys to Qt, so each is pressed once.
void TestReader::enterOrSpaceOnRowOpensItsPage()
{
    start();
    auto *grid = part<DBGrid>(FRMMain, "DBGrid2");
    auto *pane = part<BrowserPane>(FRMMain, "WebBrowser1");
    QTest::mouseClick(part<QPushButton>(FRMMain, "BitBtn2"), Qt::LeftButton);
    // The button click above may have taken the focus; the keys are meant for the list.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QVERIFY(pane->lastPath().isEmpty()); // moving opens nothing
    QCOMPARE(FRMMain->focusWidget(), grid); // and leaves the focus in the list
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(pane->lastPath(), htmlFolder() + QStringLiteral("labs/lab2.html"));
    // The page opened by Enter has the focus, so a screen reader reads it.
    QCOMPARE(FRMMain->focusWidget(), pane);
    // Enter moved the focus to the page, so the list has to get it back before the next keys.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Space);
    QCOMPARE(pane->lastPath(), htmlFolder() + QStringLiteral("labs/lab3.html"));
    QTest::keyClick(grid, Qt::Key_Up);
    // Coming from the third row, Up leads back to the second, so the keypad's Enter must change
    // the path from lab3 to lab2 and cannot pass on the earlier result.
    QTest::keyClick(grid, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(pane->lastPath(), htmlFolder() + QStringLiteral("labs/lab2.html"));
    QVERIFY(m_dialogs->shown().isEmpty());
}

void TestReader::longTitleCutWithEllipsisShownWholeInTip()
{
    // 10 characters and then 8 times 28, so 234 in all: far more than the column can show.
    const QString longTitle = QStringLiteral("Лекция 1. ") + QStringLiteral("Очень длинное название темы ").repeated(8);
    m_dir->exec(QStringLiteral("UPDATE files SET title = ? WHERE filename = 'lectures/lecture1.html'"), {longTitle});
    start();
    auto *grid = part<DBGrid>(FRMMain, "DBGrid1");
    // The title column ends where the list does: the cell's text is cut
    // there, with "…".
    const QRect cell = grid->visualRect(grid->model()->index(0, 0));
    // The column must end within the visible list. If it ran on beyond it, the text would be cut
    // by the edge without an ellipsis and the tip would not be needed.
    QVERIFY(cell.right() <= grid->viewport()->width());
    QVERIFY(grid->textElideMode() == Qt::ElideRight);

    const auto tipAt = [grid](int row) {
        // A tip left from an earlier call would be read as this row's answer, so it is hidden
        // first. Hiding takes effect with a delay, hence the wait.
        QToolTip::hideText();
        (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000); // a tip still shown is caught below
        const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
        // The event is built and sent by hand, which avoids waiting for the mouse to rest over the
        // cell. It carries the position twice, in the viewport's coordinates and on the screen.
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipAt(0), longTitle);
    QCOMPARE(tipAt(1), QString()); // a title that fits has no tip

    // The list widened by its splitter shows more of the title.
    auto *splitter = part<QSplitter>(FRMMain, "Splitter1");
    // Gives the list 200 pixels more than the cell had and leaves the rest to the page.
    splitter->setSizes({cell.width() + 200, splitter->width() - cell.width() - 200});
    // Asks for more than 100 of the 200 added pixels, so the check does not hang on how the
    // splitter handle and the other columns share the space.
    QTRY_VERIFY(grid->visualRect(grid->model()->index(0, 0)).width() > cell.width() + 100);
}

void TestReader::toolbarCaptionsStayWhole()
{
    start();
    auto *toolbar = part<QWidget>(FRMMain, "Panel1");
    // Captions cut, or buttons outside the toolbar.
    const auto cut = [toolbar] {
        // Gathers the captions of failing buttons instead of stopping at the first, so the message
        // names them together. An empty list means success.
        QStringList names;
        for (const char *name : {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn5", "BitBtn4", "BitBtn7", "BitBtn6"}) {
            auto *button = part<QPushButton>(FRMMain, name);
            // sizeHint() is the width the button wants for its caption and picture. The second
            // condition catches a button pushed partly outside, whose own width may still be fine.
            if (button->width() < button->sizeHint().width() || !toolbar->rect().contains(button->geometry()))
                names << button->text();
        }
        return names;
    };
    FRMMain->setWindowState(Qt::WindowNoState);
    FRMMain->resize(1100, 700);
    QTRY_COMPARE(toolbar->height(), 89);
    QVERIFY2(cut().isEmpty(), qPrintable(cut().join(QStringLiteral(", "))));
    for (const QString &look : {QStringLiteral("Carbon"), QStringLiteral("Luna"), QStringLiteral("Obsidian")}) {
        QVERIFY(StyleManager::trySetStyle(look, false));
        // Another look brings other fonts and margins. The layout is redone through events, which
        // have to be handled before the widths are compared.
        QApplication::processEvents();
        QVERIFY2(cut().isEmpty(), qPrintable(look + QStringLiteral(": ") + cut().join(QStringLiteral(", "))));
    }
    // In a narrow window the buttons get smaller, whole still.
    FRMMain->resize(640, 480);
    // Anything below 89 shows that the toolbar has gone over to its smaller buttons; the look is
    // still the last one from the loop.
    QTRY_VERIFY(toolbar->height() < 89);
    QVERIFY2(cut().isEmpty(), qPrintable(cut().join(QStringLiteral(", "))));
    // bottom() of a QRect is the last line inside it, so a strictly greater top means that the
    // area below begins after the toolbar without overlapping it.
    QTRY_VERIFY(part<QWidget>(FRMMain, "Splitter1")->geometry().top() > toolbar->geometry().bottom());
}

namespace {

// How much wider the button's text, with its icon and menu arrow, is than
// the room its style leaves for them (0 when it fits): the style clips what
// does not fit, at both ends of a centred text.
int textCut(QPushButton *button)
{
    // The option is filled in by hand from the button's public properties, because the button's
    // own way of filling it is protected. The style needs the text, icon and icon size to say how
    // much room it leaves.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    // The menu flag has to be set before the style is asked, as a style may keep room for the
    // arrow when it sees the flag.
    if (button->menu())
        option.features |= QStyleOptionButton::HasMenu;
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    // The "&" marks the shortcut letter and is not drawn, so it is taken out before measuring.
    int needed = button->fontMetrics().horizontalAdvance(QString(button->text()).remove(QLatin1Char('&')));
    // The picture takes its own width and 4 pixels between it and the text. For example, a text of
    // 90 with a picture of 64 needs 158; in a room of 150 the result is 8.
    if (!button->icon().isNull())
        needed += button->iconSize().width() + 4;
    if (button->menu())
        needed += button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button);
    // A button with room to spare gives a negative difference, which is raised to 0 so that
    // callers can treat a result above zero as cut.
    return qMax(0, needed - room.width());
}

} // namespace

// Every window at the size it is made in: no button's text is cut, and the
// window is wide enough for a title bar to show its caption whole (the bar
// itself is the window manager's: its width is estimated, FormBehaviour).
void TestReader::captionsAndButtonTextsStayWhole_data()
{
    // The names here are the keys of the table in the test below. A window added to one has to be
    // added to the other.
    QTest::addColumn<QString>("window");
    for (const char *name : {"main", "about", "login", "administration", "topics editor", "entry editor", "settings"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestReader::captionsAndButtonTextsStayWhole()
{
    QFETCH(QString, window);
    start();
    // The administration windows are among those shown, so the test logs in before it opens one of
    // them.
    Drive::logIn(QStringLiteral("admin"), QStringLiteral("kurs2026"));
    // Both are globals of the program and are set before the window is shown, so that the caption
    // is in place when its width is measured.
    mtype = 1;
    modif = 2; // the entry editor's longer caption
    const QHash<QString, QWidget *> windows{{QStringLiteral("main"), FRMMain},
                                            {QStringLiteral("about"), FRMOProg},
                                            {QStringLiteral("login"), FRMAutoraize},
                                            {QStringLiteral("administration"), FRMAdmin},
                                            {QStringLiteral("topics editor"), FRMModifi},
                                            {QStringLiteral("entry editor"), FRMIE},
                                            {QStringLiteral("settings"), FRMSetup}};
    // A name missing from the table would give a null pointer here, so the data rows and the keys
    // must agree letter for letter.
    QWidget *shown = windows.value(window);
    FormBehaviour::showForm(shown);
    // The main window otherwise fills the screen's work area; it is brought down to a fixed size
    // so that the result does not depend on the screen.
    if (shown == FRMMain) {
        FRMMain->setWindowState(Qt::WindowNoState);
        FRMMain->resize(1023, 507);
    }
    QVERIFY(QTest::qWaitForWindowExposed(shown));

    QStringList cut;
    // Problems are collected as texts with their numbers and reported together at the end, so one
    // run shows the whole extent of a change in fonts or captions.
    if (shown->width() < FormBehaviour::titleBarWidth(shown))
        cut << QStringLiteral("caption «%1»: %2 < %3")
                   .arg(shown->windowTitle())
                   .arg(shown->width())
                   .arg(FormBehaviour::titleBarWidth(shown));
    for (QPushButton *button : shown->findChildren<QPushButton *>()) {
        // A hidden button may not have been laid out yet, so its size says nothing.
        if (!button->isVisible())
            continue;
        if (const int over = textCut(button); over > 0)
            cut << QStringLiteral("button «%1»: %2 px short").arg(button->text()).arg(over);
        // A button's geometry is given in its parent's coordinates, and the parent's rect() starts
        // at 0,0, so the two can be compared directly.
        if (!button->parentWidget()->rect().contains(button->geometry()))
            cut << QStringLiteral("button «%1»: out of its panel").arg(button->text());
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

void TestReader::narrowWindowKeepsEveryActionInOneRow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("listShown");
    QTest::newRow("800×600") << QSize(800, 600) << true;
    QTest::newRow("640×480") << QSize(640, 480) << true;
    // The narrowest case is run with the list hidden, which leaves the page the whole width.
    QTest::newRow("340×400, list hidden") << QSize(340, 400) << false;
}

// Shrinks the window and checks that the toolbar still offers its seven actions, in order, either
// as whole buttons or in the menu behind the fold button. After that come the category tabs and
// the page bar, the other parts a narrow window could cut.
void TestReader::narrowWindowKeepsEveryActionInOneRow()
{
    QFETCH(QSize, size);
    QFETCH(bool, listShown);
    start();
    // F9 comes before the resize because hiding the list is what lets the window become so narrow.
    if (!listShown)
        QTest::keyClick(FRMMain, Qt::Key_F9);
    FRMMain->setWindowState(Qt::WindowNoState);
    QApplication::processEvents(); // the window's least size follows
    FRMMain->resize(size);
    // An exact comparison: if the contents demanded more room, the window would stop at a larger
    // size and the checks below would be made at the wrong width.
    QTRY_COMPARE(FRMMain->size(), size);
    auto *toolbar = part<FlowPanel>(FRMMain, "Panel1");
    QApplication::processEvents();

    // One row, as high as its buttons; each button shown is whole, the
    // others are in the "»" menu.
    QStringList reachable;
    // Filled first from the visible buttons and then from the fold menu. Compared as one list at
    // the end, it fails when an action is lost, appears in both places or changes its place.
    int rowHeight = 0;
    const int top = part<QPushButton>(FRMMain, "BitBtn1")->y();
    for (const char *name : {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn5", "BitBtn4", "BitBtn7", "BitBtn6"}) {
        auto *button = part<QPushButton>(FRMMain, name);
        if (!button->isVisible())
            continue;
        QVERIFY2(toolbar->rect().contains(button->geometry()), name);
        QCOMPARE(button->y(), top);
        QVERIFY2(button->width() >= button->sizeHint().width(), name);
        QVERIFY(!button->icon().isNull());
        rowHeight = std::max(rowHeight, button->height());
        // The accessible name is taken, not the drawn text, so the comparison does not depend on
        // how a smaller button shows its caption.
        reachable << button->accessibleName();
    }
    QToolButton *fold = toolbar->foldButton();
    if (fold->isVisible()) {
        QVERIFY(toolbar->rect().contains(fold->geometry()));
        QCOMPARE(fold->y(), top);
        QVERIFY(!fold->accessibleName().isEmpty());
        rowHeight = std::max(rowHeight, fold->height());
        for (QAction *action : fold->menu()->actions())
            reachable << action->text();
    }
    // The height is the space above the row, the tallest item in it and 10 below. With a top of 10
    // and buttons 40 high that makes 60; a second row would make it larger.
    QCOMPARE(toolbar->height(), top + rowHeight + 10);
    QCOMPARE(reachable,
             (QStringList{QStringLiteral("Лекции"), QStringLiteral("Лабораторные"), QStringLiteral("Разное"), QStringLiteral("Тест"),
                          QStringLiteral("Администрирование"), QStringLiteral("Настройки"), QStringLiteral("Выход")}));

    if (fold->isVisible()) {
        // A folded button's item does what the button does; Tab reaches "»".
        QAction *settings = nullptr;
        // Keeps the matching action and passes over the others; with no match the pointer stays
        // null and the next check fails.
        for (QAction *action : fold->menu()->actions())
            settings = action->text() == QStringLiteral("Настройки") ? action : settings;
        QVERIFY(settings);
        // The spy is made before the trigger, so it sees the request. Exactly one is expected: two
        // would mean that the item is connected twice.
        QSignalSpy asked(FRMMain, &TFRMMain::settingsRequested);
        settings->trigger();
        QCOMPARE(asked.size(), 1);
        QPushButton *last = nullptr;
        // Finds the rightmost visible button by its position, since findChildren() does not
        // promise the order seen on the screen. Tab from that one must lead to the fold button.
        for (QPushButton *button : toolbar->findChildren<QPushButton *>())
            last = button->isVisible() && (!last || button->x() > last->x()) ? button : last;
        QVERIFY(last);
        last->setFocus(Qt::TabFocusReason);
        QTest::keyClick(last, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), fold);
    }

    // The category tabs, the list at its narrowest: each tab's caption whole,
    // those that do not fit reached by scrolling the tabs.
    if (listShown) {
        auto *splitter = part<QSplitter>(FRMMain, "Splitter1");
        // Asks for a list of no width at all. The splitter gives it its least width instead, which
        // the comparison of Panel4's width below waits for.
        splitter->setSizes({0, splitter->width()});
        QTabBar *tabs = part<QTabWidget>(FRMMain, "PageControl1")->tabBar();
        QTRY_COMPARE(part<QWidget>(FRMMain, "Panel4")->width(), part<QWidget>(FRMMain, "Panel4")->minimumWidth());
        QVERIFY(tabs->elideMode() == Qt::ElideNone);
        // True while the tabs seen so far lie fully inside the bar. If one does not, the bar must
        // have scroll buttons to bring it into view.
        bool allIn = true;
        for (int tab = 0; tab < tabs->count(); ++tab)
            allIn = allIn && tabs->rect().contains(tabs->tabRect(tab));
        QVERIFY(allIn || tabs->usesScrollButtons());
    }
    // The page bar whole, beside the list at its narrowest, also with the
    // find field open (from 640 pixels on).
    auto *bar = part<PageBar>(FRMMain, "PageBar1");
    if (size.width() >= 640)
        bar->openFind();
    // The minimum size hint is the least width at which the bar's contents fit, so a narrower bar
    // would cut something.
    QTRY_VERIFY2(bar->width() >= bar->minimumSizeHint().width(), qPrintable(QString::number(bar->minimumSizeHint().width())));
    // Compared again because opening the find field could have pushed the window wider, which
    // would make the checks on the bar pass for the wrong reason.
    QCOMPARE(FRMMain->size(), size);
    // The bar's right edge, translated into the window's coordinates, must not lie beyond the
    // window.
    QVERIFY(bar->mapTo(FRMMain, QPoint(bar->width(), 0)).x() <= size.width());
}

// Goes through three runs of the program on one course folder: the list is hidden in the first,
// found hidden and shown again in the second, and found shown in the third. Both states must
// therefore survive a restart.
void TestReader::listHidesAndShowsAndIsRemembered()
{
    start();
    auto *list = part<QWidget>(FRMMain, "Panel4");
    auto *page = part<QWidget>(FRMMain, "Panel2");
    // Looks the button up anew at every call, because the test restarts the program and the
    // widgets of the earlier run are gone by then.
    const auto button = [] { return part<PageBar>(FRMMain, "PageBar1")->listButton(); };
    QVERIFY(list->isVisible());
    QCOMPARE(button()->accessibleName(), QStringLiteral("Скрыть список"));
    QVERIFY(button()->isChecked());
    QVERIFY(button()->toolTip().contains(QStringLiteral("F9")));

    QTest::keyClick(FRMMain, Qt::Key_F9);
    QVERIFY(!list->isVisible());
    QCOMPARE(button()->accessibleName(), QStringLiteral("Список"));
    QVERIFY(!button()->isChecked());
    // The page has the whole width.
    QTRY_COMPARE(page->width(), part<QSplitter>(FRMMain, "Splitter1")->width());

    // Closing and starting again stands for the reader quitting the program and coming back. The
    // folder in m_dir stays, and with it the same course.
    m_textbook.reset();
    start();
    // The old pointer belonged to the window just destroyed, so it is fetched again before use.
    list = part<QWidget>(FRMMain, "Panel4");
    QVERIFY(!list->isVisible());
    QCOMPARE(button()->accessibleName(), QStringLiteral("Список"));
    QTest::mouseClick(button(), Qt::LeftButton);
    QVERIFY(list->isVisible());
    QVERIFY(button()->isChecked());

    // Without this third run a program that simply started hidden every time would pass.
    m_textbook.reset();
    start();
    QVERIFY(part<QWidget>(FRMMain, "Panel4")->isVisible());
}

// F11: the page alone on the whole screen, with its bar; F11 again, or
// Escape outside a field, brings back the window as it was.
void TestReader::f11ShowsThePageAloneAndBack()
{
    start();
    const Qt::WindowStates before = FRMMain->windowState();
    // Names the parts now visible, in a fixed order, so that a failed comparison shows which part
    // is missing or left over.
    const auto shown = [] {
        QStringList names;
        for (const char *name : {"Panel1", "MainMenu1", "Panel4", "Panel3", "PageBar1", "WebBrowser1"})
            if (part<QWidget>(FRMMain, name)->isVisible())
                names << QString::fromLatin1(name);
        return names.join(QLatin1Char(' '));
    };
    QCOMPARE(shown(), QStringLiteral("Panel1 MainMenu1 Panel4 Panel3 PageBar1 WebBrowser1"));
    QTest::keyClick(FRMMain, Qt::Key_F11);
    // The window system may change the state with a delay, so the test waits for it before looking
    // at the parts.
    QTRY_VERIFY(FRMMain->isFullScreen());
    QCOMPARE(shown(), QStringLiteral("PageBar1 WebBrowser1"));
    QTest::keyClick(FRMMain, Qt::Key_F11);
    QTRY_VERIFY(!FRMMain->isFullScreen());
    QCOMPARE(FRMMain->windowState(), before);
    QCOMPARE(shown(), QStringLiteral("Panel1 MainMenu1 Panel4 Panel3 PageBar1 WebBrowser1"));

    // A list hidden before stays hidden after. Escape in the find field
    // closes the find; in the page it leaves the full screen.
    QTest::keyClick(FRMMain, Qt::Key_F9);
    QTest::keyClick(FRMMain, Qt::Key_F11);
    QTRY_VERIFY(FRMMain->isFullScreen());
    auto *bar = part<PageBar>(FRMMain, "PageBar1");
    bar->openFind();
    // The focus has to be in the field before Escape is sent, as the same key means something else
    // in the page.
    QTRY_COMPARE(QApplication::focusWidget(), bar->findField());
    QTest::keyClick(bar->findField(), Qt::Key_Escape);
    QVERIFY(!bar->findField()->isVisible());
    QVERIFY(FRMMain->isFullScreen());
    auto *pane = part<BrowserPane>(FRMMain, "WebBrowser1");
    pane->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), pane);
    QTest::keyClick(pane, Qt::Key_Escape);
    QTRY_VERIFY(!FRMMain->isFullScreen());
    // Panel4 is missing from this list: it was hidden with F9 before the full screen, and leaving
    // that must not bring it back.
    QCOMPARE(shown(), QStringLiteral("Panel1 MainMenu1 Panel3 PageBar1 WebBrowser1"));
}

// With nothing read yet the pane shows the course's start page: its title,
// about texts and lectures, every text of the course as text; a lecture's
// link opens it as a click on its entry would, the search link goes to the
// search field. The start page is never kept as the page read.
void TestReader::startPageListsTheCourseAsText()
{
    // These texts hold the characters that mean something in HTML: angle brackets, the ampersand
    // and quotes. They are stored before start(), because the first start page is made from them.
    m_dir->exec(QStringLiteral("UPDATE setup SET value = ? WHERE title = 'FM_TITLE'"), {QStringLiteral("Курс <b>C++</b> & \"ООП\"")});
    m_dir->exec(QStringLiteral("UPDATE setup SET value = ? WHERE title = 'FM_AUHOR'"), {QStringLiteral("<i>Иванов</i>")});
    m_dir->exec(QStringLiteral("UPDATE files SET title = ? WHERE filename = 'lectures/lecture1.html'"),
                {QStringLiteral("Лекция 1. <img src=x onerror=alert(1)>")});
    start();
    auto *pane = part<BrowserPane>(FRMMain, "WebBrowser1");
    QTRY_VERIFY(!pane->lastProgramPage().isEmpty());
    QString page = pane->lastProgramPage();
    // Each special character has its written-out form here: "<" becomes "&lt;", "&" becomes
    // "&amp;" and the quote becomes "&quot;".
    QVERIFY2(page.contains(QStringLiteral("<h1 id=\"title\">Курс &lt;b&gt;C++&lt;/b&gt; &amp; &quot;ООП&quot;</h1>")), qPrintable(page));
    QVERIFY(!page.contains(QStringLiteral("<b>C++")));
    QVERIFY(page.contains(QStringLiteral("&lt;i&gt;Иванов&lt;/i&gt;")));
    QVERIFY(page.contains(QStringLiteral("Лекция 1. &lt;img src=x onerror=alert(1)&gt;")));
    // Holds for the whole page, so the start page may not use a picture tag of its own without
    // this check being changed.
    QVERIFY(!page.contains(QStringLiteral("<img")));
    QVERIFY(page.contains(QStringLiteral("Поиск по учебнику")));
    Dataset *lectures = DMDB->ADOQLek;
    for (int row = 0; row < lectures->recordCount(); ++row) {
        // Reads by row number, which leaves the dataset's current record where it is.
        const QString title = lectures->value(row, lectures->fieldIndex(QStringLiteral("title"))).toString();
        // The bracket before and the closing tag after pin the title down as the complete text of
        // a link, not just words somewhere on the page.
        QVERIFY2(page.contains(QLatin1Char('>') + title.toHtmlEscaped() + QStringLiteral("</a>")), qPrintable(title));
    }
    // The start page is the program's own and no file, so it must not be recorded as a page
    // opened.
    QVERIFY(pane->lastPath().isEmpty());

    // Another look: the start page is drawn again in its colours.
    const QString base = pane->palette().color(QPalette::Base).name();
    // name() gives the colour as "#rrggbb", the form in which the page's style is expected to
    // contain it.
    QVERIFY(page.contains(base));
    QVERIFY(StyleManager::trySetStyle(QStringLiteral("Windows10 Dark"), false));
    const QString dark = pane->palette().color(QPalette::Base).name();
    // Makes sure that the two looks really differ in this colour; were they equal, the wait below
    // would succeed without a redraw.
    QVERIFY(dark != base);
    QTRY_VERIFY(pane->lastProgramPage().contains(dark));
    QVERIFY(pane->lastProgramPage().contains(QStringLiteral("Лекция 1. &lt;img src=x onerror=alert(1)&gt;")));

    // Closed with nothing read: the start page again.
    m_textbook.reset();
    start();
    // The pane and the dataset of the first run are gone, so both pointers are fetched again.
    pane = part<BrowserPane>(FRMMain, "WebBrowser1");
    lectures = DMDB->ADOQLek;
    QTRY_VERIFY(!pane->lastProgramPage().isEmpty());
    page = pane->lastProgramPage();

    // The page's links, as the engine reports a click on them.
    const auto link = [&page](const QString &text) {
        // Finds the link whose text begins with the given words, with or without an id in front of
        // the address. The words are escaped so that the dot in "Лекция 2." stands for itself. In
        // the page the address has "&amp;", which is turned back into "&"; without a match the
        // empty QUrl makes isValid() fail.
        const QRegularExpression anchor(QStringLiteral("<a (?:id=\"\\w+\" )?href=\"([^\"]+)\">") + QRegularExpression::escape(text));
        const QRegularExpressionMatch match = anchor.match(page);
        return match.hasMatch() ? QUrl(match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"))) : QUrl();
    };
    const QUrl second = link(QStringLiteral("Лекция 2."));
    QVERIFY(second.isValid());
    // Goes to another category first, so that the link has to bring the lectures back by itself.
    Drive::click(FRMMain, "BitBtn3");
    // With the engine off nothing can be clicked in the page, so the signal is sent in the
    // engine's place.
    emit pane->programRequested(second);
    QCOMPARE(pane->lastPath(), htmlFolder() + QStringLiteral("lectures/lecture2.html"));
    QCOMPARE(part<QTabWidget>(FRMMain, "PageControl1")->currentWidget()->objectName(), QStringLiteral("TabSheet1"));
    QCOMPARE(lectures->fieldByName(QStringLiteral("filename")).asString(), QStringLiteral("lectures/lecture2.html"));
    // The grid, the dataset and the page opened must agree on one entry, as after a click on the
    // row.
    QCOMPARE(part<DBGrid>(FRMMain, "DBGrid1")->currentIndex().row(), lectures->recNo());

    const QUrl search = link(QStringLiteral("Поиск по учебнику"));
    QVERIFY(search.isValid());
    emit pane->programRequested(search);
    QTRY_COMPARE(QApplication::focusWidget(), part<QLineEdit>(FRMMain, "SearchEdit1"));
}

void TestReader::windowsAndControlsHaveNamesForScreenReaders()
{
    start();
    FormBehaviour::showForm(FRMOProg);
    // The two globals are of different types, one of them an owning pointer, so both are brought
    // to plain QWidget pointers for the loop.
    for (QWidget *window : {static_cast<QWidget *>(FRMMain), static_cast<QWidget *>(FRMOProg.get())}) {
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(window);
        QVERIFY(reader);
        QCOMPARE(reader->role(), QAccessible::Window);
        QVERIFY(!reader->text(QAccessible::Name).isEmpty());
    }
    // Every control a person can reach says what it is.
    QStringList unnamed;
    for (QWidget *control : FRMMain->findChildren<QWidget *>()) {
        // Keeps the controls that Tab can stop at. Labels and panels without that bit need no name
        // of their own here.
        if (!(control->focusPolicy() & Qt::TabFocus))
            continue;
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(control);
        if (control->isVisible() && reader && reader->text(QAccessible::Name).isEmpty())
            unnamed << QString::fromLatin1(control->metaObject()->className()) + QLatin1Char(' ') + control->objectName();
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

// The login's, settings' and entry editors' controls a person can reach
// each say what they are; "..." is no name.
void TestReader::otherWindowsControlsAreNamed_data()
{
    QTest::addColumn<QString>("window");
    for (const char *window : {"login", "settings", "topics", "entry"})
        QTest::newRow(window) << QString::fromLatin1(window);
}

void TestReader::otherWindowsControlsAreNamed()
{
    QFETCH(QString, window);
    start();
    QWidget *shown = nullptr;
    if (window == QStringLiteral("login")) {
        shown = FRMAutoraize;
    } else if (window == QStringLiteral("settings")) {
        shown = FRMSetup;
    } else {
        // The entry editor is reached through the topics editor, so both cases begin with this
        // step and the entry case goes one click further.
        Drive::openTopicsEditor("BitBtn1");
        shown = FRMModifi;
        if (window == QStringLiteral("entry")) {
            Drive::click(FRMModifi, "BitBtn2");
            shown = FRMIE;
        }
    }
    FormBehaviour::showForm(shown);
    QStringList unnamed;
    for (QWidget *control : shown->findChildren<QWidget *>()) {
        // A control with a focus proxy hands its focus to another one, which is checked in its own
        // right.
        if (!(control->focusPolicy() & Qt::TabFocus) || !control->isVisible() || control->focusProxy())
            continue;
        // Takes the dots out before looking, so a button that says "..." ends up empty and is
        // reported.
        const QString name = Drive::spokenName(control).remove(QLatin1Char('.')).trimmed();
        if (name.isEmpty())
            unnamed << QString::fromLatin1(control->metaObject()->className()) + QLatin1Char(' ') + control->objectName();
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

// Tab from the page goes through the page bar's usable buttons, left to
// right, then to the navigator; Shift+Tab comes back the same way.
void TestReader::tabReachesThePageBarAfterThePage()
{
    start();
    auto *pane = part<BrowserPane>(FRMMain, "WebBrowser1");
    auto *bar = part<QWidget>(FRMMain, "PageBar1");
    auto *navigator = part<DBNavigator>(FRMMain, "DBNavigator1");
    // Gives the navigator its source. Without one its buttons are disabled and could not take the
    // focus at the end of the way.
    QTest::mouseClick(part<QPushButton>(FRMMain, "BitBtn1"), Qt::LeftButton);
    pane->setFocus();
    QStringList reached;
    // The limit of 20 ends the test if the focus went round inside the bar; normally the loop
    // stops when the focus leaves it.
    for (int i = 0; i < 20; ++i) {
        // The key goes to whichever control has the focus at that moment, so the test follows the
        // real chain and not one written down beforehand.
        QTest::keyClick(FRMMain->focusWidget(), Qt::Key_Tab);
        if (!bar->isAncestorOf(FRMMain->focusWidget()))
            break;
        reached << FRMMain->focusWidget()->accessibleName();
    }
    QVERIFY2(reached.contains(QStringLiteral("Найти на странице")) && reached.contains(QStringLiteral("Печать")),
             qPrintable(reached.join(QStringLiteral(", "))));
    QVERIFY(reached.indexOf(QStringLiteral("Найти на странице")) < reached.indexOf(QStringLiteral("Печать")));
    QVERIFY(!reached.contains(QStringLiteral("Назад"))); // nothing to go back to: passed over
    QVERIFY(navigator->isAncestorOf(FRMMain->focusWidget()));

    // The focus is now in the navigator, so the first step back must land on the last button
    // reached, and so on down to the first. The index is signed, which lets the loop end at -1 and
    // also handles an empty list.
    for (qsizetype at = reached.size() - 1; at >= 0; --at) {
        // Qt delivers Shift+Tab as a key of its own, Backtab, together with the Shift modifier.
        QTest::keyClick(FRMMain->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(FRMMain->focusWidget()->accessibleName(), reached.at(at));
    }
    QTest::keyClick(FRMMain->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(FRMMain->focusWidget(), pane);
}

void TestReader::searchFieldListsPagesAndOpensOne()
{
    start();
    QVERIFY(indexKnows(QStringLiteral("указатель")));
    auto *field = part<QLineEdit>(FRMMain, "SearchEdit1");
    auto *list = part<SearchList>(FRMMain, "SearchList1");
    auto *categories = part<QTabWidget>(FRMMain, "PageControl1");
    auto *pane = part<BrowserPane>(FRMMain, "WebBrowser1");
    QCOMPARE(field->placeholderText(), QStringLiteral("Поиск по учебнику"));

    QTest::keyClick(FRMMain, Qt::Key_K, Qt::ControlModifier);
    QVERIFY(field->hasFocus());
    // The last word is a beginning: results come while it is typed.
    Drive::typeText(field, QStringLiteral("указат"));
    // The index answers on a thread of its own.
    QTRY_VERIFY(!foundTitles().isEmpty());
    QVERIFY(list->isVisible());
    QVERIFY(!categories->isVisible());
    const QStringList titles = foundTitles();
    QCOMPARE(titles.value(0), QStringLiteral("Лекция 5. Массивы и указатели")); // the title counts most
    // Only the first place is fixed; the rest is compared after sorting, so a small change in the
    // ranking does not fail the test while a missing or extra page does.
    QStringList sorted = titles;
    sorted.sort();
    QCOMPARE(sorted,
             QStringList({QStringLiteral("Вопросы к экзамену"), QStringLiteral("Лекция 1. Введение в C++"),
                          QStringLiteral("Лекция 4. Функции"), QStringLiteral("Лекция 5. Массивы и указатели")}));
    // The role carries pairs of numbers for the places found in the title. The word typed is part
    // of this title, so there must be at least one.
    const auto matches = list->model()->index(0, 0).data(SearchModel::MatchesRole).value<QList<std::pair<int, int>>>();
    QVERIFY(!matches.isEmpty());

    // Down into the list, to the miscellaneous entry, and Enter opens it as
    // its own list would: its category shown, the entry current there.
    QTest::keyClick(field, Qt::Key_Down);
    QVERIFY(list->hasFocus());
    // Down from the field stands on row 0, so a title at row n needs n more presses: at row 2, for
    // example, two.
    const int exam = int(titles.indexOf(QStringLiteral("Вопросы к экзамену")));
    for (int row = 0; row < exam; ++row)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(pane->lastPath(), htmlFolder() + QStringLiteral("misc/exam.html"));
    // Tabs count from 0, so the third category is at index 2.
    QCOMPARE(categories->currentIndex(), 2);
    QCOMPARE(DMDB->ADOQNext->fieldByName(titleField).asString(), QStringLiteral("Вопросы к экзамену"));
    // Opening from the results also binds the navigator, unlike a click on a tab.
    QVERIFY(enabledButtons(part<DBNavigator>(FRMMain, "DBNavigator1")) != QStringLiteral("0000"));

    // Escape: the field empties and the category list is back, focused.
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(field->text().isEmpty());
    QVERIFY(categories->isVisible());
    QVERIFY(!list->isVisible());
    // The third grid, because opening the result made that category the current one.
    QVERIFY(part<DBGrid>(FRMMain, "DBGrid3")->hasFocus());

    // Ctrl+Shift+F also reaches the field; Enter there opens the best result.
    QTest::keyClick(FRMMain, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(field->hasFocus());
    // Enter pressed before the index has answered opens it once it has.
    const QString shown = pane->lastPath();
    // A word chosen so that its best result is another page than the one open; the wait below
    // looks for a change of the path.
    Drive::typeText(field, QStringLiteral("массивами"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(pane->lastPath() != shown);
    const QString best = foundTitles().value(0);
    // Gives two rows: the file name of the best result and its type less one, which is the index
    // of its tab. A type of 3 gives "2".
    const QStringList entry = m_dir->column(
        QStringLiteral("SELECT filename FROM files WHERE title = ? UNION ALL SELECT type - 1 FROM files WHERE title = ?"), {best, best});
    // Exactly two rows mean that the title belongs to one entry. Two entries with the same title
    // would give four, and the positions used below would no longer fit.
    QCOMPARE(entry.size(), 2);
    QCOMPARE(pane->lastPath(), htmlFolder() + entry.at(0));
    QCOMPARE(QString::number(categories->currentIndex()), entry.at(1));
    // So does one pressed just before the index ends a refresh, which asks
    // for the text again.
    field->clear();
    Drive::typeText(field, QStringLiteral("экзамену"));
    QTest::keyClick(field, Qt::Key_Return);
    // Sends the index's signal by hand, directly after Enter, so that the order of events does not
    // depend on the speed of the thread. The Enter still waiting must survive the new question.
    emit DMDB->search()->finished();
    QTRY_COMPARE(pane->lastPath(), htmlFolder() + QStringLiteral("misc/exam.html"));
    QVERIFY(m_dialogs->shown().isEmpty());
}

// The rows check that a text is taken as words to look for, whatever signs it has: open quotes,
// operators and brackets may lead to no result but not to an error dialog.
void TestReader::searchAnswersAnyText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    // Texts a person cannot type are pasted.
    QTest::newRow("two words, both needed") << QStringLiteral("указатели массивы") << true;
    QTest::newRow("quoted phrase") << QStringLiteral("\"массивы и указатели\"") << true;
    QTest::newRow("quote left open") << QStringLiteral("\"указатели") << true;
    QTest::newRow("operators are words") << QStringLiteral("AND OR NOT (") << false;
    QTest::newRow("punctuation only") << QStringLiteral("*-+~\"") << false;
    QTest::newRow("control characters") << QStringLiteral("\x01\t\x1b") << false;
    QTest::newRow("10000 characters") << QString(10000, QLatin1Char('z')) << false;
    QTest::newRow("word not in the course") << QStringLiteral("абракадабра") << false;
}

void TestReader::searchAnswersAnyText()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    start();
    QVERIFY(indexKnows(QStringLiteral("указатель")));
    auto *field = part<QLineEdit>(FRMMain, "SearchEdit1");
    auto *empty = part<QLabel>(FRMMain, "SearchEmpty1");
    field->setFocus();
    // The long text and the one with control characters are set at once, as pasting would; the
    // others go in through the keyboard and so pass through the results for each beginning.
    if (text.size() > 100 || text.contains(QChar(1)))
        field->setText(text); // pasted
    else
        Drive::typeText(field, text);
    // The answer comes later, so this is waited for. The list and the label take turns: with a
    // result the list is shown, without one the label.
    QTRY_COMPARE(empty->isVisible(), !found);
    QCOMPARE(part<SearchList>(FRMMain, "SearchList1")->isVisible(), found);
    if (!found)
        QVERIFY(empty->text().startsWith(QStringLiteral("Ничего не найдено")));
    QVERIFY(m_dialogs->shown().isEmpty());
}

// A close spelling the course knows is offered, and taken by a click; entries
// stored or deleted in the administration are found, or not, at once.
void TestReader::searchFollowsEntriesStoredAndDeleted()
{
    start();
    QVERIFY(indexKnows(QStringLiteral("указатель")));
    auto *field = part<QLineEdit>(FRMMain, "SearchEdit1");
    auto *empty = part<QLabel>(FRMMain, "SearchEmpty1");
    field->setFocus();
    // The space at the end closes the word. Without it the word would count as a beginning still
    // being typed.
    Drive::typeText(field, QStringLiteral("указатали "));
    QTRY_VERIFY(empty->isVisible());
    QVERIFY2(empty->text().contains(QStringLiteral("Возможно, вы имели в виду: <a href=\"#\">указатели</a>")), qPrintable(empty->text()));
    // Stands for a click on the suggestion; the label reports the link's address, which is just
    // "#".
    emit empty->linkActivated(QStringLiteral("#"));
    QCOMPARE(field->text(), QStringLiteral("указатели"));
    QTRY_VERIFY(!foundTitles().isEmpty());
    QVERIFY(part<SearchList>(FRMMain, "SearchList1")->isVisible());

    Dataset *lectures = DMDB->ADOQLek;
    // The change goes through the dataset's own edit and post, the way an entry is stored by the
    // program, and not by SQL on the database.
    lectures->first();
    lectures->edit();
    lectures->fieldByName(titleField).setAsString(QStringLiteral("Лекция 1. Телепортация"));
    lectures->post();
    QVERIFY(indexKnows(QStringLiteral("телепортация")));
    // The posted record is still the current one, so this deletes the entry just found.
    lectures->remove();
    // Waits for the word to disappear; indexKnows() cannot serve here, as it waits for a hit.
    QVERIFY(QTest::qWaitFor([] { return DMDB->search()->search(QStringLiteral("телепортация")).hits.isEmpty(); }, 20000));
}

// A link put where the reading memory is kept is neither read nor written
// through: the file it points to stays as it was.
void TestReader::readingMemoryNeverFollowsASymbolicLink()
{
    // This object is made just to learn which file the settings of that name are kept in.
    const QString conf = QSettings(QStringLiteral("textbook"), QStringLiteral("reading")).fileName();
    QVERIFY(QDir().mkpath(QFileInfo(conf).path()));
    // QFile::link() fails when something already has the name, so an earlier file is removed
    // first. The folder was made above for the same reason: the link needs a place to go.
    QFile::remove(conf);
    const QString target = m_dir->path() + QStringLiteral("/elsewhere.conf");
    const QByteArray before = "[x]\ncategory=2\n";
    {
        // The inner block closes the file at its end, so the content is on the disk before the
        // program starts.
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    QVERIFY(QFile::link(target, conf));
    start();
    // Moves to another category, so that the place to be remembered differs from the one at the
    // start.
    Drive::click(FRMMain, "BitBtn2");
    m_textbook.reset(); // closing keeps where the reader stopped
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte by byte: a settings file written anew would differ at least in its section,
    // even if the category happened to be the same.
    QCOMPARE(file.readAll(), before);
    // The link itself must also still be there, not replaced by an ordinary file.
    QVERIFY(QFileInfo(conf).isSymLink());
    // Removes the link and not the file it points to, so that the tests after this one do not find
    // it.
    QFile::remove(conf);
}

// Makes the application object and runs the slots of the class. The generated file included below
// is needed because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestReader)
#include "tst_reader.moc"

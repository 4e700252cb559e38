// Reading the course on a real display: by keyboard, with the page bar
// (find, zoom, back after a link), where the last run stopped, and pages
// without colours of their own in every look.

#include "app/application.h"
#include "app/startup.h"
#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "controls/pagebar.h"
#include "controls/stylemanager.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/searchindex.h"
#include "reader/main.h"

#include "support/colours.h"
#include "support/drive.h"
#include "support/fixture.h"
#include "support/webpage.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QWindow>
#include <memory>
#include <tuple>

using WebPage::textsScript;

namespace {

constexpr int loadTimeout = 120000; // a first engine start on a busy machine

QString htmlDir()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/html");
}

void writePage(const QString &name, const QString &head, const QString &body)
{
    QFile file(htmlDir() + QLatin1Char('/') + name);
    QDir().mkpath(QFileInfo(file).path());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">%1</head><body>%2</body></html>").arg(head, body).toUtf8());
}

// A script's value in the page shown.
QVariant evaluate(BrowserPane *pane, const QString &script)
{
    return WebPage::evaluate(pane, script, loadTimeout);
}

QString heading(BrowserPane *pane)
{
    return evaluate(pane, QStringLiteral("(document.querySelector('h1') || {}).innerText || ''")).toString();
}

// Page Down in the page until it is scrolled past `y` (as the page says),
// as a person presses it again when the page, just given the focus, has not
// taken the first.
bool pageDownUntil(BrowserPane *pane, double y)
{
    const auto scrolled = [pane] { return evaluate(pane, QStringLiteral("window.scrollY")).toDouble(); };
    for (int i = 0; i < 20 && scrolled() <= y; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        (void)QTest::qWaitFor([&] { return scrolled() > y; }, 500);
    }
    return scrolled() > y;
}


// Real pages' shapes: what each sets of its own, and the paper it is drawn
// on (the look's base, white, or its own).
struct PageShape
{
    const char *name;
    const char *head;
    const char *body;
    enum Paper { Look, White, Own } paper;
};

const PageShape pageShapes[] = {
    {"unstyled", "", "<h1>Страница без цветов</h1><p>Текст абзаца и <a href=\"shape-0.html\">ссылка</a>.</p><ul><li>Пункт списка</li></ul>",
     PageShape::Look},
    {"coloured headings", "<style>h1, h2 { color: #1f3a93 } body { font-family: serif }</style>",
     "<h1>Синий заголовок</h1><p>Обычный текст и <a href=\"shape-1.html\">ссылка</a>.</p><h2>Подзаголовок</h2><p>Ещё текст.</p>",
     PageShape::White},
    {"light box", "<style>.box { background: #fff5cc; border: 1px solid #d0c080; padding: 8px }</style>",
     "<h1>Заголовок</h1><p>Текст до рамки.</p><div class=\"box\"><p>Текст в светлой рамке.</p></div>", PageShape::White},
    {"dark page of its own", "<style>body { background: #1e1e1e; color: #e0e0e0 } a { color: #9cdcfe }</style>",
     "<h1>Тёмная страница</h1><p>Светлый текст и <a href=\"shape-3.html\">ссылка</a>.</p>", PageShape::Own},
    {"text colour without background", "<style>body { color: #333333 } h1 { color: #8b0000 }</style>",
     "<h1>Тёмно-красный заголовок</h1><p>Серый текст без фона.</p>", PageShape::White},
    {"inline style colours", "",
     "<h1 style=\"color: #006400\">Зелёный заголовок</h1><p>Текст с <span style=\"background: #ffff99\">отметкой</span>.</p>",
     PageShape::White},
    {"bgcolor and font color", "",
     "<h1>Таблица</h1><table bgcolor=\"#e0f0ff\" border=\"1\"><tr><td><font color=\"#800000\">Ячейка</font></td>"
     "<td>Вторая ячейка</td></tr></table><p>Текст под таблицей.</p>",
     PageShape::White},
};

} // namespace

class TestWebReading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void keyboardReachesListPageAndNavigator();
    void findsWordsInPage();
    void searchResultOpensWithWordsMarked();
    void findFieldFollowsThePageShown();
    void followsLinkAndGoesBack();
    void placeKeptBetweenRuns();
    void savesPageAsPdf();
    void unstyledPageReadableInEveryLook();
    void everyPageReadableInEveryLook_data();
    void everyPageReadableInEveryLook();
    void nightModeKeptAcrossRestart();
    void ownPageFollowsTheLook();
    void lookChangedWhileAPageLoadsReachesIt();

private:
    void start();
    void restart();
    template <typename T> T *child(const QString &name) const { return FRMMain->findChild<T *>(name); }
    void clickRow(int row);
    void checkShape(int shape, const QString &look, QStringList &failures);
    std::pair<QRgb, QRgb> drawnOn(const QColor &paper);

    std::unique_ptr<CourseDir> m_course;
    std::unique_ptr<DialogRecorder> m_dialogs;
    std::unique_ptr<Textbook> m_textbook;
    BrowserPane *m_pane = nullptr;
    DBGrid *m_grid = nullptr;
};

void TestWebReading::initTestCase()
{
    putSamplePagesBesideProgram();
    const QString words = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. ").repeated(60);
    writePage(QStringLiteral("reading/plain.html"), QStringLiteral("<title>Без оформления</title>"),
              QStringLiteral("<h1>Страница без оформления</h1><p>%1</p>").arg(words));
    writePage(QStringLiteral("reading/find.html"), QStringLiteral("<title>Поиск</title>"),
              QStringLiteral("<h1>Поиск</h1><p>Указатель хранит адрес.</p><p>Второй указатель.</p>"
                             "<p>Ещё один указатель и слово указка.</p><p>Мнемоника помогает. Две мнемоники.</p>"));
    writePage(QStringLiteral("reading/links.html"), QStringLiteral("<title>Ссылки</title>"),
              QStringLiteral("<h1>Ссылки</h1><p><a id=\"next\" href=\"../lectures/lecture2.html\" "
                             "style=\"font-size:40px\">Следующая лекция</a></p>"));
    writePage(QStringLiteral("reading/find-once.html"), QStringLiteral("<title>Ещё поиск</title>"),
              QStringLiteral("<h1>Ещё поиск</h1><p>Один указатель.</p>"));
    QString paragraphs;
    for (int i = 1; i <= 200; ++i)
        paragraphs += QStringLiteral("<p>Абзац %1 длинной страницы.</p>").arg(i);
    for (int i = 0; i < int(std::size(pageShapes)); ++i)
        writePage(QStringLiteral("reading/shape-%1.html").arg(i),
                  QStringLiteral("<title>%1</title>%2").arg(i).arg(QString::fromUtf8(pageShapes[i].head)),
                  QString::fromUtf8(pageShapes[i].body));
    writePage(QStringLiteral("reading/long.html"), QStringLiteral("<title>Длинная</title>"),
              QStringLiteral("<h1>Длинная страница</h1>") + paragraphs);
}

void TestWebReading::init()
{
    // Every case starts by day, whatever one stopped at night left.
    QSettings(QStringLiteral("textbook"), QStringLiteral("reading")).remove(QStringLiteral("nightMode"));
    m_course = std::make_unique<CourseDir>();
    m_dialogs = std::make_unique<DialogRecorder>();
}

void TestWebReading::cleanup()
{
    m_textbook.reset();
    m_dialogs.reset();
    m_course.reset();
}

// The program on the course, its main window shown and its engine ready.
void TestWebReading::start()
{
    m_textbook = std::make_unique<Textbook>();
    FRMMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(FRMMain));
    m_pane = child<BrowserPane>(QStringLiteral("WebBrowser1"));
    QTRY_VERIFY_WITH_TIMEOUT(m_pane->view(), loadTimeout);
    FRMMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FRMMain));
    m_grid = child<DBGrid>(QStringLiteral("DBGrid1"));
}

void TestWebReading::restart()
{
    m_textbook.reset();
    start();
}

void TestWebReading::clickRow(int row)
{
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, m_grid->visualRect(m_grid->model()->index(row, 0)).center());
}

void TestWebReading::keyboardReachesListPageAndNavigator()
{
    start();
    auto *lectures = child<QPushButton>(QStringLiteral("BitBtn1"));
    lectures->setFocus(Qt::TabFocusReason);
    QTest::keyClick(lectures, Qt::Key_Space); // chooses the lectures: the navigator is bound

    // The toolbar, the search field, the tabs, then the list.
    QStringList reached;
    for (int i = 0; i < 9; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        reached << (qobject_cast<QTabBar *>(focus) ? QStringLiteral("tabs") : focus->objectName());
    }
    QCOMPARE(reached,
             (QStringList{QStringLiteral("BitBtn2"), QStringLiteral("BitBtn3"), QStringLiteral("BitBtn5"), QStringLiteral("BitBtn4"),
                          QStringLiteral("BitBtn7"), QStringLiteral("BitBtn6"), QStringLiteral("SearchEdit1"), QStringLiteral("tabs"),
                          QStringLiteral("DBGrid1")}));

    // Moving in the list opens nothing and keeps the focus; Enter opens the
    // row's page and puts the focus in it.
    QTest::keyClick(m_grid, Qt::Key_Down);
    QTest::qWait(300);
    QVERIFY(m_pane->lastPath().isEmpty());
    QCOMPARE(QApplication::focusWidget(), m_grid);
    QTest::keyClick(m_grid, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Лекция 2. Переменные и типы данных"), loadTimeout);
    QTRY_VERIFY(m_pane->isAncestorOf(QApplication::focusWidget()));
    // Space on another row opens it too.
    QTest::keyClick(m_grid, Qt::Key_Down);
    QTest::keyClick(m_grid, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Лекция 3. Управляющие конструкции"), loadTimeout);

    // Tab goes on to the page, where Page Down scrolls it.
    m_grid->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(m_grid, Qt::Key_Tab);
    QVERIFY(m_pane->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(pageDownUntil(m_pane, 100));

    // F6 goes between the list and the page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget(), m_grid);
    QTest::keyClick(m_grid, Qt::Key_F6);
    QVERIFY(m_pane->isAncestorOf(QApplication::focusWidget()));

    // From the page, Tab passes its links and the page bar and reaches the
    // navigator.
    auto *navigator = child<QWidget>(QStringLiteral("DBNavigator1"));
    for (int i = 0; i < 40 && !navigator->isAncestorOf(QApplication::focusWidget()); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::qWait(100); // the page moves its focus in its own time
    }
    QVERIFY(navigator->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("Первая запись"));
    // And Shift+Tab back: the page bar, the page, then the list.
    auto *bar = child<QWidget>(QStringLiteral("PageBar1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(bar->isAncestorOf(QApplication::focusWidget()));
    for (int i = 0; i < 20 && bar->isAncestorOf(QApplication::focusWidget()); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(m_pane->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), m_grid);
    QVERIFY(m_dialogs->shown().isEmpty());
}

void TestWebReading::findsWordsInPage()
{
    m_course->exec(QStringLiteral("UPDATE files SET filename = 'reading/find.html' WHERE title LIKE 'Лекция 1.%'"));
    start();
    clickRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Поиск"), loadTimeout);
    auto *bar = child<PageBar>(QStringLiteral("PageBar1"));

    QTest::keyClick(FRMMain, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->findField()->isVisible());
    QCOMPARE(QApplication::focusWidget(), bar->findField());
    Drive::typeText(bar->findField(), QStringLiteral("указатель"));
    QTRY_COMPARE_WITH_TIMEOUT(bar->findCount()->text(), QStringLiteral("1 из 3"), 10000);
    QTest::keyClick(bar->findField(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(bar->findCount()->text(), QStringLiteral("2 из 3"), 10000);
    QTest::keyClick(bar->findField(), Qt::Key_F3);
    QTRY_COMPARE_WITH_TIMEOUT(bar->findCount()->text(), QStringLiteral("3 из 3"), 10000);
    QTest::keyClick(bar->findField(), Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(bar->findCount()->text(), QStringLiteral("2 из 3"), 10000);
    Drive::typeText(bar->findField(), QStringLiteral("щщ"));
    QTRY_COMPARE_WITH_TIMEOUT(bar->findCount()->text(), QStringLiteral("Не найдено"), 10000);

    QTest::keyClick(bar->findField(), Qt::Key_Escape);
    QVERIFY(!bar->findField()->isVisible());
    QVERIFY(m_pane->isAncestorOf(QApplication::focusWidget()));
}

// A search's result opens its page with the words it was found by marked,
// its entry current in its list.
void TestWebReading::searchResultOpensWithWordsMarked()
{
    m_course->exec(QStringLiteral("UPDATE files SET filename = 'reading/find.html' WHERE title LIKE 'Лекция 2.%'"));
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!DMDB->search()->search(QStringLiteral("мнемоника")).hits.isEmpty() && !DMDB->search()->isRefreshing(),
                             loadTimeout);
    auto *field = child<QLineEdit>(QStringLiteral("SearchEdit1"));
    QTest::keyClick(FRMMain, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), field);
    Drive::typeText(field, QStringLiteral("мнемоникой"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Поиск"), loadTimeout);
    auto *bar = child<PageBar>(QStringLiteral("PageBar1"));
    // Every form of the word: "Мнемоника" and "мнемоники".
    QTRY_COMPARE_WITH_TIMEOUT(bar->findCount()->text(), QStringLiteral("1 из 2"), 10000);
    QVERIFY(bar->findField()->isVisible());
    QCOMPARE(DMDB->ADOQLek->fieldByName(titleField).asString(), QStringLiteral("Лекция 2. Переменные и типы данных"));
    QVERIFY(m_dialogs->shown().isEmpty());
}

// The find field goes with the page: another course page finds its text
// again (no count of the last page stays), a page of the program's own closes
// it, and so does Escape in the page. Its buttons go to the next and the
// previous match.
void TestWebReading::findFieldFollowsThePageShown()
{
    m_course->exec(QStringLiteral("UPDATE files SET filename = 'reading/find.html' WHERE title LIKE 'Лекция 1.%'"));
    m_course->exec(QStringLiteral("UPDATE files SET filename = 'reading/find-once.html' WHERE title LIKE 'Лекция 2.%'"));
    start();
    auto *bar = child<PageBar>(QStringLiteral("PageBar1"));
    auto *next = child<QToolButton>(QStringLiteral("FindNext"));
    auto *previous = child<QToolButton>(QStringLiteral("FindPrevious"));
    QVERIFY(next && previous);
    clickRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Поиск"), loadTimeout);
    QTest::keyClick(FRMMain, Qt::Key_F, Qt::ControlModifier);
    Drive::typeText(bar->findField(), QStringLiteral("указатель"));
    QTRY_COMPARE_WITH_TIMEOUT(bar->findCount()->text(), QStringLiteral("1 из 3"), 10000);

    QVERIFY(previous->isVisible());
    QCOMPARE(previous->accessibleName(), QStringLiteral("Предыдущее совпадение"));
    QVERIFY2(previous->toolTip().contains(QStringLiteral("Shift+F3")), qPrintable(previous->toolTip()));
    QTest::mouseClick(next, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(bar->findCount()->text(), QStringLiteral("2 из 3"), 10000);
    QTest::mouseClick(next, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(bar->findCount()->text(), QStringLiteral("3 из 3"), 10000);
    QTest::mouseClick(previous, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(bar->findCount()->text(), QStringLiteral("2 из 3"), 10000);

    // Another page: its own count.
    clickRow(1);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Ещё поиск"), loadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(bar->findCount()->text(), QStringLiteral("1 из 1"), 10000);
    QVERIFY(bar->findField()->isVisible());

    // A page of the program's own (a test's step) closes the field.
    m_pane->showProgramPage(QStringLiteral("<!DOCTYPE html><html><body><h1>Тест</h1><p>указатель</p></body></html>"));
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Тест"), loadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!bar->findField()->isVisible(), 10000);
    QCOMPARE(bar->findCount()->text(), QString());

    // Escape in the page closes the field; then the page has the key again.
    clickRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Поиск"), loadTimeout);
    QTest::keyClick(FRMMain, Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(bar->findCount()->text(), QStringLiteral("1 из 3"), 10000);
    m_pane->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(m_pane->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!bar->findField()->isVisible());
    QCOMPARE(bar->findCount()->text(), QString());
    QVERIFY(m_pane->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(m_dialogs->shown().isEmpty());
}

void TestWebReading::followsLinkAndGoesBack()
{
    m_course->exec(QStringLiteral("UPDATE files SET filename = 'reading/links.html' WHERE title LIKE 'Лекция 1.%'"));
    start();
    auto *back = child<QToolButton>(QStringLiteral("Back"));
    auto *forward = child<QToolButton>(QStringLiteral("Forward"));
    clickRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Ссылки"), loadTimeout);
    // Back from the first page opened leads to the course's start page.
    QTRY_VERIFY(back->isEnabled());
    QVERIFY(!forward->isEnabled());

    // A click on the link, where the page draws it.
    const QVariantList box = evaluate(m_pane,
                                      QStringLiteral("(function(){var r=document.getElementById('next').getBoundingClientRect();"
                                                     "return [r.left + r.width / 2, r.top + r.height / 2];})()"))
                                 .toList();
    QCOMPARE(box.size(), 2);
    const QPoint onLink(qRound(box[0].toDouble() * m_pane->zoom()), qRound(box[1].toDouble() * m_pane->zoom()));
    QWidget *surface = m_pane->view()->focusProxy();
    QTest::mouseClick(surface, Qt::LeftButton, {}, onLink);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Лекция 2. Переменные и типы данных"), loadTimeout);
    // The page reached is an entry of the list: it is marked there.
    QTRY_COMPARE(m_grid->currentIndex().row(), 1);
    QTRY_VERIFY(back->isEnabled());

    // Back by its key, forward by its button.
    QTest::keyClick(FRMMain, Qt::Key_Left, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Ссылки"), loadTimeout);
    QTRY_COMPARE(m_grid->currentIndex().row(), 0);
    QTRY_VERIFY(forward->isEnabled());
    QTest::mouseClick(forward, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Лекция 2. Переменные и типы данных"), loadTimeout);
    // The mouse's side button goes back too.
    QTest::mouseClick(m_pane->view()->focusProxy(), Qt::BackButton, {}, QPoint(50, 50));
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Ссылки"), loadTimeout);
    QVERIFY(m_dialogs->shown().isEmpty());
}

void TestWebReading::placeKeptBetweenRuns()
{
    m_course->exec(QStringLiteral("UPDATE files SET filename = 'reading/long.html' WHERE title = 'Список литературы'"));
    start();
    QTest::mouseClick(child<QPushButton>(QStringLiteral("BitBtn3")), Qt::LeftButton);
    m_grid = child<DBGrid>(QStringLiteral("DBGrid3"));
    clickRow(1);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Длинная страница"), loadTimeout);
    auto *zoom = child<PageBar>(QStringLiteral("PageBar1"))->zoomButton();
    // Ctrl with the wheel over the page zooms in steps; Ctrl+0 goes back to 100 %.
    QWidget *surface = m_pane->view()->focusProxy();
    QWheelEvent wheel(QPointF(50, 50), surface->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface, &wheel);
    QCOMPARE(zoom->text(), QStringLiteral("110 %"));
    QTest::keyClick(FRMMain, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(zoom->text(), QStringLiteral("100 %"));
    QTest::keyClick(FRMMain, Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(FRMMain, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(zoom->text(), QStringLiteral("125 %"));
    m_pane->setFocus();
    QVERIFY(pageDownUntil(m_pane, 200));
    QTRY_VERIFY_WITH_TIMEOUT(m_pane->scrollPosition().y() > 200, 10000);
    QTest::qWait(500); // the last scroll step in
    const QPointF scrolled = m_pane->scrollPosition();
    // The list made wider by its splitter's handle.
    auto *splitter = child<QSplitter>(QStringLiteral("Splitter1"));
    QWidget *handle = splitter->handle(1);
    const int listWidth = splitter->sizes().constFirst();
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    QTest::mouseMove(handle, handle->rect().center() + QPoint(120, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center() + QPoint(120, 0));
    const int widened = splitter->sizes().constFirst();
    QVERIFY(widened > listWidth + 60);

    restart();
    // The page shown again without a click, where it was, at its zoom.
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Длинная страница"), loadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_pane->scrollPosition(), scrolled, 10000);
    zoom = child<PageBar>(QStringLiteral("PageBar1"))->zoomButton();
    QCOMPARE(zoom->text(), QStringLiteral("125 %"));
    QCOMPARE(m_pane->view()->zoomFactor(), 1.25);
    auto *tabs = child<QTabWidget>(QStringLiteral("PageControl1"));
    QCOMPARE(tabs->currentIndex(), 2);
    QCOMPARE(child<DBGrid>(QStringLiteral("DBGrid3"))->currentIndex().row(), 1);
    QCOMPARE(child<QSplitter>(QStringLiteral("Splitter1"))->sizes().constFirst(), widened);

    // A page that is gone is passed over quietly.
    QVERIFY(QFile::remove(htmlDir() + QStringLiteral("/reading/long.html")));
    restart();
    QTest::qWait(1000);
    QVERIFY(m_pane->lastPath().isEmpty());
    QCOMPARE(child<PageBar>(QStringLiteral("PageBar1"))->zoomButton()->text(), QStringLiteral("125 %"));
    QVERIFY(m_dialogs->shown().isEmpty());
    initTestCase(); // the page back for the other cases
}

void TestWebReading::savesPageAsPdf()
{
    start();
    clickRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Лекция 1. Введение в C++"), loadTimeout);
    const QString target = m_course->path() + QStringLiteral("/лекция.pdf");
    // The person names the file in the save dialog. The checks come after
    // it is answered: one failing inside would leave it open.
    QString title;
    Drive::DialogWatcher<QFileDialog> watcher([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        dialog->selectFile(target);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    QSignalSpy saved(m_pane, &BrowserPane::pdfSaved);
    child<PageBar>(QStringLiteral("PageBar1"))->saveAsPdf();
    QCOMPARE(watcher.seen(), 1);
    QCOMPARE(title, QStringLiteral("Сохранить как PDF"));
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, loadTimeout);
    QVERIFY(saved.first().at(1).toBool());
    QFile pdf(target);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
    QVERIFY(m_dialogs->shown().isEmpty());
}

void TestWebReading::unstyledPageReadableInEveryLook()
{
    m_course->exec(QStringLiteral("UPDATE files SET filename = 'reading/plain.html' WHERE title LIKE 'Лекция 1.%'"));
    start();
    QStringList failures;
    for (const QString &look : StyleManager::styleNames()) {
        QVERIFY(StyleManager::trySetStyle(look, false));
        QSignalSpy loaded(m_pane, &BrowserPane::loadFinished);
        clickRow(0);
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), loadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Страница без оформления"), loadTimeout);
        const QColor base = m_pane->palette().color(QPalette::Base);
        const auto [background, text] = drawnOn(base);
        const double ratio = contrast(background, text);
        // The page lies on the look's base, its text readable on it.
        if (ratio < 4.5 || QColor(background) != base)
            failures << QStringLiteral("%1: text %2 on %3, %4:1")
                            .arg(look, QColor(text).name(), QColor(background).name())
                            .arg(ratio, 0, 'f', 2);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

// The pane's own page, for an entry whose page is missing, follows a change
// of look at once, as a page of the course does.
// A page already on its way when the look changes is drawn in the new look:
// here the lecture asked for while the start page still loads, the look
// changed as the start page is in.
void TestWebReading::lookChangedWhileAPageLoadsReachesIt()
{
    start();
    QVERIFY(!m_pane->lastProgramPage().isEmpty()); // the start page, loading
    QSignalSpy loaded(m_pane, &BrowserPane::loadFinished);
    m_pane->navigate(htmlDir() + QStringLiteral("/reading/shape-0.html"));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), loadTimeout);
    QVERIFY(StyleManager::trySetStyle(QStringLiteral("Windows10 Dark"), false));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && !m_pane->isLoading() && m_pane->shownPage() == QStringLiteral("reading/shape-0.html"),
                             loadTimeout);
    QStringList failures;
    checkShape(0, QStringLiteral("Windows10 Dark"), failures);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
}

void TestWebReading::ownPageFollowsTheLook()
{
    m_course->exec(QStringLiteral("UPDATE files SET filename = 'reading/нет.html' WHERE title LIKE 'Лекция 1.%'"));
    start();
    QVERIFY(StyleManager::trySetStyle(QStringLiteral("Windows10"), false));
    clickRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(m_pane, QStringLiteral("(document.getElementById('refusal') || {}).innerText || ''")).toString(),
                              QStringLiteral("Страница не найдена: reading/нет.html"), loadTimeout);
    for (const QString &look : {QStringLiteral("Windows10 Dark"), QStringLiteral("Windows10")}) {
        QVERIFY(StyleManager::trySetStyle(look, false));
        const QColor base = m_pane->palette().color(QPalette::Base);
        const auto [background, text] = drawnOn(base);
        QCOMPARE(QColor(background), base);
        QVERIFY2(contrast(background, text) >= 4.5, qPrintable(look));
    }
    QVERIFY(m_dialogs->shown().isEmpty());
}

// The night mode is the reader's: kept in his reading memory across a
// restart of the window, whatever the course's look.
void TestWebReading::nightModeKeptAcrossRestart()
{
    m_course->exec(QStringLiteral("UPDATE files SET filename = 'reading/shape-1.html' WHERE title LIKE 'Лекция 1.%'"));
    start();
    const QColor day = Qt::white;   // the page's own paper, in every look
    const QColor night = Qt::black; // the same page at night, inverted
    clickRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Синий заголовок"), loadTimeout);
    QCOMPARE(QColor(drawnOn(day).first), day);
    auto *nightMode = child<QToolButton>(QStringLiteral("NightMode"));
    QVERIFY(!nightMode->isChecked());
    QTest::mouseClick(nightMode, Qt::LeftButton);
    QVERIFY(nightMode->isChecked());
    // The page open goes dark at once.
    QCOMPARE(QColor(drawnOn(night).first), night);

    for (bool on : {true, false}) {
        restart();
        QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Синий заголовок"), loadTimeout);
        nightMode = child<QToolButton>(QStringLiteral("NightMode"));
        QCOMPARE(nightMode->isChecked(), on);
        QCOMPARE(QColor(drawnOn(on ? night : day).first), on ? night : day);
        if (on)
            QTest::mouseClick(nightMode, Qt::LeftButton);
    }
    QVERIFY(m_dialogs->shown().isEmpty());
}

// Pages as teachers write them, in every look (and, at night, in a few:
// the look no longer counts): each drawn on its paper, every text on what
// it is drawn on at 4.5:1 at least. The page open follows each change of
// the look at once.
void TestWebReading::everyPageReadableInEveryLook_data()
{
    QTest::addColumn<bool>("night");
    QTest::addColumn<QStringList>("looks");
    QTest::newRow("looks") << false << StyleManager::styleNames();
    QTest::newRow("night mode") << true
                                << QStringList{QStringLiteral("Windows10"), QStringLiteral("Windows10 Dark"), QStringLiteral("Amakrits"),
                                               StyleManager::styleNames().constLast()};
}

void TestWebReading::everyPageReadableInEveryLook()
{
    QFETCH(bool, night);
    QFETCH(QStringList, looks);
    start();
    auto *nightMode = child<QToolButton>(QStringLiteral("NightMode"));
    QVERIFY(nightMode);
    if (nightMode->isChecked() != night)
        QTest::mouseClick(nightMode, Qt::LeftButton);
    QCOMPARE(nightMode->isChecked(), night);
    QCOMPARE(m_pane->nightMode(), night);
    // The page asked for, not the start page that may still be loading.
    const auto open = [this](int shape) {
        QSignalSpy loaded(m_pane, &BrowserPane::loadFinished);
        const QString page = QStringLiteral("reading/shape-%1.html").arg(shape);
        m_pane->navigate(htmlDir() + QLatin1Char('/') + page);
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && !m_pane->isLoading() && m_pane->shownPage() == page, loadTimeout);
    };
    open(0);
    QStringList failures;
    for (const QString &look : looks) {
        QVERIFY(StyleManager::trySetStyle(look, false));
        // The page open, without colours of its own, drawn anew in the look
        // without being opened again.
        checkShape(0, look + QStringLiteral(" (page open)"), failures);
        // The last one opened is the one without colours.
        for (int shape = int(std::size(pageShapes)) - 1; shape >= 0; --shape) {
            open(shape);
            checkShape(shape, look, failures);
        }
    }
    if (night)
        QTest::mouseClick(nightMode, Qt::LeftButton); // the other cases read by day
    for (const QString &failure : failures)
        qWarning("%s", qPrintable(failure));
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 texts or pages unreadable").arg(failures.size())));
}

// The page shown as drawn: its background and text, once drawn on `paper`,
// or as drawn after 10 s (the checks after it say what was). Looked at once
// drawn: on a slow machine the pane is drawn in software a moment after the
// page has loaded.
std::pair<QRgb, QRgb> TestWebReading::drawnOn(const QColor &paper)
{
    QWidget *shown = m_pane->view();
    std::pair<QRgb, QRgb> drawn;
    (void)QTest::qWaitFor(
        [&] {
            const QPoint corner = shown->mapTo(FRMMain, QPoint(0, 0));
            const QImage picture = FRMMain->windowHandle()
                                       ->screen()
                                       ->grabWindow(FRMMain->winId(), corner.x(), corner.y(), shown->width() - 20, shown->height())
                                       .toImage();
            // The text is the colour of the glyphs' cores.
            drawn = backgroundAndMark(picture, picture.rect(), 40);
            // A page just in may show its bare paper a moment before its
            // text.
            return QColor(drawn.first) == paper && drawn.second != drawn.first;
        },
        10000);
    return drawn;
}

// The page shown, `shape`, on its paper once drawn, its texts readable.
void TestWebReading::checkShape(int shape, const QString &look, QStringList &failures)
{
    const PageShape &page = pageShapes[shape];
    const QString where = look + QStringLiteral(", ") + QLatin1String(page.name);
    const QColor view = m_pane->view()->page()->backgroundColor();
    const bool night = m_pane->nightMode();
    QColor paper = view;
    if (page.paper == PageShape::White)
        paper = night ? QColor(Qt::black) : QColor(Qt::white);
    else if (page.paper == PageShape::Own)
        paper = QColor(0x1e, 0x1e, 0x1e);
    if (page.paper == PageShape::Look && !night && view != m_pane->palette().color(QPalette::Base))
        failures << where + QStringLiteral(": the view's background is not the look's base");
    const auto [background, text] = drawnOn(paper);
    if (QColor(background) != paper || contrast(background, text) < 4.5)
        failures
            << QStringLiteral("%1: drawn %2 on %3 (paper %4)").arg(where, QColor(text).name(), QColor(background).name(), paper.name());
    const QVariantList texts =
        evaluate(m_pane, QString::fromLatin1(textsScript).arg(view.red()).arg(view.green()).arg(view.blue())).toList();
    if (texts.size() < 2)
        failures << where + QStringLiteral(": texts not found");
    for (const QVariant &entry : texts) {
        const QVariantList item = entry.toList();
        const auto colour = [](const QVariant &value) {
            const QVariantList c = value.toList();
            return qRgb(c.value(0).toInt(), c.value(1).toInt(), c.value(2).toInt());
        };
        const double ratio = contrast(colour(item.value(1)), colour(item.value(2)));
        if (ratio < 4.5)
            failures << QStringLiteral("%1, \"%2\": %3 on %4, %5:1")
                            .arg(where, item.value(0).toString(), QColor(colour(item.value(1))).name(),
                                 QColor(colour(item.value(2))).name())
                            .arg(ratio, 0, 'f', 2);
    }
}

int main(int argc, char *argv[])
{
    // What the web engine needs before the application object exists.
    Startup::prepareApplication();
    Application app(argc, argv);
    TestWebReading test;
    return QTest::qExec(&test, argc, argv);
}

#include "web_reading.moc"

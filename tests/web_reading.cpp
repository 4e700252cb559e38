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

double luminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The page's background is its most common colour; its text, the colour
// of the glyphs' cores, is the one that stands out most from it among those
// drawn in more than a few pixels (the edges of glyphs are blends).
std::pair<QRgb, QRgb> backgroundAndText(const QImage &picture)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000];
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background))
            background = it.key();
    QRgb text = background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() >= 40 && contrast(it.key(), background) > contrast(text, background))
            text = it.key();
    return {background, text};
}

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
    void followsLinkAndGoesBack();
    void placeKeptBetweenRuns();
    void savesPageAsPdf();
    void unstyledPageReadableInEveryLook();

private:
    void start();
    void restart();
    template <typename T> T *child(const QString &name) const { return FRMMain->findChild<T *>(name); }
    void clickRow(int row);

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
    QString paragraphs;
    for (int i = 1; i <= 200; ++i)
        paragraphs += QStringLiteral("<p>Абзац %1 длинной страницы.</p>").arg(i);
    writePage(QStringLiteral("reading/long.html"), QStringLiteral("<title>Длинная</title>"),
              QStringLiteral("<h1>Длинная страница</h1>") + paragraphs);
}

void TestWebReading::init()
{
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

    // Moving in the list opens nothing; Enter opens the row's page.
    QTest::keyClick(m_grid, Qt::Key_Down);
    QTest::qWait(300);
    QVERIFY(m_pane->lastPath().isEmpty());
    QTest::keyClick(m_grid, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Лекция 2. Переменные и типы данных"), loadTimeout);
    // Space on another row opens it too.
    QTest::keyClick(m_grid, Qt::Key_Down);
    QTest::keyClick(m_grid, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Лекция 3. Управляющие конструкции"), loadTimeout);

    // Tab goes on to the page, where Page Down scrolls it.
    QTest::keyClick(m_grid, Qt::Key_Tab);
    QVERIFY(m_pane->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(pageDownUntil(m_pane, 100));

    // F6 goes between the list and the page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget(), m_grid);
    QTest::keyClick(m_grid, Qt::Key_F6);
    QVERIFY(m_pane->isAncestorOf(QApplication::focusWidget()));

    // From the page, Tab passes its links and reaches the navigator.
    auto *navigator = child<QWidget>(QStringLiteral("DBNavigator1"));
    for (int i = 0; i < 40 && !navigator->isAncestorOf(QApplication::focusWidget()); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::qWait(100); // the page moves its focus in its own time
    }
    QVERIFY(navigator->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("Первая запись"));
    // And Shift+Tab back: the page, then the list.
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
    // The person names the file in the save dialog.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Сохранить как PDF"));
        dialog->selectFile(target);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QSignalSpy saved(m_pane, &BrowserPane::pdfSaved);
    child<PageBar>(QStringLiteral("PageBar1"))->saveAsPdf();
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
        // Looked at once drawn: on a slow machine the pane is drawn in
        // software a moment after the page has loaded.
        QWidget *view = m_pane->view();
        const QColor base = m_pane->palette().color(QPalette::Base);
        QRgb background = 0;
        QRgb text = 0;
        const auto drawnOnBase = [&] {
            const QPoint corner = view->mapTo(FRMMain, QPoint(0, 0));
            const QImage picture = FRMMain->windowHandle()
                                       ->screen()
                                       ->grabWindow(FRMMain->winId(), corner.x(), corner.y(), view->width() - 20, view->height())
                                       .toImage();
            std::tie(background, text) = backgroundAndText(picture);
            return QColor(background) == base;
        };
        // Not drawn on it in 10 s: the check below says what was.
        (void)QTest::qWaitFor(drawnOnBase, 10000);
        const double ratio = contrast(background, text);
        // The page lies on the look's base, its text readable on it.
        if (ratio < 4.5 || QColor(background) != base)
            failures << QStringLiteral("%1: text %2 on %3, %4:1")
                            .arg(look, QColor(text).name(), QColor(background).name())
                            .arg(ratio, 0, 'f', 2);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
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

// The reader end to end on a real display: a student clicks a lecture in the
// main window and the real web engine shows its page.

#include "app/application.h"
#include "app/startup.h"
#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "data/dm.h"
#include "data/settings.h"
#include "reader/main.h"

#include "support/fixture.h"
#include "support/webpage.h"

#include <QPalette>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

constexpr int loadTimeout = 120000; // a first engine start on a busy machine

void readPageText(QWebEnginePage *page, QString &text)
{
    bool done = false;
    page->runJavaScript(QStringLiteral("document.body.innerText"), [&](const QVariant &result) {
        text = result.toString();
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, loadTimeout);
}

} // namespace

class TestWebReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { putSamplePagesBesideProgram(); }
    void clickedLectureIsShownByTheEngine();
    void firstStartShowsTheStartPage();
};

void TestWebReader::clickedLectureIsShownByTheEngine()
{
    CourseDir dir;
    DialogRecorder dialogs;
    Textbook textbook;
    FRMMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(FRMMain));
    // Drawn, and the engine started and shows a page, without OpenGL.
    QCOMPARE(WebPage::glDrivers(), QStringList());
    auto *pane = FRMMain->findChild<BrowserPane *>(QStringLiteral("WebBrowser1"));
    auto *grid = FRMMain->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
    QVERIFY(pane && grid);
    // Once the window is drawn the engine gets ready, showing the course's
    // start page and no page of the course yet.
    QTRY_VERIFY_WITH_TIMEOUT(pane->view(), loadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(pane->view()->title(), readSetting(*DMDB, FM_TITLE), loadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!pane->isLoading(), loadTimeout);
    QVERIFY(pane->lastPath().isEmpty());
    QCOMPARE(WebPage::glDrivers(), QStringList());

    QSignalSpy loaded(pane, &BrowserPane::loadFinished);
    QTest::mouseClick(FRMMain->findChild<QPushButton *>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    QCOMPARE(pane->lastPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/html/lectures/lecture1.html"));
    QVERIFY(pane->view());
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), loadTimeout);
    QVERIFY(loaded.first().first().toBool());
    QVERIFY2(pane->view()->title().contains(QStringLiteral("Лекция 1")), qPrintable(pane->view()->title()));
    QString text;
    readPageText(pane->view()->page(), text);
    QVERIFY(text.contains(QStringLiteral("Бьёрном Страуструпом")));
    QCOMPARE(WebPage::glDrivers(), QStringList());
    // The page's own background is the look's.
    QCOMPARE(pane->view()->page()->backgroundColor(), pane->palette().color(QPalette::Base));

    // The next lecture, clicked as before.
    loaded.clear();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), loadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(pane->view()->title().contains(QStringLiteral("Лекция 2")), loadTimeout);
    QVERIFY(dialogs.shown().isEmpty());
}

// A first start (nothing read in this course yet) shows the course's start
// page in the pane; its lecture link opens the lecture, marked in the list.
void TestWebReader::firstStartShowsTheStartPage()
{
    CourseDir dir;
    DialogRecorder dialogs;
    Textbook textbook;
    FRMMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(FRMMain));
    auto *pane = FRMMain->findChild<BrowserPane *>(QStringLiteral("WebBrowser1"));
    auto *grid = FRMMain->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
    QVERIFY(pane && grid);
    QTRY_VERIFY_WITH_TIMEOUT(pane->view(), loadTimeout);
    const QString title = readSetting(*DMDB, FM_TITLE);
    QVERIFY(!title.isEmpty());
    const auto pageText = [pane] {
        return WebPage::evaluate(pane, QStringLiteral("document.body ? document.body.innerText : ''"), 10000).toString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(pageText().contains(title), loadTimeout);
    const QString text = pageText();
    QVERIFY2(text.contains(QStringLiteral("Лекция 2. Переменные и типы данных")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Поиск по учебнику")));
    QVERIFY(pane->lastPath().isEmpty());
    // Drawn in the look's colours.
    QCOMPARE(WebPage::evaluate(pane, QStringLiteral("getComputedStyle(document.body).backgroundColor"), loadTimeout).toString(),
             QStringLiteral("rgb(%1, %2, %3)")
                 .arg(pane->palette().color(QPalette::Base).red())
                 .arg(pane->palette().color(QPalette::Base).green())
                 .arg(pane->palette().color(QPalette::Base).blue()));

    // A click on the second lecture's link, where the page draws it.
    const QVariantList box = WebPage::evaluate(pane,
                                               QStringLiteral("(function(){var r=document.querySelectorAll('#lectures a')[1]"
                                                              ".getBoundingClientRect();return [r.left + 5, r.top + r.height / 2];})()"),
                                               loadTimeout)
                                 .toList();
    QCOMPARE(box.size(), 2);
    const qint64 renderer = pane->view()->page()->renderProcessPid();
    QVERIFY(renderer > 0);
    const QPoint onLink(qRound(box[0].toDouble() * pane->zoom()), qRound(box[1].toDouble() * pane->zoom()));
    QTest::mouseClick(pane->view()->focusProxy(), Qt::LeftButton, {}, onLink);
    QTRY_COMPARE_WITH_TIMEOUT(pane->shownPage(), QStringLiteral("lectures/lecture2.html"), loadTimeout);
    // In the start page's renderer: the lecture waited for no second one.
    QCOMPARE(pane->view()->page()->renderProcessPid(), renderer);
    QCOMPARE(pane->lastPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/html/lectures/lecture2.html"));
    QCOMPARE(grid->currentIndex().row(), 1);
    QVERIFY(pane->lastProgramPage().isEmpty());
    QVERIFY(dialogs.shown().isEmpty());
}

int main(int argc, char *argv[])
{
    // What the web engine needs before the application object exists.
    Startup::prepareApplication();
    Application app(argc, argv);
    TestWebReader test;
    return QTest::qExec(&test, argc, argv);
}

#include "web_reader.moc"

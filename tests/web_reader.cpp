// The reader end to end on a real display: a student clicks a lecture in the
// main window and the real web engine shows its page.

#include "app/application.h"
#include "app/startup.h"
#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "data/dm.h"
#include "reader/main.h"

#include "support/fixture.h"
#include "support/webpage.h"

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
    // Once the window is drawn the engine gets ready, showing no page yet.
    QTRY_VERIFY_WITH_TIMEOUT(pane->view(), loadTimeout);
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

int main(int argc, char *argv[])
{
    // What the web engine needs before the application object exists.
    Startup::prepareApplication();
    Application app(argc, argv);
    TestWebReader test;
    return QTest::qExec(&test, argc, argv);
}

#include "web_reader.moc"

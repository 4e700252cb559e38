// The web module through its own interface, as a pane uses it: views of
// different page-access rules and course resolvers, each kept to its own.

#include "app/application.h"
#include "app/startup.h"
#include "controls/webengine.h"

#include "support/files.h"

#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>

namespace {

constexpr int loadTimeout = 120000; // a first engine start on a busy machine
constexpr int pageTimeout = 30000;  // a page's own work on a busy machine

// Two courses, each with its own page.html beside a secret.txt.
QTemporaryDir *courses = nullptr;

QString fileIn(const QString &course, const QString &path)
{
    const QString file = courses->filePath(course + u'/' + path);
    return QFileInfo::exists(file) ? file : QString();
}

QString firstCourse(const QString &path)
{
    return fileIn(QStringLiteral("first"), path);
}

QString secondCourse(const QString &path)
{
    return fileIn(QStringLiteral("second"), path);
}

bool everything(const QUrl &, const QUrl &)
{
    return true;
}

bool noSecrets(const QUrl &, const QUrl &target)
{
    return !target.path().contains(QLatin1String("secret"));
}

QByteArray utf8(const QString &)
{
    return QByteArrayLiteral("utf-8");
}

// A page that reads secret.txt beside it and says in its title whether it
// could.
QByteArray readingPage(const QString &name)
{
    return QStringLiteral("<!DOCTYPE html><html><head><title>%1: ждёт</title></head><body><script>"
                          "var x=new XMLHttpRequest();x.open('GET','secret.txt');"
                          "x.onload=function(){document.title=x.status==200?'%1: прочитано '+x.responseText:'%1: закрыто'};"
                          "x.onerror=function(){document.title='%1: закрыто'};x.send();"
                          "</script></body></html>")
        .arg(name)
        .toUtf8();
}

WebEngine *loadEngine()
{
    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/textbookweb"));
    auto entry = reinterpret_cast<WebEngine *(*)()>(library.resolve(WebEngine::entryPoint));
    return entry ? entry() : nullptr;
}

// Events a pane would act on; none matters here.
WebEngine::Events ignoredEvents()
{
    WebEngine::Events events;
    events.loadStarted = [] {};
    events.loadFinished = [](bool) {};
    events.outsideLink = [](const QUrl &) {};
    events.programRequest = [](const QUrl &) {};
    events.noPage = [](const QString &) {};
    events.crashed = [] {};
    events.urlChanged = [](const QUrl &) {};
    events.historyChanged = [] {};
    events.zoomStep = [](int) {};
    events.scrolled = [] {};
    events.highlightRequested = [](int) {};
    events.noteRequested = [] {};
    return events;
}

} // namespace

class TestWebEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { delete courses; }
    void eachViewKeepsItsRuleAndResolver();
};

void TestWebEngine::initTestCase()
{
    courses = new QTemporaryDir;
    QVERIFY(courses->isValid());
    writeFile(courses->filePath(QStringLiteral("first/page.html")), readingPage(QStringLiteral("первый")));
    writeFile(courses->filePath(QStringLiteral("first/secret.txt")), "one");
    writeFile(courses->filePath(QStringLiteral("second/page.html")), readingPage(QStringLiteral("второй")));
    writeFile(courses->filePath(QStringLiteral("second/secret.txt")), "two");
}

// The first view's rule and resolver made the engine's only profile, and a
// later view with others showed the first course's page, its secret read.
void TestWebEngine::eachViewKeepsItsRuleAndResolver()
{
    WebEngine *engine = loadEngine();
    QVERIFY(engine);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QObject context;
    QWebEngineView *first = engine->makeView(&window, &everything, &firstCourse, &utf8, &context, ignoredEvents());
    QWebEngineView *second = engine->makeView(&window, &noSecrets, &secondCourse, &utf8, &context, ignoredEvents());
    layout->addWidget(engine->widget(first));
    layout->addWidget(engine->widget(second));
    window.resize(400, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QUrl page(QStringLiteral("textbook://course/page.html"));
    engine->load(first, page);
    engine->load(second, page);
    QTRY_COMPARE_WITH_TIMEOUT(first->title(), QStringLiteral("первый: прочитано one"), loadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(second->title(), QStringLiteral("второй: закрыто"), pageTimeout);
}

int main(int argc, char *argv[])
{
    // What the web engine needs before the application object exists.
    Startup::prepareApplication();
    Application app(argc, argv);
    TestWebEngine test;
    return QTest::qExec(&test, argc, argv);
}

#include "web_engine.moc"

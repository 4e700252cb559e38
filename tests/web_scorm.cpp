// The run-time a package's own pages (SCOs) talk to, through the real
// engine: the answers of both APIs, values kept between visits and runs, a
// score among the student's results, and no API off the course's origin.

#include "app/application.h"
#include "app/startup.h"
#include "controls/browserpane.h"
#include "data/dm.h"
#include "data/pages.h"
#include "data/scorm.h"
#include "data/testresults.h"
#include "reader/main.h"

#include "support/fixture.h"
#include "support/webpage.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <memory>

namespace {

// QTRY checks return as soon as their condition holds, so a long limit costs time only when a
// check fails.
constexpr int loadTimeout = 120000; // a first engine start on a busy machine

// The folder beside the test program, not the working directory: pages are written and packages
// unpacked here, and open() names them relative to it.
QString htmlDir()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/html");
}

// Writes a page under html/, replacing an earlier one; name may hold folders, as in
// "scorm/sco.html". A failed QVERIFY leaves only this helper: the failure is recorded, but the
// caller runs on.
void writePage(const QString &name, const QString &body)
{
    QFile file(htmlDir() + QLatin1Char('/') + name);
    // Before open(), since QFile creates the file but not the folders on its path.
    QDir().mkpath(QFileInfo(file).path());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The bytes must match the charset the page declares, or the Cyrillic heading would be
    // misread. Text put in by arg() is not searched again, so a "%" in body stays as it is.
    file.write(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>SCO</title></head><body>%1</body></html>")
                   .arg(body)
                   .toUtf8());
}

// What the run-time keeps for `page` of the course (TDMDB::course()).
QJsonObject kept(const QString &course, const QString &page)
{
    // A missing file, broken JSON or an unknown page all end in an empty object, whose values read
    // as "" or 0. Callers can therefore poll this before anything has been stored.
    QFile file(Scorm::fileFor(course));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("pages")).toObject().value(page).toObject();
}

} // namespace

// Qt Test runs initTestCase() once, then init() and cleanup() around each test and around each
// data row, so every row begins with a new course. Tests call start(), then open() a page, then
// evaluate() calls in it; what should outlast the page is read from the store with kept() or from
// the results. Since the class with Q_OBJECT is declared in a .cpp file, its moc output has to be
// included at the end.
class TestWebScorm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void apiCallsAndAnswers_data();
    void apiCallsAndAnswers();
    void packageResumesWhereLeft();
    void minimalPackageRuns();
    void scoreBecomesOneResult();
    void damagedStoreIsKept();
    void noApiOffTheCourse();

private:
    // The helpers stay out of the private slots, or Qt Test would run them as tests.
    void start();
    void open(const QString &page);
    void recordAlerts();
    // Scripts should yield a string themselves, by join() or String(), so that one comparison
    // covers several answers. Needs the pane that start() finds.
    QString evaluate(const QString &script) { return WebPage::evaluate(m_pane, script, loadTimeout).toString(); }
    // Empty while nothing was alerted. The list lives in the top window of the document, so it
    // covers only the page shown now; read it before opening another.
    QString alertsShown() { return evaluate(QStringLiteral("(window.shownAlerts || []).join('; ')")); }

    // Made in init() except for the textbook, which start() makes, and released in cleanup() in
    // the opposite order.
    std::unique_ptr<CourseDir> m_course;
    std::unique_ptr<DialogRecorder> m_dialogs;
    std::unique_ptr<Textbook> m_textbook;
    // Not owned: looked up in the main form by each start(), because a test may close the program
    // and start it again.
    BrowserPane *m_pane = nullptr;
};

void TestWebScorm::initTestCase()
{
    // Pages are put in place once for all tests; no test changes those it did not write itself, so
    // they can share them.
    putSamplePagesBesideProgram();
    writePage(QStringLiteral("scorm/sco.html"), QStringLiteral("<h1>Страница пакета</h1>"));
    // The package as its zip has it, under html/ as an import puts it.
    QDir(htmlDir() + QStringLiteral("/golf2004")).removeRecursively();
    // Without an overwrite option unzip stops to ask about files that exist, so what an earlier
    // run unpacked has to go first.
    QDir(htmlDir() + QStringLiteral("/golf12")).removeRecursively();
    for (const auto &[zip, folder] :
         {std::pair{"RuntimeBasicCalls_SCORM20043rdEdition.zip", "golf2004"}, std::pair{"RuntimeMinimumCalls_SCORM12.zip", "golf12"}})
        QCOMPARE(QProcess::execute(QStringLiteral("unzip"),
                                   {QStringLiteral("-q"), QStringLiteral(PACKAGE_FIXTURES "/") + QLatin1String(zip), QStringLiteral("-d"),
                                    htmlDir() + QLatin1Char('/') + QLatin1String(folder)}),
                 0);
}

void TestWebScorm::init()
{
    // The course has to be there before start() makes the Textbook, and each test or row gets its
    // own, so no kept value or result passes from one to the next.
    m_course = std::make_unique<CourseDir>();
    m_dialogs = std::make_unique<DialogRecorder>();
    // The title matters: scoreBecomesOneResult() expects the result of scorm/sco.html to carry it.
    m_course->exec(QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Пакет: страница', 'scorm/sco.html', 1)"));
    m_course->exec(QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Гольф', 'golf2004/shared/launchpage.html', 1)"));
}

void TestWebScorm::cleanup()
{
    // The program goes first, while its course still exists: closing it with a page shown can
    // still store values, as packageResumesWhereLeft() checks.
    m_textbook.reset();
    m_dialogs.reset();
    m_course.reset();
}

// Starts the program on the course made by init(). Also used a second time within a test, after
// m_textbook.reset(), to play a restart.
void TestWebScorm::start()
{
    m_textbook = std::make_unique<Textbook>();
    FRMMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(FRMMain));
    m_pane = FRMMain->findChild<BrowserPane *>(QStringLiteral("WebBrowser1"));
    // The pane may have no web view yet when the window appears; recordAlerts() and evaluate()
    // need one, so the wait belongs here.
    QTRY_VERIFY_WITH_TIMEOUT(m_pane->view(), loadTimeout);
}

// Opens the page anew, as the catalogue does, and waits until it is in.
void TestWebScorm::open(const QString &page)
{
    // Navigation only begins here. The page's name is awaited before readyState, since the page
    // being left would already answer "complete" and the calls could reach the wrong document.
    m_pane->navigate(pagePath(page));
    QTRY_COMPARE_WITH_TIMEOUT(m_pane->shownPage(), page, loadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(QStringLiteral("document.readyState")), QStringLiteral("complete"), loadTimeout);
}

// A package's error messages are alerts: kept where the test reads them.
void TestWebScorm::recordAlerts()
{
    // Call after start(), which provides the view, and before open(): the script acts on documents
    // created later, not on the one already loaded. A restart brings a new view, so it must be
    // inserted again.
    QWebEngineScript alerts;
    alerts.setSourceCode(
        QStringLiteral("window.alert = function (m) { (window.top.shownAlerts = window.top.shownAlerts || []).push(String(m)); };"));
    // Ahead of the page's own scripts, so that an alert raised while loading is caught too.
    alerts.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The world of the page's scripts; in an isolated world the replaced alert would not be the
    // one they call.
    alerts.setWorldId(QWebEngineScript::MainWorld);
    // A package may raise its messages from a frame; the script gathers them all in the top
    // window, where alertsShown() looks.
    alerts.setRunsOnSubFrames(true);
    m_pane->view()->page()->scripts().insert(alerts);
}

// Each row holds a list of JavaScript calls and their answers joined by "|", in the order called.
// An empty answer leaves nothing between two bars: "|301|false" is an empty value, error 301, then
// a refused call.
void TestWebScorm::apiCallsAndAnswers_data()
{
    QTest::addColumn<QString>("calls");
    QTest::addColumn<QString>("answers");
    // The expected student and learner id: the USER variable, or the name of the home folder where
    // USER is not set.
    const QString user = qEnvironmentVariable("USER", QDir::home().dirName());
    // 1.2
    QTest::newRow("1.2 before initialize") << "API.LMSGetValue('cmi.core.lesson_status'), API.LMSGetLastError(),"
                                              "API.LMSSetValue('cmi.core.lesson_location', 'a'), API.LMSGetLastError(),"
                                              "API.LMSCommit(''), API.LMSFinish(''), API.LMSGetLastError()"
                                           << "|301|false|301|false|false|301";
    // The two empty values before the last 0 are suspend_data and launch_data: in 1.2 an element
    // not yet set reads as empty without an error.
    QTest::newRow("1.2 fresh values") << "API.LMSInitialize(''), API.LMSGetLastError(), API.LMSGetValue('cmi.core.entry'),"
                                         "API.LMSGetValue('cmi.core.lesson_status'), API.LMSGetValue('cmi.core.total_time'),"
                                         "API.LMSGetValue('cmi.core.student_id'), API.LMSGetValue('cmi.suspend_data'),"
                                         "API.LMSGetValue('cmi.launch_data'), API.LMSGetLastError()"
                                      << QStringLiteral("true|0|ab-initio|not attempted|0000:00:00.00|%1|||0").arg(user);
    // Only the number of names in the core list is compared, but the score list in full. Setting a
    // _children element gives 402, not the 403 of a read-only element.
    QTest::newRow("1.2 children") << "API.LMSInitialize(''), API.LMSGetValue('cmi.core._children').split(',').length,"
                                     "API.LMSGetValue('cmi.core.score._children'), API.LMSSetValue('cmi.core._children', 'x'),"
                                     "API.LMSGetLastError()"
                                  << "true|11|raw,min,max|false|402";
    // Refused writes answer false with 403; reading a write-only element answers an empty value
    // with 404.
    QTest::newRow("1.2 read-only and write-only")
        << "API.LMSInitialize(''), API.LMSSetValue('cmi.core.student_id', 'x'), API.LMSGetLastError(),"
           "API.LMSSetValue('cmi.core.total_time', '0000:01:00'), API.LMSGetLastError(), API.LMSGetValue('cmi.core.exit'),"
           "API.LMSGetLastError(), API.LMSGetValue('cmi.core.session_time'), API.LMSGetLastError()"
        << "true|false|403|false|403||404||404";
    // A name that does not exist and the objectives, which are not offered, get the same 401 in
    // 1.2; the 2004 API tells such cases apart.
    QTest::newRow("1.2 unknown element") << "API.LMSInitialize(''), API.LMSGetValue('cmi.core.nothing'), API.LMSGetLastError(),"
                                            "API.LMSGetValue('cmi.objectives._count'), API.LMSGetLastError(),"
                                            "API.LMSGetErrorString('401')"
                                         << "true||401||401|Not implemented error";
    // 4097 characters are one more than the 4096 that 1.2 allows for suspend_data. The last answer
    // shows that a refused status leaves the old value in place.
    QTest::newRow("1.2 wrong values")
        << "API.LMSInitialize(''), API.LMSSetValue('cmi.core.lesson_status', 'done'), API.LMSGetLastError(),"
           "API.LMSSetValue('cmi.core.score.raw', 'many'), API.LMSGetLastError(), API.LMSSetValue('cmi.core.session_time', '1h'),"
           "API.LMSGetLastError(), API.LMSSetValue('cmi.core.exit', 'later'), API.LMSGetLastError(),"
           "API.LMSSetValue('cmi.suspend_data', 'x'.repeat(4097)), API.LMSGetLastError(),"
           "API.LMSGetValue('cmi.core.lesson_status')"
        << "true|false|405|false|405|false|405|false|405|false|405|not attempted";
    // The score is passed as a number, as packages do, not only as text; it must be accepted and
    // read back as 75.
    QTest::newRow("1.2 values read back") << "API.LMSInitialize(''), API.LMSSetValue('cmi.core.lesson_location', 'p3'),"
                                             "API.LMSSetValue('cmi.core.score.raw', 75), API.LMSSetValue('cmi.suspend_data', 'x=1'),"
                                             "API.LMSGetValue('cmi.core.lesson_location'), API.LMSGetValue('cmi.core.score.raw'),"
                                             "API.LMSGetValue('cmi.suspend_data'), API.LMSCommit(''), API.LMSGetLastError()"
                                          << "true|true|true|true|p3|75|x=1|true|0";
    // A second LMSInitialize fails with 101 but leaves the session open, so the first LMSFinish
    // still answers true. After it, reading and finishing again both give 301, as before the
    // start.
    QTest::newRow("1.2 after finish") << "API.LMSInitialize(''), API.LMSInitialize(''), API.LMSGetLastError(), API.LMSFinish(''),"
                                         "API.LMSGetValue('cmi.core.entry'), API.LMSGetLastError(), API.LMSFinish(''),"
                                         "API.LMSGetLastError()"
                                      << "true|false|101|true||301|false|301";
    // The argument must be an empty string; anything else gives 201 and opens no session.
    QTest::newRow("1.2 argument") << "API.LMSInitialize('x'), API.LMSGetLastError()"
                                  << "false|201";
    // 2004
    QTest::newRow("2004 before initialize")
        << "API_1484_11.GetValue('cmi.location'), API_1484_11.GetLastError(), API_1484_11.SetValue('cmi.location', 'a'),"
           "API_1484_11.GetLastError(), API_1484_11.Commit(''), API_1484_11.GetLastError(), API_1484_11.Terminate(''),"
           "API_1484_11.GetLastError()"
        << "|122|false|132|false|142|false|112";
    // Unlike 1.2, an element without a value is an error here: location and score.raw read as
    // empty with 403, while the elements with a default before them leave the error at 0.
    QTest::newRow("2004 fresh values")
        << "API_1484_11.Initialize(''), API_1484_11.GetValue('cmi.entry'), API_1484_11.GetValue('cmi.completion_status'),"
           "API_1484_11.GetValue('cmi.success_status'), API_1484_11.GetValue('cmi.total_time'),"
           "API_1484_11.GetValue('cmi.learner_id'), API_1484_11.GetValue('cmi._version'), API_1484_11.GetLastError(),"
           "API_1484_11.GetValue('cmi.location'), API_1484_11.GetLastError(), API_1484_11.GetValue('cmi.score.raw'),"
           "API_1484_11.GetLastError()"
        << QStringLiteral("true|ab-initio|unknown|unknown|PT0H0M0S|%1|1.0|0||403||403").arg(user);
    QTest::newRow("2004 initialize twice") << "API_1484_11.Initialize(''), API_1484_11.Initialize(''), API_1484_11.GetLastError(),"
                                              "API_1484_11.GetErrorString('103')"
                                           << "true|false|103|Already Initialized";
    // The numbers are shifted against 1.2: here 404 is read-only and 405 write-only, and writing
    // _children counts as read-only.
    QTest::newRow("2004 read-only and write-only")
        << "API_1484_11.Initialize(''), API_1484_11.SetValue('cmi.learner_id', 'x'), API_1484_11.GetLastError(),"
           "API_1484_11.SetValue('cmi.score._children', 'x'), API_1484_11.GetLastError(),"
           "API_1484_11.GetValue('cmi.session_time'), API_1484_11.GetLastError(), API_1484_11.GetValue('cmi.exit'),"
           "API_1484_11.GetLastError(), API_1484_11.GetValue('cmi.score._children')"
        << "true|false|404|false|404||405||405|scaled,raw,min,max";
    // Three kinds of failure: 401 for an unknown name, 402 for a known element that is not kept,
    // and 301 for an empty name or a _children of an element that has none.
    QTest::newRow("2004 unknown and unkept elements")
        << "API_1484_11.Initialize(''), API_1484_11.GetValue('cmi.nothing'), API_1484_11.GetLastError(),"
           "API_1484_11.GetValue('cmi.interactions._count'), API_1484_11.GetLastError(), API_1484_11.GetValue(''),"
           "API_1484_11.GetLastError(), API_1484_11.GetValue('cmi.location._children'), API_1484_11.GetLastError()"
        << "true||401||402||301||301";
    // 406 is a value of the wrong form, 407 one of the right form but out of range: a scaled score
    // of 2 is a number, yet must lie between -1 and 1. The 1.2 way of writing time is refused too.
    QTest::newRow("2004 wrong values")
        << "API_1484_11.Initialize(''), API_1484_11.SetValue('cmi.completion_status', 'done'), API_1484_11.GetLastError(),"
           "API_1484_11.SetValue('cmi.score.scaled', '2'), API_1484_11.GetLastError(),"
           "API_1484_11.SetValue('cmi.session_time', '00:01:00'), API_1484_11.GetLastError(),"
           "API_1484_11.SetValue('cmi.score.raw', 'ten'), API_1484_11.GetLastError(),"
           "API_1484_11.GetValue('cmi.completion_status')"
        << "true|false|406|false|407|false|406|false|406|unknown";
    // Five times true: Initialize and four SetValue calls, the navigation request among them.
    QTest::newRow("2004 values read back")
        << "API_1484_11.Initialize(''), API_1484_11.SetValue('cmi.location', 4), API_1484_11.SetValue('cmi.score.scaled', '0.5'),"
           "API_1484_11.SetValue('cmi.session_time', 'PT1M30S'), API_1484_11.SetValue('adl.nav.request', 'suspendAll'),"
           "API_1484_11.GetValue('cmi.location'), API_1484_11.GetValue('cmi.score.scaled'), API_1484_11.Commit(''),"
           "API_1484_11.GetLastError()"
        << "true|true|true|true|true|4|0.5|true|0";
    // Each call has its own code after the end, one above its code before the start (122 and 123,
    // 132 and 133). Initialize gives 104: an ended session cannot be opened again on the same page
    // load.
    QTest::newRow("2004 after terminate")
        << "API_1484_11.Initialize(''), API_1484_11.Terminate(''), API_1484_11.GetValue('cmi.entry'),"
           "API_1484_11.GetLastError(), API_1484_11.SetValue('cmi.location', 'a'), API_1484_11.GetLastError(),"
           "API_1484_11.Commit(''), API_1484_11.GetLastError(), API_1484_11.Terminate(''), API_1484_11.GetLastError(),"
           "API_1484_11.Initialize(''), API_1484_11.GetLastError()"
        << "true|true||123|false|133|false|143|false|113|false|104";
    // The run-time answers only for the page shown.
    QTest::newRow("another page's values") << "['scorm%2Fsco.html', 'lectures%2Flecture1.html'].map(function (page) {"
                                              " try { var r = new XMLHttpRequest(); r.open('GET', '/?scorm=load&page=' + page, false);"
                                              " r.send(); return r.status + ' ' + ('token' in JSON.parse(r.responseText));"
                                              " } catch (e) { return 'refused'; } }).join('|')"
                                           << "200 true|refused";
}

// Each row on the page anew: a call after another, and what each answered.
void TestWebScorm::apiCallsAndAnswers()
{
    QFETCH(QString, calls);
    QFETCH(QString, answers);
    if (!m_textbook)
        start();
    open(QStringLiteral("scorm/sco.html"));
    // Array elements are evaluated from left to right, so each GetLastError answers for the call
    // before it. The "%2F" in the last row survives, as arg() does not search the text it inserts.
    QCOMPARE(evaluate(QStringLiteral("[%1].join('|')").arg(calls)), answers);
    // Left for the next row, as the reader leaves it.
    open(QStringLiteral("lectures/lecture1.html"));
}

// The golf package's SCO: its calls raise none of its error messages, its
// place is kept when the reader leaves it, and it starts there again, also
// after a restart.
void TestWebScorm::packageResumesWhereLeft()
{
    start();
    // Before the first open(), so that messages raised while the package loads count as well.
    recordAlerts();

    const QString sco = QStringLiteral("golf2004/shared/launchpage.html");
    // Held in a local, as the store is also polled while the program is closed.
    const QString course = DMDB->course();
    open(sco);
    // The package fills its frame by script after loading, hence the wait. Section -2 keeps the
    // last two parts of the address: ".../Playing/Playing.html" gives "Playing/Playing.html".
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(QStringLiteral("String(document.getElementById('contentFrame').src)")).section(u'/', -2),
                              QStringLiteral("Playing/Playing.html"), 10000);
    // Two pages on with the package's own button.
    evaluate(QStringLiteral("document.getElementById('butNext').click(); document.getElementById('butNext').click(); ''"));
    // No wait needed: click() runs the button's handler before it returns, and the frame's src is
    // set by then.
    QCOMPARE(evaluate(QStringLiteral("String(document.getElementById('contentFrame').src)")).section(u'/', -2),
             QStringLiteral("Playing/Scoring.html"));
    QCOMPARE(alertsShown(), QString());

    // Left for another page: the package ends its session as it goes.
    open(QStringLiteral("lectures/lecture1.html"));
    // Polled, because the store may be written after the next page is in. The location is the
    // package's page index counted from 0, so two steps on from the first page give "2".
    QTRY_COMPARE_WITH_TIMEOUT(kept(course, sco).value(QStringLiteral("location")).toString(), QStringLiteral("2"), 10000);
    QCOMPARE(kept(course, sco).value(QStringLiteral("exit")).toString(), QStringLiteral("suspend"));
    QCOMPARE(kept(course, sco).value(QStringLiteral("completion")).toString(), QStringLiteral("incomplete"));

    // Opened again: asked whether to go on where it was, it goes on there.
    const auto contentPage = [this] {
        return evaluate(QStringLiteral("String(document.getElementById('contentFrame').src)")).section(u'/', -2);
    };
    open(sco);
    QTRY_COMPARE_WITH_TIMEOUT(contentPage(), QStringLiteral("Playing/Scoring.html"), 10000);
    // "resume" rather than "ab-initio", because the last visit ended with exit "suspend".
    QCOMPARE(evaluate(QStringLiteral("[API_1484_11.GetValue('cmi.entry'), API_1484_11.GetValue('cmi.location')].join('|')")),
             QStringLiteral("resume|2"));
    // A page on, and the program closed with the package shown.
    evaluate(QStringLiteral("document.getElementById('butNext').click(); ''"));
    QCOMPARE(contentPage(), QStringLiteral("Playing/OtherScoring.html"));
    // No page is opened in between, so the store must get the "3" from the closing itself. m_pane
    // is not used again until start() has looked it up anew.
    m_textbook.reset();
    QTRY_COMPARE_WITH_TIMEOUT(kept(course, sco).value(QStringLiteral("location")).toString(), QStringLiteral("3"), 10000);

    start();
    recordAlerts();
    open(sco);
    QTRY_COMPARE_WITH_TIMEOUT(contentPage(), QStringLiteral("Playing/OtherScoring.html"), 10000);
    QCOMPARE(evaluate(QStringLiteral("[API_1484_11.GetValue('cmi.entry'), API_1484_11.GetValue('cmi.location')].join('|')")),
             QStringLiteral("resume|3"));
    // Covers the opening after the restart; the first one was checked above, before its page was
    // left.
    QCOMPARE(alertsShown(), QString());
    // The time of each visit added up.
    QVERIFY(kept(course, sco).value(QStringLiteral("total")).toDouble() > 0);
}

// The 1.2 package whose every page is a SCO that begins and ends its
// session: it finds the API in its own window, and its end is kept.
void TestWebScorm::minimalPackageRuns()
{
    start();
    recordAlerts();
    const QString sco = QStringLiteral("golf12/Playing/Playing.html");
    const QString course = DMDB->course();
    open(sco);
    // The test does not call LMSInitialize itself: error 0 shows that the page has found the API
    // and opened the session. Otherwise the answer would be "|301".
    QCOMPARE(evaluate(QStringLiteral("[API.LMSGetValue('cmi.core.entry'), API.LMSGetLastError()].join('|')")),
             QStringLiteral("ab-initio|0"));
    QCOMPARE(alertsShown(), QString());
    open(QStringLiteral("lectures/lecture1.html"));
    // The page sets no status, so the default is what gets stored. It still proves that an entry
    // was written, as a missing one would read as an empty string.
    QTRY_COMPARE_WITH_TIMEOUT(kept(course, sco).value(QStringLiteral("status")).toString(), QStringLiteral("not attempted"), 10000);
}

// A score and a status at the end of an attempt: one result in "Мои
// результаты", whatever the commits before it; another attempt, another.
void TestWebScorm::scoreBecomesOneResult()
{
    start();
    open(QStringLiteral("scorm/sco.html"));
    // Eight calls, eight times true. The score of 8 between 0 and 10 gives (8 - 0) / (10 - 0) = 80
    // %, and the two commits before Terminate must not add results of their own.
    QCOMPARE(evaluate(QStringLiteral("[API_1484_11.Initialize(''), API_1484_11.SetValue('cmi.score.raw', '8'),"
                                     "API_1484_11.SetValue('cmi.score.min', '0'), API_1484_11.SetValue('cmi.score.max', '10'),"
                                     "API_1484_11.SetValue('cmi.success_status', 'passed'), API_1484_11.Commit(''),"
                                     "API_1484_11.Commit(''), API_1484_11.Terminate('')].join('|')")),
             QStringLiteral("true|true|true|true|true|true|true|true"));
    QList<TestResult> results = TestResults::load(DMDB->course());
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.at(0).title, QStringLiteral("Пакет: страница"));
    QCOMPARE(results.at(0).test, QStringLiteral("scorm/sco.html"));
    QCOMPARE(results.at(0).percent, 80);

    // Leaving the page adds nothing; a 1.2 attempt with a status only does.
    open(QStringLiteral("lectures/lecture1.html"));
    open(QStringLiteral("scorm/sco.html"));
    // No score this time: "failed" alone makes a result, with 0 %.
    QCOMPARE(evaluate(QStringLiteral("[API.LMSInitialize(''), API.LMSSetValue('cmi.core.lesson_status', 'failed'),"
                                     "API.LMSCommit(''), API.LMSFinish('')].join('|')")),
             QStringLiteral("true|true|true|true"));
    results = TestResults::load(DMDB->course());
    // Two in all shows both that leaving the page after the first attempt added none and that the
    // second attempt did not replace the first.
    QCOMPARE(results.size(), 2);
    QCOMPARE(results.at(1).percent, 0);

    FRMMain->findChild<QAction *>(QStringLiteral("N12"))->trigger();
    const QString shown = m_pane->lastProgramPage();
    // The points come from raw and max, the percentage from the result. The whole page is printed
    // if the row is not found.
    QVERIFY2(shown.contains(QStringLiteral("<td>Пакет: страница</td><td>8 из 10 баллов</td><td>80 %</td>")), qPrintable(shown));
}

// A store that cannot be read is said so to the page, and left as it is.
void TestWebScorm::damagedStoreIsKept()
{
    start();
    // Written after start(), which gives the course its name, but before the page is opened, so
    // that its first Initialize meets the damaged file.
    const QString store = Scorm::fileFor(DMDB->course());
    QDir().mkpath(QFileInfo(store).path());
    QFile damaged(store);
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // JSON cut off after a page's key, as a broken write could leave it.
    damaged.write("{\"pages\": {\"scorm/sco.html\": ");
    // Flushes the text to disk before the page asks for it, and lets the same QFile be opened for
    // reading below.
    damaged.close();
    open(QStringLiteral("scorm/sco.html"));
    // Initialize fails with 101 instead of starting from empty values, and GetDiagnostic names the
    // file to the page.
    QCOMPARE(evaluate(QStringLiteral("[API_1484_11.Initialize(''), API_1484_11.GetLastError(), API_1484_11.GetDiagnostic('')].join('|')")),
             QStringLiteral("false|101|Ответы страниц курса не прочитаны: файл %1 повреждён").arg(store));
    QVERIFY(damaged.open(QIODevice::ReadOnly));
    // Byte for byte as before: a new, empty store written over it would lose whatever could still
    // be recovered.
    QCOMPARE(damaged.readAll(), QByteArray("{\"pages\": {\"scorm/sco.html\": "));
    QVERIFY(QFile::remove(store));
}

// Pages of the program's own get no API, nor do frames of another origin in
// a course page.
void TestWebScorm::noApiOffTheCourse()
{
    start();
    // Watching begins before the page is shown, so that its end of loading cannot be missed.
    QSignalSpy loaded(m_pane, &BrowserPane::loadFinished);
    m_pane->showProgramPage(QStringLiteral("<!DOCTYPE html><html><body><h1>Своя</h1></body></html>"));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), loadTimeout);
    QCOMPARE(evaluate(QStringLiteral("typeof window.API + ' ' + typeof window.API_1484_11")), QStringLiteral("undefined undefined"));

    // A data: frame has an origin of its own and cannot touch its parent's document, so it posts
    // what it sees and the parent puts that in its title. writePage() sets the title "SCO", so the
    // wait below ends only once the message has come.
    writePage(QStringLiteral("scorm/framed.html"),
              QStringLiteral("<iframe id=\"inline\" src=\"data:text/html,<script>parent.postMessage(typeof API + ' ' + "
                             "typeof API_1484_11, '*')</script>\"></iframe>"
                             "<script>addEventListener('message', function (e) { document.title = e.data; });</script>"));
    open(QStringLiteral("scorm/framed.html"));
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(QStringLiteral("document.title")), QStringLiteral("undefined undefined"), 10000);
    // The course page itself has both.
    QCOMPARE(evaluate(QStringLiteral("typeof window.API + ' ' + typeof window.API_1484_11")), QStringLiteral("object object"));
}

// Written out instead of QTEST_MAIN, which would make a plain Qt application itself and leave no
// place for the preparation before it.
int main(int argc, char *argv[])
{
    // What the web engine needs before the application object exists.
    Startup::prepareApplication();
    Application app(argc, argv);
    // Declared after the application, so it is destroyed first, while the application still
    // exists.
    TestWebScorm test;
    // The exit code is the number of failed tests, 0 when all pass; the arguments let a single
    // test or row be chosen.
    return QTest::qExec(&test, argc, argv);
}

#include "web_scorm.moc"

// Self-check tests taken on a real display, with the keyboard alone: the
// pages the program makes, their forms answered through the engine, the
// look's colours, and markup in a question kept in the sandbox.

#include "app/application.h"
#include "app/startup.h"
#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "data/dm.h"
#include "data/pages.h"
#include "data/testresults.h"
#include "reader/main.h"

#include "support/drive.h"
#include "support/fixture.h"
#include "support/webpage.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// An upper limit, not a delay: the QTRY macros go on as soon as their condition holds, so a fast
// machine loses no time by it.
constexpr int loadTimeout = 120000; // a first engine start on a busy machine

// Three questions whose order the tests rely on: a choice whose first option is right, a statement
// that is true, and a word to fill in. Changing an answer, its place or the number of questions
// also changes the expected "из 3" texts, the score and the scripts in finishQuiz().
const QString quiz = u"::Размер::Сколько байт занимает int? {\n=4 байта#Верно.\n~2 байта\n~8 байт\n}\n\n"
                     "::Указатели::Указатель хранит адрес другой переменной. {T#Указатель хранит именно адрес.}\n\n"
                     "Оператор {=sizeof} возвращает размер типа в байтах.\n"_s;

// A script's value in the page shown.
QVariant evaluate(BrowserPane *pane, const QString &script)
{
    return WebPage::evaluate(pane, script, loadTimeout);
}

// The text of the element `selector` picks in the page shown.
QString text(BrowserPane *pane, const QString &selector)
{
    // A missing element gives an empty string, not a script error, so a caller can keep polling
    // while one page gives way to the next. Line breaks and runs of spaces become single spaces,
    // and expected texts have to be written that way. The selector lands between single quotes and
    // must hold none itself.
    return evaluate(pane, u"(document.querySelector('%1') || {}).innerText || ''"_s.arg(selector)).toString().simplified();
}

// A key as the keyboard sends it: to a list open in the page, else to the
// widget with the focus.
void press(Qt::Key key)
{
    // An open list is a popup window of its own, so a key sent to the page's widget would not
    // reach it. With no list open there must be a focus widget, which is why start() waits for the
    // window to be active.
    QWidget *list = QApplication::activePopupWidget();
    QTest::keyClick(list ? list : QApplication::focusWidget(), key);
}

} // namespace

// Each test runs the whole program on a temporary course: init() builds the folder with one quiz
// in it, a test adds what else it needs and then calls start(), which opens the window and finds
// the pane. From there the test acts through the lists, keys or scripts, and reads the outcome
// back from the page with text() and evaluate(). Pages arrive asynchronously, so each step waits
// for a text or focus that only the next page has before it acts again.
class TestWebSelfCheck : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test knows init() and cleanup() by name and runs them around each test function, and
    // around each data row, so no state passes from one row to the next.
    void init();
    void cleanup();
    void takenWithTheKeyboardAlone();
    void chosenFromTheCoursesTests();
    void markupInAQuestionRunsNoScript();
    void pairsChosenWithTheKeyboard();
    // Qt Test pairs a slot ending in _data with the test of the same name and runs that test once
    // per row.
    void markupInAQuestionKeepsTheTest_data();
    void markupInAQuestionKeepsTheTest();
    void coursePageCannotAnswerTheTest_data();
    void coursePageCannotAnswerTheTest();
    void bigProgramPageIsShownWhole();

private:
    // Helpers stay out of the private slots, as Qt Test would run them there as tests of their
    // own.
    void start();
    void finishQuiz();
    void writePage(const QString &name, const QString &text);
    void addEntry(const QString &title, const QString &file, int type);
    // The page's element that has the focus: its name and value.
    QString focused() { return evaluate(m_pane, u"document.activeElement.name + '=' + document.activeElement.value"_s).toString(); }

    // Declared in the order they are made, so that even without cleanup() the members are
    // destroyed in reverse: the program first, the course last.
    std::unique_ptr<CourseDir> m_dir;
    std::unique_ptr<DialogRecorder> m_dialogs;
    std::unique_ptr<Textbook> m_textbook;
    // Not owned here; start() looks it up anew for each test's window.
    BrowserPane *m_pane = nullptr;
};

void TestWebSelfCheck::init()
{
    m_dir = std::make_unique<CourseDir>();
    m_dialogs = std::make_unique<DialogRecorder>();
    QDir().mkpath(m_dir->path() + u"/html"_s);
    setHtmlFolder(m_dir->path() + u"/html/"_s);
    writePage(u"lecture.html"_s, u"<meta charset=\"utf-8\"><h1>Лекция</h1>"_s);
    writePage(u"quiz.gift"_s, quiz);
    // The sample course's own entries go, so the quiz is row 0 of its list and an entry a test
    // adds with type 1 is row 1. The row numbers in the tests depend on this.
    m_dir->exec(u"DELETE FROM files"_s);
    addEntry(u"Тест по лекции 2"_s, u"quiz.gift"_s, 1);
}

void TestWebSelfCheck::cleanup()
{
    // The program goes first, while the course it runs on and the recorder of its dialogs still
    // exist; the folder goes last.
    m_textbook.reset();
    m_dialogs.reset();
    setHtmlFolder(QString());
    m_dir.reset();
}

void TestWebSelfCheck::start()
{
    m_textbook = std::make_unique<Textbook>();
    FRMMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(FRMMain));
    m_pane = Drive::child<BrowserPane>(FRMMain, "WebBrowser1");
    // The pane gets its view some time after the window shows, so nothing may be asked of a page
    // before this holds.
    QTRY_VERIFY_WITH_TIMEOUT(m_pane->view(), loadTimeout);
    FRMMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FRMMain));
}

void TestWebSelfCheck::writePage(const QString &name, const QString &text)
{
    QFile file(m_dir->path() + u"/html/"_s + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// The type decides which list shows the entry: the tests find type 1 in DBGrid1 behind BitBtn1,
// and type 3 in DBGrid3 behind BitBtn3.
void TestWebSelfCheck::addEntry(const QString &title, const QString &file, int type)
{
    m_dir->exec(u"INSERT INTO files (title, filename, type) VALUES (?, ?, ?)"_s, {title, file, type});
}

void TestWebSelfCheck::takenWithTheKeyboardAlone()
{
    start();
    Drive::click(FRMMain, "BitBtn1");
    auto *grid = Drive::child<DBGrid>(FRMMain, "DBGrid1");
    grid->setFocus(Qt::TabFocusReason);
    // Return opens the current row, here the quiz, the only entry.
    QTest::keyClick(grid, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#progress"_s), u"Вопрос 1 из 3"_s, loadTimeout);
    QCOMPARE(text(m_pane, u"h1"_s), u"Тест по лекции 2"_s);
    // In the look's colours.
    QCOMPARE(evaluate(m_pane, u"getComputedStyle(document.body).backgroundColor"_s).toString(),
             u"rgb(%1, %2, %3)"_s.arg(m_pane->palette().color(QPalette::Base).red())
                 .arg(m_pane->palette().color(QPalette::Base).green())
                 .arg(m_pane->palette().color(QPalette::Base).blue()));

    // Tab goes on to the page, where the first option has the focus.
    QTest::keyClick(grid, Qt::Key_Tab);
    // The focus is awaited before each key, since a key sent too early would go to whatever had
    // the focus before. "a=0" reads as the field named a with the value 0, the first option.
    QTRY_COMPARE(focused(), u"a=0"_s);
    press(Qt::Key_Space); // "4 байта"
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#verdict"_s), u"Верно."_s, loadTimeout);
    QTRY_COMPARE(focused(), u"do=next"_s);
    press(Qt::Key_Return);

    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#progress"_s), u"Вопрос 2 из 3"_s, loadTimeout);
    QTRY_COMPARE(focused(), u"a=0"_s);
    press(Qt::Key_Down); // "Неверно"
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#verdict"_s), u"Неверно."_s, loadTimeout);
    QCOMPARE(text(m_pane, u"#right"_s), u"Верный ответ: «Верно»"_s);
    QCOMPARE(text(m_pane, u".feedback"_s), u"Указатель хранит именно адрес."_s);
    QTRY_COMPARE(focused(), u"do=next"_s);
    press(Qt::Key_Return);

    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#progress"_s), u"Вопрос 3 из 3"_s, loadTimeout);
    // The text field is named t and is still empty, hence nothing after the equals sign.
    QTRY_COMPARE(focused(), u"t="_s);
    // The space makes this a different word from "sizeof", so the answer counts as wrong.
    Drive::typeText(QApplication::focusWidget(), u"Size Of"_s);
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#verdict"_s), u"Неверно."_s, loadTimeout);
    QCOMPARE(text(m_pane, u"#right"_s), u"Верный ответ: sizeof"_s);
    QTRY_COMPARE(focused(), u"do=next"_s);
    press(Qt::Key_Return);

    // Only the first of the three answers was right: 1 / 3 is 33.3 %, shown as 33 %.
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#score"_s), u"Результат: 33 % — 1 из 3 баллов"_s, loadTimeout);
    // The review lists just the two questions answered wrongly, with a blank where the third one's
    // answer stood. The expected text is simplified as text() does it, so its line breaks compare
    // as spaces.
    QCOMPARE(text(m_pane, u"#review"_s),
             u"Указатель хранит адрес другой переменной.\nВаш ответ: Неверно\nВерный ответ: Верно\n"
             "Оператор _______ возвращает размер типа в байтах.\nВаш ответ: Size Of\nВерный ответ: sizeof"_s.simplified());
    QTRY_COMPARE(focused(), u"do=again"_s);
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#progress"_s), u"Вопрос 1 из 3"_s, loadTimeout);
    QVERIFY(m_dialogs->shown().isEmpty());
}

void TestWebSelfCheck::chosenFromTheCoursesTests()
{
    addEntry(u"Лекция"_s, u"lecture.html"_s, 1);
    start();
    Drive::click(FRMMain, "BitBtn1");
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid1"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"h1"_s), u"Лекция"_s, loadTimeout);
    Drive::click(FRMMain, "BitBtn5");
    // The two words of the heading, then a single row: the lecture is left out although it has the
    // same type as the quiz.
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#tests"_s), u"Тест Раздел Тест по лекции 2 Лекции"_s, loadTimeout);
    evaluate(m_pane, u"document.querySelector('#tests a').click()"_s);
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#progress"_s), u"Вопрос 1 из 3"_s, loadTimeout);
}

void TestWebSelfCheck::markupInAQuestionRunsNoScript()
{
    // Both the failing image and the script element would change the title if they ran, which
    // makes the title the thing to check. The second question has no [html] marker, and the third
    // takes typed text.
    writePage(u"html.gift"_s,
              u"[html]<b>Жирный</b> <img src=x onerror=\"document.title='взлом'\">"
              "<script>document.title='взлом'</script> вопрос {T}\n\n"
              "Простой <b>текст</b> {T}\n\n"
              "[html]Напишите <i>слово</i> {=да}"_s);
    addEntry(u"Разметка"_s, u"html.gift"_s, 3);
    start();
    Drive::click(FRMMain, "BitBtn3");
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid3"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#question b"_s), u"Жирный"_s, loadTimeout);
    // The image's error would come after the question is already shown, so the title is read only
    // after a pause.
    QTest::qWait(500);
    QCOMPARE(evaluate(m_pane, u"document.title"_s).toString(), u"Разметка"_s);
    evaluate(m_pane, u"document.querySelector('input[name=a]').checked = true; document.querySelector('#answer').click()"_s);
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#verdict"_s), u"Верно."_s, loadTimeout);
    evaluate(m_pane, u"document.querySelector('#next').click()"_s);
    // Without a marker, markup is text.
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#question"_s), u"Простой <b>текст</b>"_s, loadTimeout);
    // Value 1 is "Неверно", a wrong answer on purpose: it brings this question and its literal
    // tags into the review checked at the end.
    evaluate(m_pane, u"document.querySelector('input[name=a][value=\"1\"]').checked = true; document.querySelector('#answer').click()"_s);
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#verdict"_s), u"Неверно."_s, loadTimeout);
    evaluate(m_pane, u"document.querySelector('#next').click()"_s);
    // What the student types is text in an [html] question too.
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#question i"_s), u"слово"_s, loadTimeout);
    evaluate(m_pane, u"document.querySelector('input[name=t]').value = '<b>нет</b>'; document.querySelector('#answer').click()"_s);
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#verdict"_s), u"Неверно."_s, loadTimeout);
    evaluate(m_pane, u"document.querySelector('#next').click()"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!text(m_pane, u"#score"_s).isEmpty(), loadTimeout);
    QVERIFY2(text(m_pane, u"#review"_s).contains(u"Ваш ответ: <b>нет</b> Верный ответ: да"_s), qPrintable(text(m_pane, u"#review"_s)));
    // Neither the second question's tags nor the typed ones became elements. The first question
    // has a real bold word, but it was answered rightly and so is not in the review.
    QCOMPARE(evaluate(m_pane, u"document.querySelectorAll('#review b').length"_s).toInt(), 0);
}

// A matching question's boxes share one list of the right sides: Down
// opens it in a box, Return takes the choice, and Return sends the form.
void TestWebSelfCheck::pairsChosenWithTheKeyboard()
{
    writePage(u"match.gift"_s, u"Сопоставьте. {\n=один -> 1\n=два -> 2\n=три -> 3\n}\n"_s);
    addEntry(u"Сопоставление"_s, u"match.gift"_s, 3);
    start();
    Drive::click(FRMMain, "BitBtn3");
    auto *grid = Drive::child<DBGrid>(FRMMain, "DBGrid3");
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#progress"_s), u"Вопрос 1 из 1"_s, loadTimeout);
    QTest::keyClick(grid, Qt::Key_Tab);
    // The boxes are named m0, m1 and m2, one for each left side, and have an empty value until
    // something is chosen.
    QTRY_COMPARE(focused(), u"m0="_s);
    press(Qt::Key_Down); // the list opens at its first choice
    QTRY_VERIFY(QApplication::activePopupWidget());
    press(Qt::Key_Return);
    QTRY_COMPARE(focused(), u"m0=1"_s);
    press(Qt::Key_Tab);
    QTRY_COMPARE(focused(), u"m1="_s);
    press(Qt::Key_Down);
    QTRY_VERIFY(QApplication::activePopupWidget());
    // The list opened at its first choice, so one more Down reaches the second; the third box
    // needs two more.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    QTRY_COMPARE(focused(), u"m1=2"_s);
    press(Qt::Key_Tab);
    QTRY_COMPARE(focused(), u"m2="_s);
    press(Qt::Key_Down);
    QTRY_VERIFY(QApplication::activePopupWidget());
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    QTRY_COMPARE(focused(), u"m2=3"_s);
    // While a list is still open press() would send Return to it, and the form would not be sent.
    QTRY_VERIFY(!QApplication::activePopupWidget());
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#verdict"_s), u"Верно."_s, loadTimeout);
}

// The quiz answered right to its end ("4 байта", "Верно", "sizeof"), its
// buttons clicked from a script.
void TestWebSelfCheck::finishQuiz()
{
    Drive::click(FRMMain, "BitBtn1");
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid1"), 0);
    // One script per question, in the quiz's order. The selector takes the first radio button,
    // which is the right one in both of the first two questions.
    const QStringList answers{u"document.querySelector('input[name=a]').checked = true"_s,
                              u"document.querySelector('input[name=a]').checked = true"_s,
                              u"document.querySelector('input[name=t]').value = 'sizeof'"_s};
    for (int i = 0; i < answers.size(); ++i) {
        // The number must have moved on to i + 1 before the script runs, or it would act on the
        // page before.
        QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#progress"_s), u"Вопрос %1 из 3"_s.arg(i + 1), loadTimeout);
        evaluate(m_pane, answers.at(i) + u"; document.querySelector('#answer').click()"_s);
        QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#verdict"_s), u"Верно."_s, loadTimeout);
        evaluate(m_pane, u"document.querySelector('#next').click()"_s);
    }
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#score"_s), u"Результат: 100 % — 3 из 3 баллов"_s, loadTimeout);
}

// A question's markup moves the pane nowhere: not to a course page, not to
// another test.
void TestWebSelfCheck::markupInAQuestionKeepsTheTest_data()
{
    QTest::addColumn<QString>("address");
    // The backslashes are GIFT escapes for the colon and the equals sign, which have a meaning in
    // that format; the question's markup gets the plain address.
    QTest::newRow("на страницу курса") << u"textbook\\://course/lecture.html"_s;
    QTest::newRow("в программу") << u"textbook\\://program/start?test\\=quiz.gift"_s;
}

void TestWebSelfCheck::markupInAQuestionKeepsTheTest()
{
    QFETCH(QString, address);
    writePage(u"refresh.gift"_s,
              u"[html]Вопрос <i>с обновлением</i> <meta http-equiv\\=\"refresh\" content\\=\"0;url\\=%1\"> {T}\n"_s.arg(address));
    addEntry(u"Обновление"_s, u"refresh.gift"_s, 3);
    start();
    // Watching starts before the test is opened. Opening it from the list is no program request,
    // so the count has to stay at 0.
    QSignalSpy requests(m_pane, &BrowserPane::programRequested);
    Drive::click(FRMMain, "BitBtn3");
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid3"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#question i"_s), u"с обновлением"_s, loadTimeout);
    // The refresh had time to come.
    QTest::qWait(2000);
    QCOMPARE(text(m_pane, u"h1"_s), u"Обновление"_s);
    QCOMPARE(text(m_pane, u"#question i"_s), u"с обновлением"_s);
    QCOMPARE(requests.count(), 0);
    // Its own form still answers.
    evaluate(m_pane, u"document.querySelector('input[name=a]').checked = true; document.querySelector('#answer').click()"_s);
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#verdict"_s), u"Верно."_s, loadTimeout);
    // Back and forward find the steps again.
    m_pane->go(-1);
    // Joined by a bar, both facts are checked on one try: the verdict is gone (nothing before the
    // bar) and the question is back.
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#verdict"_s) + u'|' + text(m_pane, u"#question i"_s), u"|с обновлением"_s, loadTimeout);
    m_pane->go(1);
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#verdict"_s), u"Верно."_s, loadTimeout);
}

// A course page shown after a test cannot send the test's forms: no result
// is added, the pane stays on the page.
void TestWebSelfCheck::coursePageCannotAnswerTheTest_data()
{
    QTest::addColumn<QString>("page");
    // Two ways for a page to leave by itself, with no click: a refresh after 0 seconds, and a form
    // that its own script sends.
    QTest::newRow("обновление") << u"<meta http-equiv=\"refresh\" content=\"0;url=textbook://program/test?step=0\">"_s;
    QTest::newRow("форма") << u"<form id=\"f\" action=\"textbook://program/test\"><input name=\"step\" value=\"0\">"
                              "<input name=\"do\" value=\"again\"></form><script>document.getElementById('f').submit()</script>"_s;
}

void TestWebSelfCheck::coursePageCannotAnswerTheTest()
{
    QFETCH(QString, page);
    writePage(u"hostile.html"_s, u"<meta charset=\"utf-8\"><title>Чужая</title><h1>Чужая страница</h1>"_s + page);
    addEntry(u"Чужая"_s, u"hostile.html"_s, 1);
    start();
    finishQuiz();
    // The finished quiz left one result; this is the count that the course page must not raise.
    const qsizetype results = TestResults::load(DMDB->course()).size();
    QCOMPARE(results, 1);
    // Made only after the quiz is done, so that it counts nothing but what the course page sets
    // off.
    QSignalSpy requests(m_pane, &BrowserPane::programRequested);
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid1"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"h1"_s), u"Чужая страница"_s, loadTimeout);
    QTest::qWait(2000);
    QCOMPARE(text(m_pane, u"h1"_s), u"Чужая страница"_s);
    QCOMPARE(m_pane->shownPage(), u"hostile.html"_s);
    QCOMPARE(requests.count(), 0);
    QCOMPARE(TestResults::load(DMDB->course()).size(), results);
}

// A page of the program's bigger than a data URL holds (2 MB) shows whole.
void TestWebSelfCheck::bigProgramPageIsShownWhole()
{
    start();
    QString body;
    const int lines = 60000;
    for (int i = 0; i < lines; ++i)
        body += u"<p>Вариант ответа номер %1, довольно длинный.</p>"_s.arg(i);
    body += u"<p id=\"end\">Конец страницы</p>"_s;
    // Guards the test's own premise. Each line takes about 85 bytes in UTF-8, as a Cyrillic letter
    // takes two, so 60000 lines come to some 5 MB, well above the limit of 3 MB asked for here.
    QVERIFY(body.toUtf8().size() > 3 * 1024 * 1024);
    m_pane->showProgramPage(
        u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Большая</title></head><body>%1</body></html>"_s.arg(body));
    // The marked paragraph is the last in the body, so finding it shows that the page was not cut
    // short.
    QTRY_COMPARE_WITH_TIMEOUT(text(m_pane, u"#end"_s), u"Конец страницы"_s, loadTimeout);
    // The 60000 lines and the closing paragraph, 60001 in all.
    QCOMPARE(evaluate(m_pane, u"document.querySelectorAll('p').length"_s).toInt(), lines + 1);
}

int main(int argc, char *argv[])
{
    // What the web engine needs before the application object exists.
    Startup::prepareApplication();
    Application app(argc, argv);
    TestWebSelfCheck test;
    // Qt Test reads the arguments too, so a single test can be run by giving its name.
    return QTest::qExec(&test, argc, argv);
}
#include "web_selfcheck.moc"

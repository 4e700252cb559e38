// Self-check tests as a student takes them in the main window: from a
// test's entry and from "Тест", answered right and wrong, the score and the
// review, and the results kept for the next run. Offscreen the pane has no
// engine: the pages the program makes are read here as the engine would
// show them, and their forms sent as the engine would send them.

#include "admin/IE.h"
#include "admin/admin.h"
#include "admin/modifi.h"
#include "admin/opendialog.h"
#include "admin/setup.h"
#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "controls/form.h"
#include "data/dm.h"
#include "data/pages.h"
#include "data/searchindex.h"
#include "data/testresults.h"
#include "reader/main.h"
#include "reader/searchlist.h"

#include "support/drive.h"
#include "support/fixture.h"
#include "support/programpage.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextDocument>
#include <QUrlQuery>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace ProgramPage;

namespace {

const QString quiz = uR"(// Лекция 2
$CATEGORY: Типы данных

::Размер::Сколько байт занимает int на большинстве систем? {
  =4 байта#Верно.
  ~2 байта#Так было на 16-разрядных системах.
  ~8 байт
}

::Указатели::Указатель хранит <адрес> другой переменной. {T#Указатель хранит именно адрес.}

Оператор {=sizeof} возвращает размер типа в байтах.
)"_s;

// Answers the quiz above: the first and third right, the second wrong; the
// last verdict is left shown.
void answerQuiz()
{
    QVERIFY(shownText().contains(u"Вопрос 1 из 3 Сколько байт занимает int на большинстве систем?"_s));
    Form().choose(u"4 байта"_s).press(u"Ответить"_s);
    // The option's feedback says what the verdict says: said once.
    QVERIFY2(shownText().endsWith(u"8 байт Верно. Далее"_s), qPrintable(shownText()));
    Form().press(u"Далее"_s);
    // Plain text is shown as written, markup characters included.
    QVERIFY(shownText().contains(u"Вопрос 2 из 3 Указатель хранит <адрес> другой переменной."_s));
    Form().choose(u"Неверно"_s).press(u"Ответить"_s);
    QVERIFY2(shownText().contains(u"Неверно. Указатель хранит именно адрес. Верный ответ: «Верно»"_s), qPrintable(shownText()));
    Form().press(u"Далее"_s);
    QVERIFY(shownText().contains(u"Вопрос 3 из 3 Оператор _______ возвращает размер типа в байтах."_s));
    Form().type(u" SizeOf "_s).press(u"Ответить"_s);
}

} // namespace

class TestSelfCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void takenFromItsEntryScoredAndKeptForTheNextRun();
    void testButtonStartsTheCurrentTestOrListsThem();
    void testButtonWithoutTestsSaysSo();
    void brokenTestShowsItsFirstError();
    void pageFromHistoryAnswersNothing();
    void entryEditorSaysWhatAChosenTestHolds_data();
    void entryEditorSaysWhatAChosenTestHolds();
    void administrationChecksEveryTest();
    void sampleCourseHasTwoTests();
    void searchResultThatIsATestStartsIt();
    void matchingIsReviewedPairByPair_data();
    void matchingIsReviewedPairByPair();
    void resultsThatCannotBeKeptAreSaidSo();
    void largeTestsAreTaken();
    void shuffleIsACourseWideChoice();
    void resultIsKeptOncePerAttempt_data();
    void resultIsKeptOncePerAttempt();
    void emptyAnswerIsAskedAbout_data();
    void emptyAnswerIsAskedAbout();
    void verdictSaysEachThingOnce_data();
    void verdictSaysEachThingOnce();
    void formulasReachThePageAsWritten();
    void largestMatchingQuestionOffersOneList();
    void testIsReadWhileTheWindowGoesOn();
    void errorOnAPageOfTheTestIsShown();

private:
    void startTest(const QString &gift);
    void start();
    void writePage(const QString &name, const QString &text);
    void addEntry(const QString &title, const QString &file, int type = 1);

    std::unique_ptr<CourseDir> m_dir;
    std::unique_ptr<DialogRecorder> m_dialogs;
    std::unique_ptr<Textbook> m_textbook;
};

void TestSelfCheck::initTestCase()
{
    BrowserPane::setEngineEnabled(false);
}

void TestSelfCheck::init()
{
    m_dir = std::make_unique<CourseDir>();
    m_dialogs = std::make_unique<DialogRecorder>();
    QDir().mkpath(m_dir->path() + u"/html"_s);
    setHtmlFolder(m_dir->path() + u"/html/"_s);
    writePage(u"lecture.html"_s, u"<p>Лекция</p>"_s);
    writePage(u"quiz.gift"_s, quiz);
}

void TestSelfCheck::cleanup()
{
    m_textbook.reset();
    m_dialogs.reset();
    setHtmlFolder(QString());
    OpenDialog::setResponder({});
    m_dir.reset();
}

void TestSelfCheck::start()
{
    m_textbook = std::make_unique<Textbook>();
    m_dialogs->clear();
    FRMMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(FRMMain));
}

void TestSelfCheck::writePage(const QString &name, const QString &text)
{
    QFile file(m_dir->path() + u"/html/"_s + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

void TestSelfCheck::addEntry(const QString &title, const QString &file, int type)
{
    m_dir->exec(u"DELETE FROM files WHERE type = ?"_s, {type});
    m_dir->exec(u"INSERT INTO files (title, filename, type) VALUES (?, ?, ?)"_s, {title, file, type});
}

void TestSelfCheck::takenFromItsEntryScoredAndKeptForTheNextRun()
{
    addEntry(u"Тест по лекции 2"_s, u"quiz.gift"_s);
    start();
    Drive::click(FRMMain, "BitBtn1");
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid1"), 0);
    QVERIFY(testShown());
    QVERIFY(pane()->lastPath().isEmpty()); // taken, not shown as a file
    answerQuiz();
    Form().press(u"Результат"_s);

    QVERIFY2(shownText().contains(u"Результат: 67 % — 2 из 3 баллов"_s), qPrintable(shownText()));
    // Only the wrong answer is reviewed, with the right one.
    QVERIFY(shownText().contains(u"Ошибки Указатель хранит <адрес> другой переменной. Ваш ответ: Неверно Верный ответ: Верно"_s));
    QVERIFY(!shownText().contains(u"Сколько байт"_s));
    QVERIFY(Form().hasForm());

    // Once more, all right.
    Form().press(u"Пройти ещё раз"_s);
    QVERIFY(testShown());
    Form().choose(u"4 байта"_s).press(u"Ответить"_s);
    Form().press(u"Далее"_s);
    Form().choose(u"Верно"_s).press(u"Ответить"_s);
    Form().press(u"Далее"_s);
    Form().type(u"sizeof"_s).press(u"Ответить"_s);
    QVERIFY(shownText().contains(u"Верно."_s));
    Form().press(u"Результат"_s);
    QVERIFY(shownText().contains(u"Результат: 100 % — 3 из 3 баллов Все ответы верны."_s));

    // The next run lists both, newest first, from the user's folder; the
    // course is not written.
    const QByteArray course = [&] {
        QFile database(m_dir->databasePath());
        return database.open(QIODevice::ReadOnly) ? database.readAll() : QByteArray();
    }();
    m_textbook.reset();
    start();
    auto *menu = Drive::child<QMenu>(FRMMain, "N11");
    QCOMPARE(menu->title(), u"Тест"_s);
    QCOMPARE(menu->actions().value(1)->text(), u"Мои результаты"_s);
    menu->actions().value(1)->trigger();
    const QString results = shownText();
    const qsizetype full = results.indexOf(u"Тест по лекции 2 3 из 3 баллов 100 %"_s);
    const qsizetype first = results.indexOf(u"Тест по лекции 2 2 из 3 баллов 67 %"_s);
    QVERIFY2(full > 0 && first > full, qPrintable(results));
    QVERIFY(QFile::exists(TestResults::fileFor(m_dir->databasePath())));
    QFile database(m_dir->databasePath());
    QVERIFY(database.open(QIODevice::ReadOnly));
    QCOMPARE(database.readAll(), course);
}

void TestSelfCheck::testButtonStartsTheCurrentTestOrListsThem()
{
    addEntry(u"Тест по лекции 2"_s, u"quiz.gift"_s, 3);
    addEntry(u"Лекция"_s, u"lecture.html"_s, 1);
    start();

    // In lectures the current entry is no test: the course's tests to choose.
    Drive::click(FRMMain, "BitBtn1");
    Drive::click(FRMMain, "BitBtn5");
    QCOMPARE(shownText(), u"Тесты учебника Тест Раздел Тест по лекции 2 Разное"_s);
    followLink(u"Тест по лекции 2"_s);
    QVERIFY(testShown());
    QVERIFY(shownText().startsWith(u"Тест по лекции 2 Вопрос 1 из 3"_s));

    // Among "Разное" it is the current entry: "Тест" takes it at once, also
    // from the menu.
    Drive::click(FRMMain, "BitBtn3");
    pane()->navigate(pagePath(u"lecture.html"_s));
    Drive::child<QAction>(FRMMain, "N4")->trigger();
    QVERIFY(testShown());
    QVERIFY(shownText().startsWith(u"Тест по лекции 2 Вопрос 1 из 3"_s));
    QVERIFY(m_dialogs->shown().isEmpty());
}

void TestSelfCheck::testButtonWithoutTestsSaysSo()
{
    m_dir->exec(u"DELETE FROM files WHERE filename LIKE '%.gift'"_s);
    start();
    Drive::click(FRMMain, "BitBtn5");
    QCOMPARE(m_dialogs->texts(), QStringList{u"В учебнике пока нет тестов"_s});
    Drive::child<QAction>(FRMMain, "N12")->trigger();
    QCOMPARE(shownText(), u"Мои результаты Вы ещё не проходили тестов этого учебника."_s);
}

void TestSelfCheck::brokenTestShowsItsFirstError()
{
    // The first question is good, but the file is not taken as a test of one.
    writePage(u"broken.gift"_s, u"A {T}\n\nB {~a ~b}\n"_s);
    addEntry(u"Сломанный тест"_s, u"broken.gift"_s);
    start();
    Drive::click(FRMMain, "BitBtn1");
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid1"), 0);
    QVERIFY(testShown());
    QCOMPARE(shownText(), u"Ошибка в тесте broken.gift, строка 3: у вопроса нет верного ответа"_s);
    QVERIFY(!Form().hasForm());

    addEntry(u"Пропавший тест"_s, u"gone.gift"_s);
    m_textbook.reset();
    start();
    Drive::click(FRMMain, "BitBtn1");
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid1"), 0);
    QVERIFY(testShown());
    QCOMPARE(shownText(), u"Ошибка в тесте gone.gift: файл не найден"_s);
}

void TestSelfCheck::pageFromHistoryAnswersNothing()
{
    addEntry(u"Тест по лекции 2"_s, u"quiz.gift"_s);
    start();
    Drive::click(FRMMain, "BitBtn1");
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid1"), 0);
    QVERIFY(testShown());
    Form first;
    Form().choose(u"2 байта"_s).press(u"Ответить"_s);
    Form().press(u"Далее"_s);
    // The first question's page, gone back to, answered again.
    first.choose(u"4 байта"_s).press(u"Ответить"_s);
    QVERIFY(shownText().contains(u"Вопрос 2 из 3"_s));
    QVERIFY(!shownText().contains(u"Верно."_s));
}

void TestSelfCheck::entryEditorSaysWhatAChosenTestHolds_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("said");
    QTest::newRow("a test") << u"quiz.gift"_s << u"3 вопроса: с одним ответом — 1, верно/неверно — 1, с коротким ответом — 1"_s;
    QTest::newRow("a broken test") << u"broken.gift"_s << u"Ошибка в тесте broken.gift, строка 3: у вопроса нет верного ответа"_s;
    QTest::newRow("a page is no test") << u"lecture.html"_s << QString();
}

void TestSelfCheck::entryEditorSaysWhatAChosenTestHolds()
{
    QFETCH(QString, file);
    QFETCH(QString, said);
    writePage(u"broken.gift"_s, u"A {T}\n\nB {~a ~b}\n"_s);
    start();
    Drive::openTopicsEditor("BitBtn1");
    Drive::click(FRMModifi, "BitBtn2");
    OpenDialog::setResponder([&] { return htmlFolder() + file; });
    Drive::click(FRMIE, "Button1");
    QCOMPARE(Drive::text(FRMIE, "Edit3"), file);
    QCOMPARE(m_dialogs->texts(), said.isEmpty() ? QStringList() : QStringList{said});
}

void TestSelfCheck::administrationChecksEveryTest()
{
    writePage(u"broken.gift"_s, u"A {T}\n\nB {~a ~b}\n"_s);
    addEntry(u"Тест по лекции 2"_s, u"quiz.gift"_s, 1);
    addEntry(u"Сломанный тест"_s, u"broken.gift"_s, 3);
    start();
    FormBehaviour::showForm(FRMAdmin);
    Drive::click(FRMAdmin, "BitBtn4");
    QCOMPARE(m_dialogs->texts(),
             QStringList{u"Тест по лекции 2 (quiz.gift): 3 вопроса: с одним ответом — 1, верно/неверно — 1, с коротким ответом — 1\n"
                         "Сломанный тест (broken.gift): Ошибка в тесте broken.gift, строка 3: у вопроса нет верного ответа"_s});
}

// The sample course as it is built: its two tests read whole.
void TestSelfCheck::sampleCourseHasTwoTests()
{
    setHtmlFolder(QString());
    putSamplePagesBesideProgram();
    start();
    FormBehaviour::showForm(FRMAdmin);
    Drive::click(FRMAdmin, "BitBtn4");
    QCOMPARE(m_dialogs->texts(),
             QStringList{u"Тест к лекции 2. Переменные и типы данных (tests/lecture2.gift): 7 вопросов: с одним ответом — 2, "
                         "с несколькими ответами — 1, верно/неверно — 1, с коротким ответом — 1, на сопоставление — 1, числовые — 1\n"
                         "Тест к лекции 3. Управляющие конструкции (tests/lecture3.gift): 6 вопросов: с одним ответом — 2, "
                         "верно/неверно — 1, на сопоставление — 1, числовые — 1, эссе — 1"_s});
}

// A test is found by its title, and opening it from the results starts it,
// as a click on its entry does.
void TestSelfCheck::searchResultThatIsATestStartsIt()
{
    setHtmlFolder(QString());
    putSamplePagesBesideProgram();
    start();
    // The index is read after the first paint.
    QVERIFY(
        QTest::qWaitFor([] { return !DMDB->search()->search(u"управляющие"_s).hits.isEmpty() && !DMDB->search()->isRefreshing(); }, 20000));
    auto *field = Drive::child<QLineEdit>(FRMMain, "SearchEdit1");
    field->setFocus();
    Drive::typeText(field, u"тест лекции 3"_s);
    auto *list = Drive::child<SearchList>(FRMMain, "SearchList1");
    // The index answers on a thread of its own.
    QTRY_COMPARE(list->model()->index(0, 0).data().toString(), u"Тест к лекции 3. Управляющие конструкции"_s);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(testShown());
    QVERIFY2(shownText().startsWith(u"Тест к лекции 3. Управляющие конструкции Вопрос 1 из 6"_s), qPrintable(shownText()));
    QVERIFY(m_dialogs->shown().isEmpty());
}

void TestSelfCheck::matchingIsReviewedPairByPair_data()
{
    QTest::addColumn<QStringList>("picked"); // left side, then its choice
    QTest::addColumn<QString>("given");
    QTest::newRow("one pair of three") << QStringList{u"int"_s, u"4 байта"_s} << u"bool → —; int → 4 байта; double → —"_s;
    QTest::newRow("none") << QStringList() << u"нет ответа"_s;
}

// The review shows what was chosen for each left side, "—" for one left
// unchosen, and "нет ответа" when none was.
void TestSelfCheck::matchingIsReviewedPairByPair()
{
    QFETCH(QStringList, picked);
    QFETCH(QString, given);
    writePage(u"match.gift"_s, u"Сопоставьте тип и размер. {\n=bool -> 1 байт\n=int -> 4 байта\n=double -> 8 байт\n}\n"_s);
    addEntry(u"Сопоставление"_s, u"match.gift"_s);
    start();
    Drive::click(FRMMain, "BitBtn1");
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid1"), 0);
    QVERIFY(testShown());
    Form form;
    for (qsizetype i = 0; i + 1 < picked.size(); i += 2)
        form.pick(picked.at(i), picked.at(i + 1));
    form.press(u"Ответить"_s);
    if (picked.isEmpty()) // nothing chosen is asked about first
        Form().press(u"Пропустить вопрос"_s);
    Form().press(u"Результат"_s);
    QVERIFY2(shownText().contains(u"Ваш ответ: "_s + given + u" Верный ответ: bool → 1 байт; int → 4 байта; double → 8 байт"_s),
             qPrintable(shownText()));
}

// A results file with a damaged line keeps the others; a result that
// cannot be written is said so on the result page.
void TestSelfCheck::resultsThatCannotBeKeptAreSaidSo()
{
    addEntry(u"Тест по лекции 2"_s, u"quiz.gift"_s);
    const QString results = TestResults::fileFor(m_dir->databasePath());
    QDir().mkpath(QFileInfo(results).path());
    QFile file(results);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"date\":\"2026-01-02T10:00:00Z\",\"test\":\"quiz.gift\",\"title\":\"Старый\",\"points\":1.5,\"total\":3,"
               "\"percent\":50}\n{oops\n\xff\xfe\n");
    // A line longer than any result is damage too, however well formed.
    file.write("{\"date\":\"2026-01-03T10:00:00Z\",\"test\":\"quiz.gift\",\"title\":\"" + QByteArray(200000, 'W') +
               "\",\"points\":1,\"total\":3,\"percent\":33}\n");
    file.close();
    start();
    Drive::child<QAction>(FRMMain, "N12")->trigger();
    QVERIFY2(shownText().endsWith(u"Старый 1,5 из 3 баллов 50 %"_s), qPrintable(shownText()));
    QVERIFY(!shownText().contains(u"WWWW"_s));

    QVERIFY(QFile::remove(results));
    QVERIFY(QDir().mkpath(results)); // a folder where the file should be
    Drive::click(FRMMain, "BitBtn1");
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid1"), 0);
    QVERIFY(testShown());
    answerQuiz();
    Form().press(u"Результат"_s);
    QVERIFY2(shownText().contains(u"Результат: 67 % — 2 из 3 баллов Результат теста не сохранён:"_s), qPrintable(shownText()));
    QDir(results).removeRecursively();

    // A link in the file's place, here to the course's database, is never
    // written or read through.
    QFile database(m_dir->databasePath());
    QVERIFY(database.open(QIODevice::ReadOnly));
    const QByteArray course = database.readAll();
    database.close();
    QVERIFY(QFile::link(m_dir->databasePath(), results));
    Form().press(u"Пройти ещё раз"_s);
    QVERIFY(testShown());
    answerQuiz();
    Form().press(u"Результат"_s);
    QVERIFY2(shownText().contains(u"Результат теста не сохранён: "_s + results + u" — символическая ссылка"_s), qPrintable(shownText()));
    Drive::child<QAction>(FRMMain, "N12")->trigger();
    QVERIFY2(shownText().contains(u"Результаты тестов не прочитаны: "_s + results + u" — символическая ссылка"_s), qPrintable(shownText()));
    QVERIFY(database.open(QIODevice::ReadOnly));
    QCOMPARE(database.readAll(), course);
    QFile::remove(results);
}

// Ten thousand questions, and a question of a megabyte: shown in a page the
// pane can take (a couple of megabytes at most), the rest of the text said
// to be left out.
void TestSelfCheck::largeTestsAreTaken()
{
    QString many;
    for (int i = 1; i <= 10000; ++i)
        many += u"Вопрос %1 {T}\n\n"_s.arg(i);
    writePage(u"many.gift"_s, many);
    writePage(u"huge.gift"_s, u"Очень длинный вопрос "_s.repeated(1024 * 1024 / 21) + u"{T}"_s);
    addEntry(u"Много"_s, u"many.gift"_s, 1);
    addEntry(u"Длинный"_s, u"huge.gift"_s, 3);
    start();
    Drive::click(FRMMain, "BitBtn1");
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid1"), 0);
    QVERIFY(testShown());
    QVERIFY(shownText().startsWith(u"Много Вопрос 1 из 10000 Вопрос 1"_s));
    Drive::click(FRMMain, "BitBtn3");
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid3"), 0);
    QVERIFY(testShown());
    QVERIFY(shownText().startsWith(u"Длинный Вопрос 1 из 1 Очень длинный вопрос"_s));
    QVERIFY(shownText().contains(u"(текст слишком длинный и показан не весь)"_s));
    QVERIFY(pane()->lastProgramPage().toUtf8().size() < 1500 * 1024);
}

// Chosen in the settings window for the course: each start has its own
// order of questions and options, and answers are scored by what they say.
void TestSelfCheck::shuffleIsACourseWideChoice()
{
    addEntry(u"Тест по лекции 2"_s, u"quiz.gift"_s);
    start();
    FormBehaviour::showForm(FRMSetup);
    auto *shuffle = Drive::child<QCheckBox>(FRMSetup, "CheckBox1");
    QCOMPARE(shuffle->text(), u"Перемешивать вопросы\nи ответы в тестах"_s);
    QVERIFY(shuffle->isEnabled());
    QVERIFY(!shuffle->isChecked()); // off in a new course
    QTest::mouseClick(shuffle, Qt::LeftButton);
    Drive::click(FRMSetup, "BitBtn1");
    QCOMPARE(m_dir->scalar(u"SELECT value FROM setup WHERE title = 'FM_TEST_SHUFFLE'"_s), u"1"_s);

    QSet<QString> orders;
    auto *list = Drive::child<DBGrid>(FRMMain, "DBGrid1");
    Drive::click(FRMMain, "BitBtn1");
    for (int start = 0; start < 30; ++start) {
        Drive::clickRow(list, 0);
        QVERIFY(testShown());
        const QString page = pane()->lastProgramPage();
        orders << QString::number(page.indexOf(u"Сколько байт"_s) > 0) + QString::number(page.indexOf(u"4 байта"_s)) +
                QString::number(page.indexOf(u"8 байт"_s));
    }
    QVERIFY2(orders.size() > 2, qPrintable(QStringList(orders.cbegin(), orders.cend()).join(u' ')));

    // Right by what each answer says, whatever the order.
    for (int question = 0; question < 3; ++question) {
        const QString text = shownText();
        if (text.contains(u"Сколько байт"_s))
            Form().choose(u"4 байта"_s).press(u"Ответить"_s);
        else if (text.contains(u"Указатель"_s))
            Form().choose(u"Верно"_s).press(u"Ответить"_s);
        else
            Form().type(u"sizeof"_s).press(u"Ответить"_s);
        Form().press(question < 2 ? u"Далее"_s : u"Результат"_s);
    }
    QVERIFY2(shownText().contains(u"Результат: 100 %"_s), qPrintable(shownText()));

    // A course without the row keeps the order written, and saves its
    // settings as before.
    m_textbook.reset();
    m_dir->exec(u"DELETE FROM setup WHERE title = 'FM_TEST_SHUFFLE'"_s);
    start();
    FormBehaviour::showForm(FRMSetup);
    QVERIFY(!Drive::child<QCheckBox>(FRMSetup, "CheckBox1")->isEnabled());
    Drive::click(FRMSetup, "BitBtn1");
    QCOMPARE(m_dialogs->texts(), QStringList{u"Данные успешно сохранены!"_s});
    Drive::click(FRMMain, "BitBtn1");
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid1"), 0);
    QVERIFY(testShown());
    QVERIFY(shownText().startsWith(u"Тест по лекции 2 Вопрос 1 из 3 Сколько байт"_s));
}

// A test of one question, written and started from its entry.
void TestSelfCheck::startTest(const QString &gift)
{
    writePage(u"one.gift"_s, gift);
    addEntry(u"Вопрос"_s, u"one.gift"_s);
    start();
    Drive::click(FRMMain, "BitBtn1");
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid1"), 0);
    QVERIFY(testShown());
}

void TestSelfCheck::resultIsKeptOncePerAttempt_data()
{
    QTest::addColumn<bool>("back"); // else an address of an old step, as a page's refresh sends it
    QTest::newRow("Back to the last question, \"Результат\" again") << true;
    QTest::newRow("an old step's address") << false;
}

// However the end of an attempt is reached again, its result is kept once
// and the end page stays as it was.
void TestSelfCheck::resultIsKeptOncePerAttempt()
{
    QFETCH(bool, back);
    addEntry(u"Тест по лекции 2"_s, u"quiz.gift"_s);
    start();
    Drive::click(FRMMain, "BitBtn1");
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid1"), 0);
    QVERIFY(testShown());
    answerQuiz();
    Form last;
    last.press(u"Результат"_s);
    const QString end = shownText();
    QVERIFY2(end.contains(u"Результат: 67 % — 2 из 3 баллов"_s), qPrintable(end));
    for (int again = 0; again < 2; ++again) {
        if (back)
            Form(last).press(u"Результат"_s);
        else
            emit pane()->programRequested(QUrl(u"textbook://program/test?step=0"_s));
        QCOMPARE(shownText(), end);
    }

    Drive::child<QAction>(FRMMain, "N12")->trigger();
    QCOMPARE(shownText().count(u"Тест по лекции 2"_s), 1);
    QFile results(TestResults::fileFor(m_dir->databasePath()));
    QVERIFY(results.open(QIODevice::ReadOnly));
    QCOMPARE(results.readAll().count('\n'), 1);
}

void TestSelfCheck::emptyAnswerIsAskedAbout_data()
{
    QTest::addColumn<QString>("gift");
    QTest::addColumn<QString>("typed"); // typed into the text box, if any
    QTest::addColumn<QString>("right");
    QTest::newRow("nothing ticked") << u"Q {=да ~нет}"_s << QString() << u"да"_s;
    QTest::newRow("true or false, neither chosen") << u"Q {T}"_s << QString() << u"«Верно»"_s;
    QTest::newRow("spaces typed") << u"Q {=слово}"_s << u"   "_s << u"слово"_s;
    QTest::newRow("no pair chosen") << u"Q {=a -> 1 =b -> 2 =c -> 3}"_s << QString() << u"a → 1; b → 2; c → 3"_s;
}

// "Ответить" with nothing given asks first: back to the question, or on
// past it with no answer, which the verdict and the review then say.
void TestSelfCheck::emptyAnswerIsAskedAbout()
{
    QFETCH(QString, gift);
    QFETCH(QString, typed);
    QFETCH(QString, right);
    startTest(gift);
    const auto answerNothing = [&] {
        Form form;
        if (!typed.isEmpty())
            form.type(typed);
        form.press(u"Ответить"_s);
    };
    answerNothing();
    QCOMPARE(shownText(), u"Вопрос Вопрос 1 из 1 Вы не ответили на вопрос. Вернуться к вопросу Пропустить вопрос"_s);
    Form().press(u"Вернуться к вопросу"_s);
    QVERIFY2(shownText().startsWith(u"Вопрос Вопрос 1 из 1 Q"_s) && shownText().endsWith(u"Ответить"_s), qPrintable(shownText()));
    answerNothing();
    Form().press(u"Пропустить вопрос"_s);
    QVERIFY2(shownText().endsWith(u"Нет ответа. Верный ответ: "_s + right + u" Результат"_s), qPrintable(shownText()));
    Form().press(u"Результат"_s);
    QVERIFY2(shownText().contains(u"Результат: 0 % — 0 из 1 балла"_s) && shownText().contains(u"Ваш ответ: нет ответа"_s),
             qPrintable(shownText()));
}

void TestSelfCheck::verdictSaysEachThingOnce_data()
{
    QTest::addColumn<QString>("gift");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("verdict"); // the page's end
    QTest::newRow("true, answered false: the right answer quoted")
        << u"Q {T}"_s << QStringList{u"Неверно"_s} << u"Неверно. Верный ответ: «Верно» Результат"_s;
    QTest::newRow("false, answered true: the right answer quoted")
        << u"Q {F}"_s << QStringList{u"Верно"_s} << u"Неверно. Верный ответ: «Неверно» Результат"_s;
    QTest::newRow("true/false feedback that is the verdict")
        << u"Q {T#Неверно.#Верно.}"_s << QStringList{u"Неверно"_s} << u"Неверно. Верный ответ: «Верно» Результат"_s;
    QTest::newRow("an option's feedback that is the verdict") << u"Q {=a#Верно! ~b}"_s << QStringList{u"a"_s} << u"b Верно. Результат"_s;
    QTest::newRow("the same feedback for two options")
        << u"Q {~%50%a#Хорошо. ~%50%b#Хорошо. ~c}"_s << QStringList{u"a"_s, u"b"_s} << u"c Верно. Хорошо. Результат"_s;
}

void TestSelfCheck::verdictSaysEachThingOnce()
{
    QFETCH(QString, gift);
    QFETCH(QStringList, chosen);
    QFETCH(QString, verdict);
    startTest(gift);
    Form form;
    for (const QString &option : chosen)
        form.choose(option);
    form.press(u"Ответить"_s);
    QVERIFY2(shownText().endsWith(verdict), qPrintable(shownText()));
}

// TeX in a question, its options and its feedback reaches the page as the
// teacher wrote it, each formula in one run of text for the page to draw: a
// line break within a formula is no <br>, "<" is escaped.
void TestSelfCheck::formulasReachThePageAsWritten()
{
    startTest(u"Вычислите \\[\\frac\\{1\\}\\{2\\} +\n\\frac\\{1\\}\\{2\\}\\],\nесли \\(a < b\\). "
              u"{=\\(1\\)#Верно: \\(\\frac\\{2\\}\\{2\\} \\= 1\\). ~\\(\\nu\\)}"_s);
    const QString question = pane()->lastProgramPage();
    QVERIFY2(question.contains(u"Вычислите \\[\\frac{1}{2} +\n\\frac{1}{2}\\],<br>если \\(a &lt; b\\)."_s), qPrintable(question));
    QVERIFY(shownText().contains(u"\\(1\\) \\(\\nu\\)"_s));
    Form().choose(u"\\(1\\)"_s).press(u"Ответить"_s);
    QVERIFY2(shownText().contains(u"Верно: \\(\\frac{2}{2} = 1\\)."_s), qPrintable(shownText()));
}

// A matching question of the most pairs and distractors a test may hold:
// its right sides are listed once for all rows, not once in each, so the
// page stays small; a pair is chosen from the list.
void TestSelfCheck::largestMatchingQuestionOffersOneList()
{
    QString gift = u"Сопоставьте. {"_s;
    for (int i = 0; i < 200; ++i)
        gift += i < 100 ? u"\n=слева %1 -> справа %1"_s.arg(i) : u"\n= -> лишнее %1"_s.arg(i);
    startTest(gift + u"\n}"_s);
    const QString page = pane()->lastProgramPage();
    QCOMPARE(page.count(u"<option"_s), 200);
    QVERIFY2(page.toUtf8().size() < 64 * 1024, QByteArray::number(page.toUtf8().size()));
    Form().pick(u"слева 7"_s, u"справа 7"_s).pick(u"слева 8"_s, u"лишнее 150"_s).press(u"Ответить"_s);
    QVERIFY2(shownText().contains(u"Частично верно: 1 %."_s), qPrintable(shownText().left(200)));
    QVERIFY(pane()->lastProgramPage().contains(u"value=\"справа 7\" disabled"_s));
}

// The file is read while the window goes on: the test is said to load, and
// shown once read.
void TestSelfCheck::testIsReadWhileTheWindowGoesOn()
{
    addEntry(u"Тест по лекции 2"_s, u"quiz.gift"_s);
    start();
    Drive::click(FRMMain, "BitBtn1");
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid1"), 0);
    QCOMPARE(shownText(), u"Тест по лекции 2 Тест загружается…"_s);
    QVERIFY(testShown());
    QVERIFY(shownText().startsWith(u"Тест по лекции 2 Вопрос 1 из 3 Сколько байт"_s));
}

// A link of the tests' list followed when the catalogue cannot be read (its
// table gone behind the program's back, more rows in it than the lists read
// at once): the error is shown in a box, as every error of the program, and
// the window goes on; the catalogue back, the same link starts the test.
void TestSelfCheck::errorOnAPageOfTheTestIsShown()
{
    addEntry(u"Тест по лекции 2"_s, u"quiz.gift"_s, 3);
    start();
    Drive::click(FRMMain, "BitBtn5");
    const QString tests = pane()->lastProgramPage();
    m_textbook.reset();
    m_dir->addLectures(300);
    start();
    m_dir->exec(u"ALTER TABLE files RENAME TO files_gone"_s);
    // The list gone back to in the pane's history.
    pane()->showProgramPage(tests);
    followLink(u"Тест по лекции 2"_s);
    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(m_dialogs->shown().constFirst().kind, MessageDlg::Error);
    QVERIFY2(m_dialogs->texts().constFirst().contains(u"files"_s), qPrintable(m_dialogs->texts().constFirst()));
    QCOMPARE(pane()->lastProgramPage(), tests);

    m_dir->exec(u"ALTER TABLE files_gone RENAME TO files"_s);
    followLink(u"Тест по лекции 2"_s);
    QVERIFY(testShown());
    QVERIFY(shownText().startsWith(u"Тест по лекции 2 Вопрос 1 из 3"_s));
}

QTEST_MAIN(TestSelfCheck)
#include "tst_selfcheck.moc"

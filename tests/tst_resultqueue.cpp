// Results of a course on a server (the suites' own) reach its table
// `results`: a test finished in the main window is stored once, in the
// student's name; finished while the server is away it waits on the
// computer and goes when the server is back, in the order taken; a program
// killed at any moment of sending loses and doubles nothing. Offscreen the
// pane has no engine: the pages the program makes are read here as the
// engine would show them, and their forms sent as it would send them.
#include "app/startup.h"
#include "controls/browserpane.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/pages.h"
#include "data/publish.h"
#include "data/reading.h"
#include "data/resultqueue.h"
#include "data/serverschema.h"
#include "reader/main.h"

#include "support/childprocess.h"
#include "support/drive.h"
#include "support/fixture.h"
#include "support/pgserver.h"
#include "support/programpage.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ProgramPage;

namespace {

const QString quiz = u"::Земля::Земля круглая. {T}\n"_s;
const QString quizTitle = u"Контрольный тест"_s;

// Answers the box asking for the student's name when it comes: types
// `name`, or cancels when none is given. What the box asked goes to `asked`.
void answerNameBox(const std::optional<QString> &name, QString *asked = nullptr)
{
    QTimer::singleShot(0, [name, asked] {
        auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (asked)
            *asked = box->labelText();
        if (name) {
            box->setTextValue(*name);
            box->accept();
        } else {
            box->reject();
        }
    });
}

// "Тест" on the current entry, the quiz, answered with `answer`, to its
// result. A name box, should one come, is cancelled.
void takeQuiz(const QString &answer)
{
    answerNameBox(std::nullopt);
    FRMMain->findChild<QAction *>(u"N4"_s)->trigger();
    QVERIFY(QTest::qWaitFor([] { return pane()->lastProgramPage().contains(u"Ответить"_s); }, 20000));
    Form().choose(answer).press(u"Ответить"_s);
    Form().press(u"Результат"_s);
    QVERIFY2(shownText().contains(u"Результат:"_s), qPrintable(shownText()));
}

QString myResults()
{
    FRMMain->findChild<QAction *>(u"N12"_s)->trigger();
    return shownText();
}

// Rows of `results`, as the superuser reads them.
QStringList resultRows(const QString &uri, const QString &columns)
{
    return PgServer::instance().column(uri, u"SELECT "_s + columns + u" FROM results ORDER BY id"_s);
}

// The sending the program does every half minute, made quick.
void sendOften()
{
    auto *timer = FRMMain->findChild<QTimer *>(u"resultSending"_s);
    QVERIFY(timer);
    timer->start(50);
}

TestResult resultOf(const QString &key)
{
    TestResult result;
    result.date = QDateTime::currentDateTimeUtc();
    result.test = u"quiz.gift"_s;
    result.title = quizTitle;
    result.points = 1;
    result.total = 1;
    result.percent = 100;
    result.key = key;
    return result;
}

void pause()
{
    QThread::msleep(100);
}

// The program sending its queue, made to stop a moment at every step so
// that the test can kill it there: adds three results of round `args[1]`,
// then sends everything queued on `args[0]`, saying each step.
int sendingChild(const QStringList &args)
{
    TDMDB course(args.value(0), [](const Error &error) { ChildProcess::say(u"ERROR "_s + error.message()); });
    for (int i = 0; i < 3; ++i) {
        const QString key = u"r%1-%2"_s.arg(args.value(1)).arg(i);
        if (const QString error = ResultQueue::add(course, resultOf(key)); !error.isEmpty()) {
            ChildProcess::say(u"ERROR "_s + error);
            return 1;
        }
        ChildProcess::say(u"QUEUED "_s + key);
        pause();
    }
    ChildProcess::say(u"SENDING"_s);
    pause();
    QString error;
    ResultQueue::send(course, &error, [](ResultQueue::Moment moment, const QString &key) {
        ChildProcess::say((moment == ResultQueue::Moment::Stored ? u"STORED "_s : u"DEQUEUED "_s) + key);
        pause();
    });
    ChildProcess::say(u"SENT "_s + error);
    QThread::sleep(60);
    return 0;
}

} // namespace

class TestResultQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void finishedTestIsStoredOnceInTheStudentsName_data();
    void finishedTestIsStoredOnceInTheStudentsName();
    void resultsFinishedWhileTheServerIsAwayGoWhenItIsBack_data();
    void resultsFinishedWhileTheServerIsAwayGoWhenItIsBack();
    void killedWhileSendingLosesAndDoublesNothing();
    void myResultsShowTheServersAndTheWaiting();
    void olderCourseLetsTeachersKeepResultsOncePublishedAgain();

private:
    // The quiz as the course's only lecture, published to m_uri.
    void publish(CourseDir &folder);

    QString m_uri;
};

void TestResultQueue::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    BrowserPane::setEngineEnabled(false);
}

void TestResultQueue::init()
{
    REQUIRE_PG_SERVER();
    m_uri = PgServer::instance().createDatabase();
    // Each case is a computer of its own: no results, no name kept.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/results"_s).removeRecursively();
    Reading::saveStudentName(QString());
}

void TestResultQueue::cleanup()
{
    setHtmlFolder(QString());
    if (!PgServer::instance().isRunning()) {
        QString why;
        QVERIFY2(PgServer::instance().start(&why), qPrintable(why));
    }
}

void TestResultQueue::publish(CourseDir &folder)
{
    QVERIFY(QDir().mkpath(folder.path() + u"/html"_s));
    QFile file(folder.path() + u"/html/quiz.gift"_s);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(quiz.toUtf8());
    file.close();
    folder.exec(u"DELETE FROM files WHERE type = 1"_s);
    folder.exec(u"INSERT INTO files (title, filename, type) VALUES (?, 'quiz.gift', 1)"_s, {quizTitle});
    Publish::toServer(folder.path(), m_uri);
}

void TestResultQueue::finishedTestIsStoredOnceInTheStudentsName_data()
{
    QTest::addColumn<std::optional<QString>>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("name typed") << std::optional<QString>(u"  Пётр   Петров "_s) << u"Пётр Петров"_s;
    QTest::newRow("box cancelled: the login") << std::optional<QString>() << u"petrov"_s;
    QTest::newRow("nothing typed: the login") << std::optional<QString>(u""_s) << u"petrov"_s;
    QTest::newRow("over-long name cut") << std::optional<QString>(QString(300, u'я')) << QString(255, u'я');
}

void TestResultQueue::finishedTestIsStoredOnceInTheStudentsName()
{
    QFETCH(std::optional<QString>, typed);
    QFETCH(QString, stored);
    {
        CourseDir folder;
        publish(folder);
    }
    PgServer::instance().createLoginRole(u"petrov"_s, u"textbook_student"_s);
    CourseDir elsewhere(false);
    DialogRecorder dialogs;
    Textbook textbook(PgServer::uriAs(m_uri, u"petrov"_s));

    QString asked;
    answerNameBox(typed, &asked);
    FRMMain->findChild<QAction *>(u"N4"_s)->trigger();
    QCOMPARE(asked, u"Ваше имя и фамилия (их увидит учитель):"_s);
    QVERIFY(QTest::qWaitFor([] { return pane()->lastProgramPage().contains(u"Ответить"_s); }, 20000));
    Form().choose(u"Неверно"_s).press(u"Ответить"_s);
    Form().press(u"Результат"_s);
    QVERIFY2(shownText().contains(u"Результат: 0 % — 0 из 1 балла Результат отправлен учителю."_s), qPrintable(shownText()));

    QCOMPARE(resultRows(m_uri, u"concat_ws('|', student, student_name, test, title, points, total, percent)"_s),
             QStringList{u"petrov|%1|quiz.gift|%2|0|1|0"_s.arg(stored, quizTitle)});
    const QString key = resultRows(m_uri, u"key"_s).value(0);
    QVERIFY2(!QUuid::fromString(key).isNull(), qPrintable(key));
    QVERIFY(resultRows(m_uri, u"abs(extract(epoch FROM now() - taken)) < 60"_s) == QStringList{u"true"_s});
    const QJsonArray answers = QJsonDocument::fromJson(resultRows(m_uri, u"answers"_s).value(0).toUtf8()).array();
    QCOMPARE(answers, QJsonArray({QJsonObject{{u"q"_s, u"Земля"_s}, {u"a"_s, u"Неверно"_s}}}));
    QVERIFY(ResultQueue::waiting(*DMDB).isEmpty());
    QCOMPARE(dialogs.texts(), QStringList());
}

void TestResultQueue::resultsFinishedWhileTheServerIsAwayGoWhenItIsBack_data()
{
    QTest::addColumn<bool>("awayAtStart");
    QTest::newRow("server stopped while reading") << false;
    // The program reads its copy of the course then.
    QTest::newRow("server away at start") << true;
}

void TestResultQueue::resultsFinishedWhileTheServerIsAwayGoWhenItIsBack()
{
    QFETCH(bool, awayAtStart);
    {
        CourseDir folder;
        publish(folder);
    }
    PgServer::instance().createLoginRole(u"sidorov"_s, u"textbook_student"_s);
    Reading::saveStudentName(u"Сидор Сидоров"_s);
    CourseDir elsewhere(false);
    DialogRecorder dialogs;
    const QString course = PgServer::uriAs(m_uri, u"sidorov"_s);
    std::unique_ptr<Textbook> textbook;
    if (awayAtStart) {
        {
            Textbook made(course);
            QVERIFY(courseCopyWritten());
        }
        PgServer::instance().stopImmediately();
        textbook = std::make_unique<Textbook>(course);
    } else {
        textbook = std::make_unique<Textbook>(course);
        PgServer::instance().stopImmediately();
    }
    takeQuiz(u"Верно"_s);
    // Said plainly: the driver's words are not the student's business.
    QVERIFY2(shownText().contains(u"Результат пока не отправлен учителю: он сохранён на этом компьютере и будет отправлен позже. "_s),
             qPrintable(shownText()));
    takeQuiz(u"Неверно"_s);
    const QString waiting = myResults();
    QVERIFY2(waiting.contains(u"Нет связи с сервером: показаны только результаты, сохранённые на этом компьютере."_s), qPrintable(waiting));
    QVERIFY2(waiting.contains(u"Дата Тест Баллы Результат Учителю"_s), qPrintable(waiting));
    // Newest first.
    QVERIFY2(
        QRegularExpression(u"Контрольный тест 0 из 1 балла 0 % ожидает отправки .* Контрольный тест 1 из 1 балла 100 % ожидает отправки"_s)
            .match(waiting)
            .hasMatch(),
        qPrintable(waiting));

    QString why;
    QVERIFY2(PgServer::instance().start(&why), qPrintable(why));
    sendOften();
    QTRY_COMPARE_WITH_TIMEOUT(resultRows(m_uri, u"percent || ' ' || student_name"_s),
                              (QStringList{u"100 Сидор Сидоров"_s, u"0 Сидор Сидоров"_s}), 20000);
    // Sent again and again: still once each.
    QTest::qWait(300);
    QCOMPARE(resultRows(m_uri, u"percent"_s), (QStringList{u"100"_s, u"0"_s}));
    const QString sent = myResults();
    QVERIFY2(!sent.contains(u"ожидает отправки"_s) && !sent.contains(u"Нет связи"_s), qPrintable(sent));
    QCOMPARE(sent.count(u"отправлен"_s), 2);
}

void TestResultQueue::killedWhileSendingLosesAndDoublesNothing()
{
    {
        CourseDir folder;
        publish(folder);
    }
    PgServer::instance().createLoginRole(u"kuznetsov"_s, u"textbook_student"_s);
    const QString student = PgServer::uriAs(m_uri, u"kuznetsov"_s);
    CourseDir elsewhere(false);

    // Killed after each step in turn: a result queued, the sending begun, a
    // result stored but still queued, one taken out of the queue.
    QStringList queued;
    QSet<QString> moments;
    for (int round = 0; round < 12; ++round) {
        std::unique_ptr<QProcess> child = ChildProcess::start({student, QString::number(round)});
        QVERIFY(child);
        const int steps = 1 + round % 9;
        QStringList lines;
        for (int step = 0; step < steps; ++step) {
            const QString line = ChildProcess::waitForLine(*child, QString(), 30000, &lines);
            QVERIFY2(!line.isEmpty() && !line.startsWith(u"ERROR"_s), qPrintable(line + QString::fromUtf8(child->readAllStandardError())));
            if (line.startsWith(u"SENT"_s))
                break;
        }
        child->kill();
        QVERIFY(child->waitForFinished(30000));
        QString rest = QString::fromUtf8(child->readAllStandardOutput());
        rest.truncate(rest.lastIndexOf(u'\n') + 1);
        lines += rest.split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : std::as_const(lines)) {
            if (line.startsWith(u"QUEUED "_s))
                queued << line.mid(7);
        }
        moments.insert(lines.last().section(u' ', 0, 0));
    }
    QCOMPARE(moments, (QSet<QString>{u"QUEUED"_s, u"SENDING"_s, u"STORED"_s, u"DEQUEUED"_s}));

    // The next start sends what is left.
    Textbook textbook(student);
    QVERIFY(ResultQueue::waiting(*DMDB).isEmpty());
    // Every result queued once, in the order queued; a key written in the
    // instant between its line and the kill's is the only other kind.
    const QStringList stored = resultRows(m_uri, u"key"_s);
    QStringList reported;
    for (const QString &key : stored) {
        if (queued.contains(key))
            reported << key;
    }
    QCOMPARE(reported, queued);
    for (const QString &key : stored)
        QVERIFY2(queued.contains(key) || QRegularExpression(u"^r\\d+-\\d$"_s).match(key).hasMatch(), qPrintable(key));
}

void TestResultQueue::myResultsShowTheServersAndTheWaiting()
{
    {
        CourseDir folder;
        publish(folder);
    }
    PgServer::instance().createLoginRole(u"orlov"_s, u"textbook_student"_s);
    Reading::saveStudentName(u"Олег Орлов"_s);
    PgServer &server = PgServer::instance();
    // Taken at home, and another student's: only his own are his.
    const auto insertAs = [&](const QString &student, const QString &title, int percent) {
        server.exec(m_uri,
                    u"INSERT INTO results (student, student_name, test, title, points, total, percent, answers, taken, key)"
                    " VALUES (?, 'x', 'quiz.gift', ?, 0, 1, ?, '[]', now() - interval '1 day', ?)"_s,
                    {student, title, percent, QUuid::createUuid().toString(QUuid::WithoutBraces)});
    };
    insertAs(u"orlov"_s, u"Дома"_s, 100);
    insertAs(u"ivanov"_s, u"Чужой"_s, 50);
    // The server takes nothing from students for now: his result waits.
    server.exec(m_uri, u"REVOKE INSERT ON results FROM textbook_student"_s);
    CourseDir elsewhere(false);
    DialogRecorder dialogs;
    Textbook textbook(PgServer::uriAs(m_uri, u"orlov"_s));
    takeQuiz(u"Неверно"_s);

    const QString shown = myResults();
    QVERIFY2(QRegularExpression(u"Контрольный тест 0 из 1 балла 0 % ожидает отправки .* Дома 0 из 1 балла 100 % отправлен$"_s)
                 .match(shown)
                 .hasMatch(),
             qPrintable(shown));
    QVERIFY2(!shown.contains(u"Чужой"_s) && !shown.contains(u"Нет связи"_s), qPrintable(shown));
}

void TestResultQueue::olderCourseLetsTeachersKeepResultsOncePublishedAgain()
{
    CourseDir folder;
    publish(folder);
    // As the program before made it: a teacher could not add a result.
    PgServer &server = PgServer::instance();
    server.exec(m_uri, u"DROP POLICY teacher_adds_own ON results"_s);
    server.exec(m_uri, u"REVOKE INSERT ON results FROM textbook_teacher"_s);
    server.exec(m_uri, u"DROP INDEX files_category"_s);
    server.exec(m_uri, u"UPDATE textbook_schema SET version = 1"_s);
    server.createLoginRole(u"teacher_smirnova"_s, u"textbook_teacher"_s);
    Reading::saveStudentName(u"Анна Смирнова"_s);
    {
        CourseDir elsewhere(false);
        DialogRecorder dialogs;
        Textbook textbook(PgServer::uriAs(m_uri, u"teacher_smirnova"_s));
        takeQuiz(u"Верно"_s);
        QVERIFY2(shownText().contains(u"Результат пока не отправлен учителю"_s), qPrintable(shownText()));
        QCOMPARE(resultRows(m_uri, u"key"_s), QStringList());

        Publish::toServer(folder.path(), m_uri);
        QCOMPARE(server.column(m_uri, u"SELECT version FROM textbook_schema"_s), QStringList{QString::number(ServerSchema::latestVersion)});
        sendOften();
        QTRY_COMPARE_WITH_TIMEOUT(resultRows(m_uri, u"student || ' ' || student_name || ' ' || percent"_s),
                                  QStringList{u"teacher_smirnova Анна Смирнова 100"_s}, 20000);
    }
    // Still in his own name only.
    QVERIFY(!server
                 .tryExec(PgServer::uriAs(m_uri, u"teacher_smirnova"_s),
                          u"INSERT INTO results (student, student_name, test, title, points, total, percent, answers, taken, key)"
                          " VALUES ('ivanov', 'x', 't', 't', 0, 1, 0, '', now(), 'forged')"_s)
                 .isEmpty());
}

TEXTBOOK_TEST_MAIN_WITH_CHILD(TestResultQueue, sendingChild)
#include "tst_resultqueue.moc"

#include "reader/testrunner.h"

#include "reader/testpage.h"

#include "controls/browserpane.h"
#include "controls/guard.h"
#include "controls/messagedlg.h"
#include "data/dm.h"
#include "data/pages.h"
#include "data/reading.h"
#include "data/resultqueue.h"
#include "data/settings.h"
#include "data/testresults.h"

#include <QDateTime>
#include <QHash>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <memory>
#include "data/logging.h"

namespace {

using TestPage::givenAnswer;

// What was answered, for the teacher: each question by its name (else the
// start of its text) with the answer given, within a size that keeps the
// result a line of its file.
QString answersText(const QList<GiftQuestion> &questions, const QList<GiftResponse> &responses)
{
    constexpr qsizetype limit = 16 * 1024; // bytes
    QJsonArray answers;
    qsizetype size = 0;
    for (qsizetype i = 0; i < questions.size(); ++i) {
        const GiftQuestion &question = questions.at(i);
        const QJsonObject answer{{QStringLiteral("q"), question.name.isEmpty() ? question.text.left(100) : question.name.left(100)},
                                 {QStringLiteral("a"), givenAnswer(question, responses.at(i)).left(500)}};
        size += QJsonDocument(answer).toJson(QJsonDocument::Compact).size();
        if (size > limit) {
            answers.append(QJsonObject{{QStringLiteral("q"), QStringLiteral("…")},
                                       {QStringLiteral("a"), QStringLiteral("ещё ответов: %1").arg(questions.size() - i)}});
            break;
        }
        answers.append(answer);
    }
    return QString::fromUtf8(QJsonDocument(answers).toJson(QJsonDocument::Compact));
}

// A form's query as sent: "+" stands for a space.
QUrlQuery formQuery(const QUrl &url)
{
    return QUrlQuery(url.query(QUrl::FullyEncoded).replace(u'+', QStringLiteral("%20")));
}

} // namespace

TestRunner::TestRunner(BrowserPane *pane, QObject *parent)
    : QObject(parent)
    , m_pane(pane)
{
    // The pane's signal comes from the engine's code: an error stops here.
    connect(m_pane, &BrowserPane::programRequested, this, [this](const QUrl &url) { guarded([&] { request(url); }); });
}

TestRunner::~TestRunner()
{
    // A file still being read: its thread ends before it is deleted.
    for (QThread *reading : findChildren<QThread *>(Qt::FindDirectChildrenOnly))
        reading->wait();
}

void TestRunner::start(const QString &file, const QString &title)
{
    m_file = file.trimmed();
    m_title = title;
    askName();
    // The pages of the test before answer nothing meanwhile.
    m_test = GiftTest();
    const Page page = findPage(m_file);
    if (page.verdict != Page::Found)
        return showMessage(readCourseTest(m_file).error);
    ++m_step;
    show(m_title, TestPage::loading(m_title));
    const int reading = ++m_reading;
    auto test = std::make_shared<GiftTest>();
    QThread *thread = QThread::create([test, file = page.file, name = page.path] { *test = readGiftFile(file, name); });
    thread->setParent(this);
    connect(thread, &QThread::finished, this, [this, thread, test, reading] {
        thread->wait();
        delete thread;
        if (reading == m_reading)
            guarded([&] { begin(std::move(*test)); });
    });
    thread->start();
}

// On a course on a server the teacher sees who took a test: the name is
// asked for once and kept. Left empty, the test goes on, the server naming
// the login instead; not asked again this run.
void TestRunner::askName()
{
    if (DMDB->server().isEmpty() || !Reading::studentName().isEmpty() || std::exchange(m_nameAsked, true))
        return;
    const QString name = QInputDialog::getText(m_pane->window(), QStringLiteral("Результаты тестов"),
                                               QStringLiteral("Ваше имя и фамилия (их увидит учитель):"));
    if (!name.trimmed().isEmpty())
        Reading::saveStudentName(name);
}

void TestRunner::begin(GiftTest test)
{
    m_test = std::move(test);
    m_index = 0;
    m_answered = false;
    if (!m_test.ok()) {
        showMessage(m_test.error);
        return;
    }
    if (readSetting(*DMDB, FM_TEST_SHUFFLE) == QLatin1String("1"))
        shuffle();
    m_responses = QList<GiftResponse>(m_test.questions.size());
    showQuestion();
}

// The course chose a new order at each start: of the questions, and of the
// options and pairs within each.
void TestRunner::shuffle()
{
    std::shuffle(m_test.questions.begin(), m_test.questions.end(), *QRandomGenerator::global());
    for (GiftQuestion &question : m_test.questions) {
        if (question.kind == GiftQuestion::Choice || question.kind == GiftQuestion::MultipleChoice ||
            question.kind == GiftQuestion::Matching)
            std::shuffle(question.answers.begin(), question.answers.end(), *QRandomGenerator::global());
    }
}

void TestRunner::takeTest(const QString &currentFile, const QString &currentTitle)
{
    if (isTestPage(currentFile))
        start(currentFile, currentTitle);
    else
        showTests();
}

void TestRunner::showTests()
{
    const QList<CourseTest> tests = courseTests(*DMDB);
    if (tests.isEmpty()) {
        MessageDlg::information(QStringLiteral("В учебнике пока нет тестов"), m_pane);
        return;
    }
    ++m_step;
    show(QStringLiteral("Тесты учебника"), TestPage::tests(tests));
}

void TestRunner::showResults()
{
    const bool server = !DMDB->server().isEmpty();
    QString notRead;
    QString away;
    const QList<ResultQueue::Mine> results = ResultQueue::studentResults(*DMDB, &away, &notRead);
    ++m_step;
    show(QStringLiteral("Мои результаты"), TestPage::results(results, server, away, notRead));
}

// A form or link of a page made here.
void TestRunner::request(const QUrl &url)
{
    const QUrlQuery query = formQuery(url);
    const QString action = url.path().mid(1);
    if (action == QLatin1String("start")) {
        const QString file = query.queryItemValue(QStringLiteral("test"), QUrl::FullyDecoded);
        for (const CourseTest &test : courseTests(*DMDB)) {
            if (test.file == file)
                return start(test.file, test.title);
        }
        return;
    }
    // Only a test's own forms go on; the window answers the other pages'.
    if (action != QLatin1String("test") || m_test.questions.isEmpty())
        return;
    if (query.queryItemValue(QStringLiteral("step")).toInt() != m_step) {
        // A page from before, reached through the pane's history: the step
        // the test is at is shown again, and nothing else changes.
        m_index < m_test.questions.size() ? showQuestion() : showEnd();
        return;
    }
    const QString what = query.queryItemValue(QStringLiteral("do"));
    const bool asked = !m_answered && m_index < m_test.questions.size();
    if (what == QLatin1String("answer") && asked)
        answer(query);
    else if (what == QLatin1String("back") && asked)
        showQuestion();
    else if (what == QLatin1String("skip") && asked)
        skip();
    else if (what == QLatin1String("next") && m_answered)
        next();
    else if (what == QLatin1String("again"))
        start(m_file, m_title);
}

void TestRunner::answer(const QUrlQuery &query)
{
    const GiftQuestion &question = m_test.questions.at(m_index);
    GiftResponse response;
    for (const QString &index : query.allQueryItemValues(QStringLiteral("a")))
        response.chosen << index.toInt();
    response.text = query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded);
    if (question.kind == GiftQuestion::Matching) {
        // A pair is one of the choices: as taken from the list, else as
        // typed in other letter case or spacing; anything else is none.
        QSet<QString> choices;
        QHash<QString, QString> typed;
        for (const QString &choice : question.matchChoices()) {
            choices.insert(choice);
            typed.insert(choice.simplified().toCaseFolded(), choice);
        }
        for (qsizetype i = 0; i < question.answers.size(); ++i) {
            const QString sent = query.queryItemValue(QStringLiteral("m%1").arg(i), QUrl::FullyDecoded);
            response.pairs << (choices.contains(sent) ? sent : typed.value(sent.simplified().toCaseFolded()));
        }
    }
    if (!giftAnswered(question, response))
        return showUnanswered();
    m_responses[m_index] = response;
    m_answered = true;
    showQuestion();
}

// Left without an answer on purpose: no answer, said so.
void TestRunner::skip()
{
    m_responses[m_index] = GiftResponse();
    m_answered = true;
    showQuestion();
}

void TestRunner::next()
{
    ++m_index;
    m_answered = false;
    if (m_index < m_test.questions.size())
        showQuestion();
    else
        finish();
}

// The attempt's result, kept once: pages shown again later only show it.
void TestRunner::finish()
{
    double points = 0;
    int total = 0;
    for (qsizetype i = 0; i < m_test.questions.size(); ++i) {
        if (!m_test.questions.at(i).graded())
            continue;
        ++total;
        points += giftScore(m_test.questions.at(i), m_responses.at(i));
    }
    m_result = TestResult();
    m_result.date = QDateTime::currentDateTimeUtc();
    m_result.test = m_file;
    m_result.title = m_title;
    m_result.points = std::round(points * 100) / 100;
    m_result.total = total;
    m_result.percent = total ? int(std::lround(100 * points / total)) : 0;
    m_result.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_result.student = Reading::studentName();
    m_result.answers = answersText(m_test.questions, m_responses);
    m_delivery.clear();
    // Queued before anything else: once there it reaches the teacher,
    // whatever happens to the program next.
    const bool server = !DMDB->server().isEmpty();
    const QString notQueued = server ? ResultQueue::add(*DMDB, m_result) : QString();
    m_notSaved = TestResults::add(DMDB->course(), m_result);
    if (!notQueued.isEmpty())
        m_notSaved = m_notSaved.isEmpty() ? notQueued : m_notSaved + QLatin1Char(' ') + notQueued;
    else if (server)
        m_delivery = deliver(m_result.key);
    showEnd();
    emit resultKept();
}

// Sends what waits; what became of the result `key`.
QString TestRunner::deliver(const QString &key)
{
    QString why;
    ResultQueue::send(*DMDB, &why);
    const QList<TestResult> waiting = ResultQueue::waiting(*DMDB);
    if (std::none_of(waiting.cbegin(), waiting.cend(), [&](const TestResult &result) { return result.key == key; }))
        return QStringLiteral("Результат отправлен учителю.");
    const QString later = QStringLiteral("Результат пока не отправлен учителю: он сохранён на этом компьютере и будет отправлен позже");
    // Why (the server away, mostly) is the program's business, not the student's.
    if (!why.isEmpty())
        qCWarning(lcResults, "result not sent: %s", qPrintable(why));
    return later + QLatin1Char('.');
}

void TestRunner::showQuestion()
{
    ++m_step;
    show(m_title, TestPage::question(place(), m_test.questions.at(m_index), m_answered ? &m_responses.at(m_index) : nullptr));
}

void TestRunner::showUnanswered()
{
    ++m_step;
    show(m_title, TestPage::unanswered(place()));
}

// Where the attempt stands, for its pages.
TestPage::Place TestRunner::place() const
{
    return {m_title, m_index, m_test.questions.size(), m_step};
}

void TestRunner::showEnd()
{
    ++m_step;
    show(m_title, TestPage::end(place(), m_test.questions, m_responses, m_result, m_notSaved, m_delivery));
}

void TestRunner::showMessage(const QString &text)
{
    ++m_step;
    show(text, TestPage::message(text));
}

// A page in the look's colours that loads nothing but the course's
// pictures, runs no script and sends its forms only to the program.
void TestRunner::show(const QString &title, const QString &body)
{
    m_pane->showProgramPage(TestPage::programPage(m_pane->palette(), title, body));
}

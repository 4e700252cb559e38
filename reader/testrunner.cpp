#include "reader/testrunner.h"

#include "controls/browserpane.h"
#include "controls/messagedlg.h"
#include "controls/webengine.h"
#include "data/dm.h"
#include "data/formulas.h"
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
#include <QLocale>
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

// The question's text shown at most this long: the pane takes a page of a
// couple of megabytes at most.
constexpr qsizetype shownTextLimit = 400000;

// Text as HTML, its line breaks kept; within a TeX formula a line break is
// TeX's space, and a <br> there would cut the formula in two.
QString escaped(const QString &text)
{
    QString html;
    qsizetype from = 0;
    for (const TexFormula &formula : texFormulas(text)) {
        html += text.sliced(from, formula.start - from).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
        html += text.sliced(formula.start, formula.end - formula.start).toHtmlEscaped();
        from = formula.end;
    }
    return html + text.sliced(from).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}

// Text of a question in its format: [html] and [moodle] as written (the
// pane is a sandbox and the page runs no script), anything else as text.
QString formatted(const GiftQuestion &question, const QString &text)
{
    const bool html = question.format == GiftQuestion::Html || question.format == GiftQuestion::Moodle;
    if (text.size() > shownTextLimit)
        return escaped(text.left(shownTextLimit)) + QStringLiteral(" … <em>(текст слишком длинный и показан не весь)</em>");
    return html ? text : escaped(text);
}

QString questionText(const GiftQuestion &question)
{
    QString text = formatted(question, question.text);
    // The gap, and the sentence going on after it; a stop follows the gap
    // without a space.
    if (!question.textAfter.isEmpty()) {
        const bool stop = QStringView(u".,;:!?…»)").contains(question.textAfter.at(0));
        text += QStringLiteral(" _______") + (stop ? QString() : QStringLiteral(" ")) + formatted(question, question.textAfter);
    }
    return text;
}

QString number(double value)
{
    return QLocale(QLocale::Russian, QLocale::Russia).toString(value, 'g', 4);
}

// "из 1 балла", "из 4 баллов".
QString ofPoints(int total)
{
    const bool one = total % 10 == 1 && total % 100 != 11;
    return QStringLiteral("из %1 %2").arg(total).arg(one ? QStringLiteral("балла") : QStringLiteral("баллов"));
}

// What a student gave, as the review shows it.
QString givenAnswer(const GiftQuestion &question, const GiftResponse &response)
{
    if (!giftAnswered(question, response))
        return QStringLiteral("нет ответа");
    QStringList parts;
    switch (question.kind) {
    case GiftQuestion::Choice:
    case GiftQuestion::MultipleChoice:
        for (const int index : response.chosen)
            parts << question.answers.value(index).text;
        break;
    case GiftQuestion::TrueFalse:
        for (const int index : response.chosen)
            parts << (index == 0 ? QStringLiteral("Верно") : QStringLiteral("Неверно"));
        break;
    case GiftQuestion::Matching:
        // A pair left unchosen shows "—".
        for (qsizetype i = 0; i < question.answers.size(); ++i) {
            const QString match = response.pairs.value(i).trimmed();
            if (!question.answers.at(i).text.isEmpty())
                parts << QStringLiteral("%1 → %2").arg(question.answers.at(i).text, match.isEmpty() ? QStringLiteral("—") : match);
        }
        break;
    default:
        parts << response.text.trimmed();
    }
    return parts.join(QStringLiteral("; "));
}

// The given answer in the review: what the student typed is always text.
QString given(const GiftQuestion &question, const GiftResponse &response)
{
    const bool typed =
        question.kind == GiftQuestion::ShortAnswer || question.kind == GiftQuestion::Numerical || question.kind == GiftQuestion::Essay;
    const QString answer = givenAnswer(question, response);
    return typed ? escaped(answer) : formatted(question, answer);
}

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

QString button(const QString &action, const QString &text)
{
    return QStringLiteral("<button type=\"submit\" name=\"do\" value=\"%1\" id=\"%1\" autofocus>%2</button>").arg(action, text);
}

// A text compared as a reader takes it: "Верно." and "верно" say the same.
QString gist(const QString &text)
{
    QString said = text.simplified().toCaseFolded();
    while (!said.isEmpty() && (said.back().isPunct() || said.back().isSpace()))
        said.chop(1);
    return said;
}

} // namespace

TestRunner::TestRunner(BrowserPane *pane, QObject *parent)
    : QObject(parent)
    , m_pane(pane)
{
    connect(m_pane, &BrowserPane::programRequested, this, &TestRunner::request);
}

TestRunner::~TestRunner()
{
    // A file still being read: its thread ends before it is deleted.
    for (QThread *reading : findChildren<QThread *>(Qt::FindDirectChildrenOnly))
        reading->wait();
}

QUrl TestRunner::programUrl(const QString &action)
{
    QUrl url;
    url.setScheme(QLatin1String(WebEngine::scheme));
    url.setHost(QLatin1String(WebEngine::programHost));
    url.setPath(QLatin1Char('/') + action);
    return url;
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
    show(m_title, QStringLiteral("<h1>%1</h1><p id=\"loading\" role=\"status\">Тест загружается…</p>").arg(escaped(m_title)));
    const int reading = ++m_reading;
    auto test = std::make_shared<GiftTest>();
    QThread *thread = QThread::create([test, file = page.file, name = page.path] { *test = readGiftFile(file, name); });
    thread->setParent(this);
    connect(thread, &QThread::finished, this, [this, thread, test, reading] {
        thread->wait();
        delete thread;
        if (reading == m_reading)
            begin(std::move(*test));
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
        MessageDlg::information(QStringLiteral("В учебнике пока нет тестов"));
        return;
    }
    QString rows;
    for (const CourseTest &test : tests) {
        QUrl link = programUrl(QStringLiteral("start"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("test"), QString::fromLatin1(QUrl::toPercentEncoding(test.file)));
        link.setQuery(query);
        rows += QStringLiteral("<tr><td><a href=\"%1\">%2</a></td><td>%3</td></tr>")
                    .arg(link.toString(QUrl::FullyEncoded).toHtmlEscaped(), escaped(test.title), escaped(test.category));
    }
    ++m_step;
    show(QStringLiteral("Тесты учебника"),
         QStringLiteral("<h1>Тесты учебника</h1><table id=\"tests\"><tr><th>Тест</th><th>Раздел</th></tr>%1</table>").arg(rows));
}

void TestRunner::showResults()
{
    const bool server = !DMDB->server().isEmpty();
    QString notRead;
    QString away;
    const QList<ResultQueue::Mine> results = ResultQueue::studentResults(*DMDB, &away, &notRead);
    QString body = QStringLiteral("<h1>Мои результаты</h1>");
    if (!away.isEmpty())
        body += QStringLiteral("<p id=\"away\">Нет связи с сервером: показаны только результаты, сохранённые на этом компьютере.</p>");
    if (!notRead.isEmpty()) {
        body += QStringLiteral("<p id=\"notread\">%1</p>").arg(escaped(notRead));
    } else if (results.isEmpty()) {
        body += QStringLiteral("<p id=\"results\">Вы ещё не проходили тестов этого учебника.</p>");
    } else {
        // On a server course a result not sent yet says so.
        body += QStringLiteral("<table id=\"results\"><tr><th>Дата</th><th>Тест</th><th>Баллы</th><th>Результат</th>%1</tr>")
                    .arg(server ? QStringLiteral("<th>Учителю</th>") : QString());
        for (auto mine = results.crbegin(); mine != results.crend(); ++mine) {
            const TestResult &result = mine->result;
            QString state;
            if (server)
                state =
                    mine->waiting ? QStringLiteral("<td class=\"waiting\">ожидает отправки</td>") : QStringLiteral("<td>отправлен</td>");
            // One pass of arg(): a title may hold "%1".
            body +=
                QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3 %4</td><td>%5 %</td>%6</tr>")
                    .arg(QLocale(QLocale::Russian, QLocale::Russia).toString(result.date.toLocalTime(), QStringLiteral("dd.MM.yyyy HH:mm")),
                         escaped(result.title.isEmpty() ? result.test : result.title), number(result.points), ofPoints(result.total),
                         QString::number(result.percent), state);
        }
        body += QStringLiteral("</table>");
    }
    ++m_step;
    show(QStringLiteral("Мои результаты"), body);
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

// The question, with its answer controls; once answered, what was given,
// the verdict and the feedback, and "Далее".
void TestRunner::showQuestion()
{
    const GiftQuestion &question = m_test.questions.at(m_index);
    const GiftResponse *given = m_answered ? &m_responses.at(m_index) : nullptr;
    ++m_step;
    QString inside = QStringLiteral("<div id=\"question\">%1</div>").arg(questionText(question)) + controls(question, given);
    if (given) {
        inside += verdict(question, *given);
        inside +=
            button(QStringLiteral("next"), m_index + 1 < m_test.questions.size() ? QStringLiteral("Далее") : QStringLiteral("Результат"));
    } else {
        inside += button(QStringLiteral("answer"), QStringLiteral("Ответить"));
    }
    show(m_title,
         QStringLiteral("<h1>%1</h1><p id=\"progress\">Вопрос %2 из %3</p>")
                 .arg(escaped(m_title), QString::number(m_index + 1), QString::number(m_test.questions.size())) +
             form(inside));
}

// "Ответить" with nothing given: said so, with the way back to the question
// or on past it.
void TestRunner::showUnanswered()
{
    ++m_step;
    show(m_title,
         QStringLiteral("<h1>%1</h1><p id=\"progress\">Вопрос %2 из %3</p>")
                 .arg(escaped(m_title), QString::number(m_index + 1), QString::number(m_test.questions.size())) +
             form(QStringLiteral("<p id=\"unanswered\" role=\"status\"><strong>Вы не ответили на вопрос.</strong></p>") +
                  button(QStringLiteral("back"), QStringLiteral("Вернуться к вопросу")) + QStringLiteral(" ") +
                  button(QStringLiteral("skip"), QStringLiteral("Пропустить вопрос"))));
}

// The page's form: sent to the program with the step it was shown at.
QString TestRunner::form(const QString &inside) const
{
    return QStringLiteral("<form action=\"%1\" method=\"get\"><input type=\"hidden\" name=\"step\" value=\"%2\">%3</form>")
        .arg(programUrl(QStringLiteral("test")).toString(), QString::number(m_step), inside);
}

QString TestRunner::controls(const GiftQuestion &question, const GiftResponse *given) const
{
    const QString off = given ? QStringLiteral(" disabled") : QString();
    // Before an answer the first control has the focus; after it, "Далее".
    QString focus = given ? QString() : QStringLiteral(" autofocus");
    QString html = QStringLiteral("<fieldset id=\"answers\"><legend>Ответ</legend>");
    const auto option = [&](const QString &type, int index, const QString &text) {
        const bool checked = given && given->chosen.contains(index);
        html += QStringLiteral("<label><input type=\"%1\" name=\"a\" value=\"%2\"%3%4%5> %6</label>")
                    .arg(type)
                    .arg(index)
                    .arg(checked ? QStringLiteral(" checked") : QString(), off, std::exchange(focus, QString()), text);
    };
    switch (question.kind) {
    case GiftQuestion::Choice:
    case GiftQuestion::MultipleChoice: {
        const QString type = question.kind == GiftQuestion::Choice ? QStringLiteral("radio") : QStringLiteral("checkbox");
        if (question.kind == GiftQuestion::MultipleChoice)
            html += QStringLiteral("<p>Можно выбрать несколько ответов.</p>");
        for (qsizetype i = 0; i < question.answers.size(); ++i)
            option(type, int(i), formatted(question, question.answers.at(i).text));
        break;
    }
    case GiftQuestion::TrueFalse:
        option(QStringLiteral("radio"), 0, QStringLiteral("Верно"));
        option(QStringLiteral("radio"), 1, QStringLiteral("Неверно"));
        break;
    case GiftQuestion::Matching: {
        // One list of the right sides that every row's box offers (Down
        // opens it): a drop-down a row would repeat them all in each.
        html += QStringLiteral("<datalist id=\"choices\">");
        // Boxes as wide as the longest choice (within reason), as a
        // drop-down would be, so a choice taken is read whole.
        qsizetype widest = 0;
        for (const QString &choice : question.matchChoices()) {
            html += QStringLiteral("<option value=\"%1\">").arg(choice.toHtmlEscaped());
            widest = std::max(widest, choice.size());
        }
        html += QStringLiteral("</datalist><table>");
        const QString size = QString::number(std::clamp<qsizetype>(widest + 3, 20, 60));
        for (qsizetype i = 0; i < question.answers.size(); ++i) {
            if (question.answers.at(i).text.isEmpty())
                continue;
            html += QStringLiteral("<tr><td><label for=\"m%1\">%2</label></td><td><input id=\"m%1\" name=\"m%1\" list=\"choices\""
                                   " autocomplete=\"off\" size=\"%6\" placeholder=\"выберите\" value=\"%3\"%4%5></td></tr>")
                        .arg(i)
                        .arg(formatted(question, question.answers.at(i).text), given ? given->pairs.value(i).toHtmlEscaped() : QString(),
                             off, std::exchange(focus, QString()), size);
        }
        html += QStringLiteral("</table>");
        break;
    }
    case GiftQuestion::Essay:
        html += QStringLiteral("<textarea name=\"t\" rows=\"6\" aria-label=\"Ответ\"%1%2>%3</textarea>")
                    .arg(off, focus, given ? given->text.toHtmlEscaped() : QString());
        break;
    default:
        html += QStringLiteral("<input type=\"text\" name=\"t\" autocomplete=\"off\" aria-label=\"Ответ\" value=\"%1\"%2%3>")
                    .arg(given ? given->text.toHtmlEscaped() : QString(), off, focus);
    }
    return html + QStringLiteral("</fieldset>");
}

QString TestRunner::verdict(const GiftQuestion &question, const GiftResponse &response) const
{
    QString said;
    const double score = giftScore(question, response);
    if (!question.graded())
        said = QStringLiteral("Ответ принят; он не оценивается.");
    else if (!giftAnswered(question, response))
        said = QStringLiteral("Нет ответа.");
    else if (giftRight(question, response))
        said = QStringLiteral("Верно.");
    else if (score > 0)
        said = QStringLiteral("Частично верно: %1 %.").arg(std::lround(score * 100));
    else
        said = QStringLiteral("Неверно.");
    QString html = QStringLiteral("<p id=\"verdict\" role=\"status\"><strong>%1</strong></p>").arg(said);
    // Feedback that says what the verdict says is not said twice.
    for (const QString &feedback : giftFeedback(question, response)) {
        if (gist(feedback) != gist(said))
            html += QStringLiteral("<p class=\"feedback\">%1</p>").arg(formatted(question, feedback));
    }
    if (question.graded() && !giftRight(question, response)) {
        // "Верно" and "Неверно" quoted: the answer, not the verdict.
        const QString right = formatted(question, giftRightAnswer(question));
        html += QStringLiteral("<p id=\"right\">Верный ответ: %1</p>")
                    .arg(question.kind == GiftQuestion::TrueFalse ? QStringLiteral("«%1»").arg(right) : right);
    }
    return html;
}

// The score in per cent and points, kept among the results; the questions
// answered wrongly with their right answers; "Пройти ещё раз".
void TestRunner::showEnd()
{
    QString review;
    for (qsizetype i = 0; i < m_test.questions.size(); ++i) {
        const GiftQuestion &question = m_test.questions.at(i);
        if (!question.graded() || giftRight(question, m_responses.at(i)))
            continue;
        review += QStringLiteral("<li><div class=\"question\">%1</div><p>Ваш ответ: %2</p><p>Верный ответ: %3</p></li>")
                      .arg(questionText(question), given(question, m_responses.at(i)), formatted(question, giftRightAnswer(question)));
    }
    const int total = m_result.total;
    ++m_step;
    QString body = QStringLiteral("<h1>%1</h1>").arg(escaped(m_title));
    body += total ? QStringLiteral("<p id=\"score\" role=\"status\"><strong>Результат: %1 % — %2 %3</strong></p>")
                        .arg(m_result.percent)
                        .arg(number(m_result.points), ofPoints(total))
                  : QStringLiteral("<p id=\"score\" role=\"status\">Вопросы этого теста не оцениваются.</p>");
    if (!m_notSaved.isEmpty())
        body += QStringLiteral("<p id=\"notsaved\">%1</p>").arg(escaped(m_notSaved));
    if (!m_delivery.isEmpty())
        body += QStringLiteral("<p id=\"delivery\">%1</p>").arg(escaped(m_delivery));
    if (review.isEmpty() && total)
        body += QStringLiteral("<p id=\"review\">Все ответы верны.</p>");
    else if (!review.isEmpty())
        body += QStringLiteral("<h2>Ошибки</h2><ol id=\"review\">%1</ol>").arg(review);
    body += form(button(QStringLiteral("again"), QStringLiteral("Пройти ещё раз")));
    show(m_title, body);
}

void TestRunner::showMessage(const QString &text)
{
    ++m_step;
    show(text, QStringLiteral("<p id=\"error\">%1</p>").arg(escaped(text)));
}

// A page in the look's colours that loads nothing but the course's
// pictures, runs no script and sends its forms only to the program.
void TestRunner::show(const QString &title, const QString &body)
{
    m_pane->showProgramPage(programPage(m_pane->palette(), title, body));
}

QString TestRunner::programPage(const QPalette &colours, const QString &title, const QString &body)
{
    const auto colour = [&](QPalette::ColorRole role) { return colours.color(role).name(); };
    const QString html =
        QStringLiteral("<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\">"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src textbook: data:;"
                       " font-src 'self'; style-src 'unsafe-inline'; form-action textbook:\">"
                       "<title>%1</title><style>"
                       "html,body{background:%2;color:%3}"
                       "body{font-family:sans-serif;font-size:15px;margin:1.5em 2em;max-width:50em}"
                       "h1{font-size:1.3em}h2{font-size:1.1em}#question,.question{margin:1em 0;font-size:1.1em}"
                       "fieldset{border:1px solid %4;margin:1em 0}label{display:block;margin:.3em 0}"
                       "table{border-collapse:collapse}td,th{border:1px solid %4;padding:.3em .6em;text-align:left}"
                       "a{color:%5}"
                       "button,select,input,textarea{font:inherit}"
                       "button{background:%6;color:%7;border:1px solid %4;padding:.4em 1.4em}"
                       ":focus{outline:3px solid %5;outline-offset:2px}"
                       "</style></head><body>%8</body></html>")
            .arg(escaped(title), colour(QPalette::Base), colour(QPalette::Text), colour(QPalette::Mid), colour(QPalette::Highlight),
                 colour(QPalette::Button), colour(QPalette::ButtonText), body);
    return html;
}

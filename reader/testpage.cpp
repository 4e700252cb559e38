/*
 * Turns a test's questions, answers and results into HTML. The functions for single screens return
 * a body, which programPage() wraps with the colours and the content policy. No state is kept
 * here: the place, the question and the given answer come in as arguments, and a form sends back
 * the step it was shown at and the pressed button's action. Course text passes through formatted()
 * or escaped() on its way in. Texts are mostly filled in by one arg() call with several arguments,
 * so a "%1" inside a text is not taken for a placeholder.
 */
#include "reader/testpage.h"

#include "controls/webengine.h"
#include "data/formulas.h"

#include <QLocale>
#include <QPalette>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <utility>

// Text as HTML, its line breaks kept; within a TeX formula a line break is
// TeX's space, and a <br> there would cut the formula in two.
QString TestPage::escaped(const QString &text)
{
    QString html;
    qsizetype from = 0;
    // The formulas are taken as ordered and not overlapping: `from` is the end of the last one,
    // and the stretch between it and the next start is ordinary text.
    for (const TexFormula &formula : texFormulas(text)) {
        // Escaping comes before the line breaks are replaced; the other way round the <br> itself
        // would be escaped and shown as text.
        html += text.sliced(from, formula.start - from).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
        // A formula is escaped too, but its line breaks stay as they are.
        html += text.sliced(formula.start, formula.end - formula.start).toHtmlEscaped();
        from = formula.end;
    }
    return html + text.sliced(from).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}

// What a student gave, as the review shows it.
QString TestPage::givenAnswer(const GiftQuestion &question, const GiftResponse &response)
{
    if (!giftAnswered(question, response))
        return QStringLiteral("нет ответа");
    QStringList parts;
    switch (question.kind) {
    case GiftQuestion::Choice:
    case GiftQuestion::MultipleChoice:
        // value() gives an empty answer for an index outside the list, where at() would assert.
        for (const int index : response.chosen)
            parts << question.answers.value(index).text;
        break;
    case GiftQuestion::TrueFalse:
        // Index 0 is "Верно" and 1 is "Неверно", the same values controls() gives its two radio
        // buttons.
        for (const int index : response.chosen)
            parts << (index == 0 ? QStringLiteral("Верно") : QStringLiteral("Неверно"));
        break;
    case GiftQuestion::Matching:
        // A pair left unchosen shows "—".
        for (qsizetype i = 0; i < question.answers.size(); ++i) {
            // Pairs are counted by the position in `answers`, including entries with an empty left
            // side, which are skipped in the output. A response with too few pairs reads as
            // unchosen.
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

namespace {

using TestPage::escaped;
using TestPage::givenAnswer;

// The question's text shown at most this long: the pane takes a page of a
// couple of megabytes at most.
constexpr qsizetype shownTextLimit = 400000;

// Text of a question in its format: [html] and [moodle] as written (the
// pane is a sandbox and the page runs no script), anything else as text.
QString formatted(const GiftQuestion &question, const QString &text)
{
    const bool html = question.format == GiftQuestion::Html || question.format == GiftQuestion::Moodle;
    // Beyond the limit even an HTML question is shown as text: a cut at a fixed length may fall
    // inside a tag or leave elements open, which would spoil the rest of the page.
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
        // With "." after the gap the result is "_______.", with "году" it is "_______ году". at(0)
        // relies on the test above that the text is not empty.
        const bool stop = QStringView(u".,;:!?…»)").contains(question.textAfter.at(0));
        text += QStringLiteral(" _______") + (stop ? QString() : QStringLiteral(" ")) + formatted(question, question.textAfter);
    }
    return text;
}

QString number(double value)
{
    // Four significant digits with a decimal comma: 2.5 gives "2,5" and two thirds give "0,6667".
    // A value of 10000 or more would turn to the exponent form.
    return QLocale(QLocale::Russian, QLocale::Russia).toString(value, 'g', 4);
}

// "из 1 балла", "из 4 баллов".
QString ofPoints(int total)
{
    // 1, 21 and 101 take "балла"; 11 and 111 take "баллов", as do all the other totals.
    const bool one = total % 10 == 1 && total % 100 != 11;
    return QStringLiteral("из %1 %2").arg(total).arg(one ? QStringLiteral("балла") : QStringLiteral("баллов"));
}

// The given answer in the review: what the student typed is always text.
QString given(const GiftQuestion &question, const GiftResponse &response)
{
    const bool typed =
        question.kind == GiftQuestion::ShortAnswer || question.kind == GiftQuestion::Numerical || question.kind == GiftQuestion::Essay;
    const QString answer = givenAnswer(question, response);
    // Answers picked from the question are the author's text and follow its format, so their
    // markup shows as it did in the options.
    return typed ? escaped(answer) : formatted(question, answer);
}

QString button(const QString &action, const QString &text)
{
    // The buttons share the name "do", and a browser sends just the pressed one, so its value
    // tells the program what to do. Where several elements have autofocus the first in the page
    // gets it: an open question's first control comes before its button.
    return QStringLiteral("<button type=\"submit\" name=\"do\" value=\"%1\" id=\"%1\" autofocus>%2</button>").arg(action, text);
}

// A text compared as a reader takes it: "Верно." and "верно" say the same.
QString gist(const QString &text)
{
    QString said = text.simplified().toCaseFolded();
    // Trailing marks and spaces go one at a time, so "Верно !.." also becomes "верно". A text of
    // punctuation alone ends empty, which the isEmpty() test must catch before back().
    while (!said.isEmpty() && (said.back().isPunct() || said.back().isSpace()))
        said.chop(1);
    return said;
}

// The page's form: sent to the program with the step it was shown at.
QString form(int step, const QString &inside)
{
    // With GET the fields arrive in the address's query: step, do, and whatever the controls in
    // `inside` send. The step lets the receiver tell which state of the test the page belongs to.
    return QStringLiteral("<form action=\"%1\" method=\"get\"><input type=\"hidden\" name=\"step\" value=\"%2\">%3</form>")
        .arg(TestPage::programUrl(QStringLiteral("test")).toString(), QString::number(step), inside);
}

// `given` is null while the question is open. Otherwise the same controls are drawn filled in and
// disabled, and since browsers do not submit disabled fields, the form then sends just the step
// and the button.
QString controls(const GiftQuestion &question, const GiftResponse *given)
{
    const QString off = given ? QStringLiteral(" disabled") : QString();
    // Before an answer the first control has the focus; after it, "Далее".
    QString focus = given ? QString() : QStringLiteral(" autofocus");
    QString html = QStringLiteral("<fieldset id=\"answers\"><legend>Ответ</legend>");
    // The value sent is the answer's index. The choices share the name "a": radio buttons exclude
    // one another by it, and checkboxes send it once for each box ticked. The exchange gives
    // autofocus to the first option drawn and empties it for the rest.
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
        // Three characters over the longest choice, kept between 20 and 60: 10 gives 20, 40 gives
        // 43, and 80 gives 60.
        const QString size = QString::number(std::clamp<qsizetype>(widest + 3, 20, 60));
        for (qsizetype i = 0; i < question.answers.size(); ++i) {
            // Entries with no left side make no row, but the numbering still counts them: with the
            // second one empty the boxes are m0 and m2, matching the positions in `pairs`.
            if (question.answers.at(i).text.isEmpty())
                continue;
            // arg(i) fills both parts of the label and the box's name first. The second call fills
            // %2 to %6 by number and not by place in the text, which is why the size comes last in
            // it.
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
        // A textarea takes its content between the tags and not in a value attribute; escaping
        // keeps a typed "</textarea>" from ending it.
        html += QStringLiteral("<textarea name=\"t\" rows=\"6\" aria-label=\"Ответ\"%1%2>%3</textarea>")
                    .arg(off, focus, given ? given->text.toHtmlEscaped() : QString());
        break;
    // Short and numerical answers land here, as does any kind not named above.
    default:
        html += QStringLiteral("<input type=\"text\" name=\"t\" autocomplete=\"off\" aria-label=\"Ответ\" value=\"%1\"%2%3>")
                    .arg(given ? given->text.toHtmlEscaped() : QString(), off, focus);
    }
    return html + QStringLiteral("</fieldset>");
}

QString verdict(const GiftQuestion &question, const GiftResponse &response)
{
    QString said;
    const double score = giftScore(question, response);
    // The order matters: an ungraded question is never called wrong, and a missing answer is told
    // apart from a wrong one. Partial credit is reached only when the answer is not fully right; a
    // score of 1/3 shows as 33 %.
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
        // Feedback reading "верно" is dropped under the verdict "Верно.", while a longer remark
        // stays.
        if (gist(feedback) != gist(said))
            html += QStringLiteral("<p class=\"feedback\">%1</p>").arg(formatted(question, feedback));
    }
    // Partly right and missing answers get the right answer as well; ungraded questions have none
    // to show.
    if (question.graded() && !giftRight(question, response)) {
        // "Верно" and "Неверно" quoted: the answer, not the verdict.
        const QString right = formatted(question, giftRightAnswer(question));
        html += QStringLiteral("<p id=\"right\">Верный ответ: %1</p>")
                    .arg(question.kind == GiftQuestion::TrueFalse ? QStringLiteral("«%1»").arg(right) : right);
    }
    return html;
}

// The title and where in the test the page is.
QString heading(const TestPage::Place &place)
{
    // The index counts from 0 and the reader from 1: index 0 of 5 is "Вопрос 1 из 5".
    return QStringLiteral("<h1>%1</h1><p id=\"progress\">Вопрос %2 из %3</p>")
        .arg(escaped(place.title), QString::number(place.index + 1), QString::number(place.count));
}

} // namespace

namespace TestPage {

QUrl programUrl(const QString &action)
{
    QUrl url;
    url.setScheme(QLatin1String(WebEngine::scheme));
    url.setHost(QLatin1String(WebEngine::programHost));
    // The slash is required: a QUrl with a host and a path that does not begin with one is
    // invalid.
    url.setPath(QLatin1Char('/') + action);
    return url;
}

// `body` goes in as it is, so the caller must have escaped it, while the title is escaped here.
// The policy starts from 'none' and opens images, fonts, inline styles and form targets, so
// scripts do not run.
QString programPage(const QPalette &colours, const QString &title, const QString &body)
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

QString loading(const QString &title)
{
    return QStringLiteral("<h1>%1</h1><p id=\"loading\" role=\"status\">Тест загружается…</p>").arg(escaped(title));
}

QString tests(const QList<CourseTest> &tests)
{
    QString rows;
    for (const CourseTest &test : tests) {
        QUrl link = programUrl(QStringLiteral("start"));
        QUrlQuery query;
        // Encoded by hand because QUrlQuery takes its values as already encoded: a file "a&b+c"
        // becomes "a%26b%2Bc" and stays one value, with its plus sign kept.
        query.addQueryItem(QStringLiteral("test"), QString::fromLatin1(QUrl::toPercentEncoding(test.file)));
        link.setQuery(query);
        // The address is escaped once more for the attribute it stands in.
        rows += QStringLiteral("<tr><td><a href=\"%1\">%2</a></td><td>%3</td></tr>")
                    .arg(link.toString(QUrl::FullyEncoded).toHtmlEscaped(), escaped(test.title), escaped(test.category));
    }
    return QStringLiteral("<h1>Тесты учебника</h1><table id=\"tests\"><tr><th>Тест</th><th>Раздел</th></tr>%1</table>").arg(rows);
}

// The notice of a lost connection comes first and may stand above the other outcomes. A failure to
// read then ends the page before the empty list is tested, so it is not shown as "no tests taken".
QString results(const QList<ResultQueue::Mine> &results, bool server, const QString &away, const QString &notRead)
{
    QString body = QStringLiteral("<h1>Мои результаты</h1>");
    if (!away.isEmpty())
        body += QStringLiteral("<p id=\"away\">Нет связи с сервером: показаны только результаты, сохранённые на этом компьютере.</p>");
    if (!notRead.isEmpty())
        return body + QStringLiteral("<p id=\"notread\">%1</p>").arg(escaped(notRead));
    if (results.isEmpty())
        return body + QStringLiteral("<p id=\"results\">Вы ещё не проходили тестов этого учебника.</p>");
    // On a server course a result not sent yet says so.
    body += QStringLiteral("<table id=\"results\"><tr><th>Дата</th><th>Тест</th><th>Баллы</th><th>Результат</th>%1</tr>")
                .arg(server ? QStringLiteral("<th>Учителю</th>") : QString());
    // Walked from the end, so the result added last is the first row.
    for (auto mine = results.crbegin(); mine != results.crend(); ++mine) {
        const TestResult &result = mine->result;
        // Stays empty on a course without a server, where the header has no fifth column either.
        QString state;
        if (server)
            state = mine->waiting ? QStringLiteral("<td class=\"waiting\">ожидает отправки</td>") : QStringLiteral("<td>отправлен</td>");
        // One pass of arg(): a title may hold "%1".
        body += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3 %4</td><td>%5 %</td>%6</tr>")
                    .arg(QLocale(QLocale::Russian, QLocale::Russia).toString(result.date.toLocalTime(), QStringLiteral("dd.MM.yyyy HH:mm")),
                         escaped(result.title.isEmpty() ? result.test : result.title), number(result.points), ofPoints(result.total),
                         QString::number(result.percent), state);
    }
    return body + QStringLiteral("</table>");
}

QString question(const Place &place, const GiftQuestion &question, const GiftResponse *given)
{
    QString inside = QStringLiteral("<div id=\"question\">%1</div>").arg(questionText(question)) + controls(question, given);
    if (given) {
        inside += verdict(question, *given);
        // At index 4 of 5 there is no next question, so the label becomes "Результат"; the action
        // sent is "next" in both cases.
        inside += button(QStringLiteral("next"), place.index + 1 < place.count ? QStringLiteral("Далее") : QStringLiteral("Результат"));
    } else {
        inside += button(QStringLiteral("answer"), QStringLiteral("Ответить"));
    }
    return heading(place) + form(place.step, inside);
}

QString unanswered(const Place &place)
{
    // Going back stands first and so takes the focus: Enter returns to the question and does not
    // skip it.
    return heading(place) +
        form(place.step, QStringLiteral("<p id=\"unanswered\" role=\"status\"><strong>Вы не ответили на вопрос.</strong></p>") +
                 button(QStringLiteral("back"), QStringLiteral("Вернуться к вопросу")) + QStringLiteral(" ") +
                 button(QStringLiteral("skip"), QStringLiteral("Пропустить вопрос")));
}

// `responses` must hold an entry for each graded question at the same index, as at() does not
// forgive a short list. The list shows graded questions not fully right, so partly right ones are
// in it, and its <ol> numbers the mistakes, not the questions.
QString end(const Place &place, const QList<GiftQuestion> &questions, const QList<GiftResponse> &responses, const TestResult &result,
            const QString &notSaved, const QString &delivery)
{
    QString review;
    for (qsizetype i = 0; i < questions.size(); ++i) {
        const GiftQuestion &question = questions.at(i);
        if (!question.graded() || giftRight(question, responses.at(i)))
            continue;
        review += QStringLiteral("<li><div class=\"question\">%1</div><p>Ваш ответ: %2</p><p>Верный ответ: %3</p></li>")
                      .arg(questionText(question), given(question, responses.at(i)), formatted(question, giftRightAnswer(question)));
    }
    const int total = result.total;
    QString body = QStringLiteral("<h1>%1</h1>").arg(escaped(place.title));
    // A total of 0 means nothing was graded, and no percentage is shown.
    body += total ? QStringLiteral("<p id=\"score\" role=\"status\"><strong>Результат: %1 % — %2 %3</strong></p>")
                        .arg(result.percent)
                        .arg(number(result.points), ofPoints(total))
                  : QStringLiteral("<p id=\"score\" role=\"status\">Вопросы этого теста не оцениваются.</p>");
    if (!notSaved.isEmpty())
        body += QStringLiteral("<p id=\"notsaved\">%1</p>").arg(escaped(notSaved));
    if (!delivery.isEmpty())
        body += QStringLiteral("<p id=\"delivery\">%1</p>").arg(escaped(delivery));
    // The total is tested too, or a test of ungraded questions, whose review is always empty,
    // would be praised for right answers.
    if (review.isEmpty() && total)
        body += QStringLiteral("<p id=\"review\">Все ответы верны.</p>");
    else if (!review.isEmpty())
        body += QStringLiteral("<h2>Ошибки</h2><ol id=\"review\">%1</ol>").arg(review);
    return body + form(place.step, button(QStringLiteral("again"), QStringLiteral("Пройти ещё раз")));
}

QString message(const QString &text)
{
    return QStringLiteral("<p id=\"error\">%1</p>").arg(escaped(text));
}

} // namespace TestPage

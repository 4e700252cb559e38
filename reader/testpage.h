#pragma once

#include "data/gift.h"
#include "data/resultqueue.h"
#include "data/testresults.h"

#include <QList>
#include <QString>

class QPalette;
class QUrl;

// The pages of a self-check test and of the program's other pages in the
// browser pane, as HTML: what they show comes in, the page goes out. The
// pages' forms and links go to textbook://program/...; nothing in them runs
// a script.
namespace TestPage {

// The address a page's form or link leads to.
QUrl programUrl(const QString &action);
// A page of the program's own with `body`, in the colours of `colours`
// (the pane's look).
QString programPage(const QPalette &colours, const QString &title, const QString &body);

// Text as HTML, its line breaks kept.
QString escaped(const QString &text);
// What a student gave, in words: the review shows it, the teacher reads it.
QString givenAnswer(const GiftQuestion &question, const GiftResponse &response);

// Where an attempt stands: the test's title, the question shown (from 0) of
// `count`, and the step its page's form is sent with.
struct Place
{
    QString title;
    qsizetype index = 0;
    qsizetype count = 0;
    int step = 0;
};

// The test's file being read.
QString loading(const QString &title);
// The course's tests, title and category, each a link that starts it.
QString tests(const QList<CourseTest> &tests);
// "Мои результаты": `results` oldest first, shown newest first; on a server
// course (`server`) whether each reached the teacher. `away` and `notRead`
// say why some or all are missing.
QString results(const QList<ResultQueue::Mine> &results, bool server, const QString &away, const QString &notRead);
// The question with its answer controls; once `given`, what was given, the
// verdict and the feedback, and the way on.
QString question(const Place &place, const GiftQuestion &question, const GiftResponse *given);
// "Ответить" with nothing given: the way back to the question or past it.
QString unanswered(const Place &place);
// The attempt's score, what could not be kept or sent, the questions
// answered wrongly with their right answers, and "Пройти ещё раз".
QString end(const Place &place, const QList<GiftQuestion> &questions, const QList<GiftResponse> &responses, const TestResult &result,
            const QString &notSaved, const QString &delivery);
// A test that cannot be taken: why.
QString message(const QString &text);

} // namespace TestPage

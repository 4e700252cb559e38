#pragma once

#include <QList>
#include <QString>

// Self-check tests written by a teacher in GIFT, the plain-text quiz format:
// questions separated by blank lines, answers in braces. A file is read
// whole or not at all: its first error is reported and no question of it is
// kept.

// The most a test may hold, far above any test written by hand; a file
// beyond one is refused with the limit named, before it costs the memory
// and time its size would.
namespace GiftLimits {
constexpr qint64 fileBytes = 10 * 1024 * 1024;
constexpr int questions = 20000;
constexpr int answers = 200; // per question
constexpr int pairs = 100;   // per matching question
} // namespace GiftLimits

struct GiftAnswer
{
    QString text;      // an option, an accepted answer, or the left side of a pair
    QString match;     // matching: the right side of the pair
    double weight = 0; // per cent of the question's point, from -100 to 100
    QString feedback;  // shown when this answer is given
    double low = 0;    // numerical: the accepted range
    double high = 0;
};

struct GiftQuestion
{
    enum Kind { Choice, MultipleChoice, TrueFalse, ShortAnswer, Matching, Numerical, Essay };
    enum Format { Plain, Html, Markdown, Moodle };

    Kind kind = Essay;
    Format format = Plain;
    QString name;
    QString category;
    QString text;      // before the braces
    QString textAfter; // a missing word question: the sentence after the gap
    QList<GiftAnswer> answers;
    bool truth = false; // true / false: the right answer
    QString rightFeedback;
    QString wrongFeedback; // true / false: shown for the wrong answer
    QString generalFeedback;
    int line = 0; // where the question starts in its file

    bool graded() const { return kind != Essay; }
    // The right side of every pair, distractors included, in alphabetical
    // order: the order written would tell which goes with which.
    QStringList matchChoices() const;
};

// What a student gave for one question.
struct GiftResponse
{
    QList<int> chosen;    // choice: the options ticked, by index into answers
    bool truth = false;   // true / false
    QString text;         // short answer, numerical, essay
    QList<QString> pairs; // matching: the right side chosen for each answer, in order
};

struct GiftTest
{
    QList<GiftQuestion> questions;
    // "Ошибка в тесте <file>, строка N: <what>"; empty when the file was read.
    QString error;
    int errorLine = 0;

    bool ok() const { return error.isEmpty(); }
};

// The kind in Russian, for the administrator's summary.
QString giftKindName(GiftQuestion::Kind kind);

// Reads GIFT text; `file` names it in the error.
GiftTest parseGift(const QString &text, const QString &file);
// Reads a GIFT file: it must be UTF-8 text.
GiftTest readGiftFile(const QString &path, const QString &file);
// "12 вопросов: с одним ответом — 5, верно/неверно — 7", or the file's error.
QString giftSummary(const GiftTest &test);

// The share of the question's point the response earns, from 0 to 1: a
// weighted choice never costs more than the question is worth.
double giftScore(const GiftQuestion &question, const GiftResponse &response);
// Whether anything was given: an option, a text, a pair.
bool giftAnswered(const GiftQuestion &question, const GiftResponse &response);
// Whether a response earns the whole point.
bool giftRight(const GiftQuestion &question, const GiftResponse &response);
// The right answer as a student reads it in the review.
QString giftRightAnswer(const GiftQuestion &question);
// The feedback for a response: the chosen answers' own, then the general
// one; a text given twice is kept once.
QStringList giftFeedback(const GiftQuestion &question, const GiftResponse &response);
// A number as a student may type it: "3.14", "3,14", " -2 ".
bool giftNumber(const QString &text, double *value);

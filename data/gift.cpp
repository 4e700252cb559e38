/*
 * Reads tests written in GIFT and scores the answers given to them. parseGift evens out the line
 * ends, splitQuestions cuts the text into blocks, and readQuestion takes each block apart around
 * its braces, where readBraces decides the question's kind. The pieces keep their backslashes
 * while they are being split and lose them last, so an escaped mark is never taken for a real one.
 * A mistake is thrown as a Failure, which parseGift turns into a message with a line of the file,
 * giving up the whole test. The scoring and feedback functions work on the parsed question, and a
 * response's indexes refer to its answers in file order.
 */
#include "data/gift.h"

#include "data/formulas.h"

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <QMap>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>

namespace {

// An error at a place in a question, caught once per file.
struct Failure
{
    qsizetype at; // position in the question's text
    QString what;
};

// Positions must count from the start of the question's block. Functions given only a piece of it
// therefore take a `base`, the piece's own position, and add it before calling this.
[[noreturn]] void fail(qsizetype at, const QString &what)
{
    throw Failure{at, what};
}

// The first `needle` at or after `from` that no backslash escapes; -1 for none.
qsizetype findUnescaped(const QString &text, QStringView needle, qsizetype from, qsizetype to = -1)
{
    // `to` limits only where a match may start; the default means the end of the text.
    if (to < 0)
        to = text.size();
    for (qsizetype at = from; at < to; ++at) {
        // Skips the escaped character as well, so in \\{ the second backslash escapes nothing and
        // the brace is found. `from` must not point into the middle of such a pair.
        if (text.at(at) == u'\\') {
            ++at;
            continue;
        }
        if (QStringView(text).sliced(at).startsWith(needle))
            return at;
    }
    return -1;
}

bool isAsciiLetter(QChar ch)
{
    // Only Latin letters can continue a TeX command, so \n before a Cyrillic letter is a line
    // break even within a formula.
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
}

// GIFT's escapes read. Within a TeX formula \\ stays, TeX's line break, and
// so does \n before a letter, a TeX command (\nu, \neq, \nabla).
QString unescape(QStringView text)
{
    // Formulas are located in the raw text, and `at` runs over the same text, so the positions
    // agree. Both move forward only, so one pass over the formulas is enough.
    const QList<TexFormula> formulas = texFormulas(text);
    auto formula = formulas.cbegin();
    QString plain;
    plain.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar ch = text.at(at);
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (ch != u'\\' || at + 1 == text.size()) {
            plain += ch;
            continue;
        }
        while (formula != formulas.cend() && formula->end <= at)
            ++formula;
        const bool inFormula = formula != formulas.cend() && formula->start <= at;
        // Moves onto the escaped character, which is thereby used up; the pair as written starts
        // at at - 1. For example, \neq stays whole within a formula, but outside one it becomes a
        // line break followed by "eq".
        const QChar next = text.at(++at);
        const bool texCommand = next == u'n' && at + 1 < text.size() && isAsciiLetter(text.at(at + 1));
        if (inFormula && (next == u'\\' || texCommand))
            plain += QStringView(text).sliced(at - 1, 2);
        else if (next == u'n')
            plain += u'\n';
        else if (QStringView(u"~=#{}:\\").contains(next))
            plain += next;
        else
            plain += QStringView(text).sliced(at - 1, 2);
    }
    return plain;
}

QString clean(QStringView text)
{
    // Trims after unescaping, so a line break written as \n at either end goes too.
    return unescape(text).trimmed();
}

// "%50%" at the start of an answer: the weight, and where the text goes on.
double readWeight(const QString &text, qsizetype &at, qsizetype base, double fallback)
{
    // Leading spaces are passed even when no weight follows. With a weight, `at` ends just past
    // the second %: "%50%yes" gives 50 and leaves `at` at 4, where "yes" begins.
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    if (at >= text.size() || text.at(at) != u'%')
        return fallback;
    const qsizetype end = text.indexOf(u'%', at + 1);
    if (end < 0)
        fail(base + at, QStringLiteral("вес ответа не закрыт знаком %"));
    bool ok = false;
    const double weight = text.sliced(at + 1, end - at - 1).trimmed().toDouble(&ok);
    if (!ok || weight < -100 || weight > 100)
        fail(base + at, QStringLiteral("вес ответа должен быть числом от -100 до 100: %1").arg(text.sliced(at, end - at + 1)));
    at = end + 1;
    return weight;
}

// One answer as written: its mark (= or ~), where it starts, and its text.
struct Written
{
    QChar mark;
    qsizetype at;
    QString text;
};

// Splits the braces' text at every unescaped = or ~.
QList<Written> splitAnswers(const QString &body, qsizetype base)
{
    // `start` is the index of the current answer's mark, -1 until the first one is met. "=a~b"
    // gives "a" at base + 1 and "b" at base + 3.
    QList<Written> answers;
    qsizetype start = -1;
    // Runs one step past the last character, so that the end of the text closes the last answer
    // just as a mark would.
    for (qsizetype at = 0; at <= body.size(); ++at) {
        const bool end = at == body.size();
        // A pair cannot carry `at` past the end and lose the last answer: the text was cut at an
        // unescaped } or ####, so it never ends in the middle of an escape.
        if (!end && body.at(at) == u'\\') {
            ++at;
            continue;
        }
        if (!end && body.at(at) != u'=' && body.at(at) != u'~') {
            // Only spaces may stand before the first mark. Once an answer has begun, other
            // characters simply belong to it.
            if (start < 0 && !body.at(at).isSpace())
                fail(base + at, QStringLiteral("ответ должен начинаться со знака = или ~"));
            continue;
        }
        if (start >= 0)
            answers.append({body.at(start), base + start + 1, body.sliced(start + 1, at - start - 1)});
        // Checked when a further mark turns up, after the previous answer was stored, so exactly
        // the limit is still accepted.
        if (!end && answers.size() == GiftLimits::answers)
            fail(base + at, QStringLiteral("слишком много ответов: у вопроса может быть не больше %1 ответов").arg(GiftLimits::answers));
        start = at;
    }
    return answers;
}

// The feedback after an answer's unescaped #.
void splitFeedback(const QString &written, QString *text, QString *feedback)
{
    // The answer's text is returned with its escapes, as the caller may still have to split it;
    // the feedback is final and is unescaped here.
    const qsizetype hash = findUnescaped(written, u"#", 0);
    *text = hash < 0 ? written : written.left(hash);
    *feedback = hash < 0 ? QString() : clean(QStringView(written).sliced(hash + 1));
}

bool readNumber(QString text, double *value)
{
    // A comma is accepted as the decimal sign: "3,14" reads as 3.14.
    text = text.trimmed().replace(u',', u'.');
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok && std::isfinite(*value);
}

// "3.14:0.01", "2..4" or "3.14": the range accepted.
void readRange(const QString &written, qsizetype at, GiftAnswer &answer)
{
    // Unescaped before it is split, so a tolerance written as \:0.01 is read like :0.01.
    const QString spec = unescape(written).trimmed();
    // Throws, so the code after a call to it runs only with numbers that were read.
    const auto wrong = [&] { fail(at, QStringLiteral("неверное число в ответе: «%1»").arg(spec)); };
    const qsizetype dots = spec.indexOf(QStringLiteral(".."));
    const qsizetype colon = spec.indexOf(u':');
    // The two dots are looked for first. "2..4" gives 2 to 4, and a range written backwards, such
    // as "4..2", is refused.
    if (dots >= 0) {
        if (!readNumber(spec.left(dots), &answer.low) || !readNumber(spec.mid(dots + 2), &answer.high) || answer.low > answer.high)
            wrong();
    } else {
        double value = 0;
        double tolerance = 0;
        if (!readNumber(colon < 0 ? spec : spec.left(colon), &value) || (colon >= 0 && !readNumber(spec.mid(colon + 1), &tolerance)))
            wrong();
        // The sign of the tolerance is dropped, so low never exceeds high: "3.14:0.01" gives about
        // 3.13 to 3.15.
        answer.low = value - std::abs(tolerance);
        answer.high = value + std::abs(tolerance);
    }
    answer.text = spec;
}

// Takes the text after the leading #. It is either a list of marked answers, each with its own
// weight and feedback, or one bare number or range worth 100.
void readNumerical(GiftQuestion &question, const QString &body, qsizetype base)
{
    question.kind = GiftQuestion::Numerical;
    qsizetype first = 0;
    while (first < body.size() && body.at(first).isSpace())
        ++first;
    if (first < body.size() && (body.at(first) == u'=' || body.at(first) == u'~')) {
        for (const Written &written : splitAnswers(body, base)) {
            GiftAnswer answer;
            qsizetype at = 0;
            // An explicit weight overrides the mark's own, 100 for = and 0 for ~. The call also
            // moves `at`, so it must come before the text is cut and before written.at + at is
            // used as the error position.
            answer.weight = readWeight(written.text, at, written.at, written.mark == u'=' ? 100 : 0);
            QString spec;
            splitFeedback(written.text.mid(at), &spec, &answer.feedback);
            readRange(spec, written.at + at, answer);
            question.answers.append(answer);
        }
    } else {
        GiftAnswer answer;
        answer.weight = 100;
        QString spec;
        splitFeedback(body, &spec, &answer.feedback);
        readRange(spec, base, answer);
        question.answers.append(answer);
    }
}

// Answers false with the question untouched when the word is not one of the four, so readBraces
// can go on to read the same text as choices.
bool readTrueFalse(GiftQuestion &question, const QString &body)
{
    const qsizetype hash = findUnescaped(body, u"#", 0);
    const QString word = (hash < 0 ? body : body.left(hash)).trimmed().toUpper();
    if (word != u"T" && word != u"TRUE" && word != u"F" && word != u"FALSE")
        return false;
    question.kind = GiftQuestion::TrueFalse;
    question.truth = word.startsWith(u'T');
    // The first feedback is for a wrong response, the second for a right one: "T#No#Yes" shows
    // "No" to whoever chose false. With one feedback only, a right response gets none.
    if (hash >= 0) {
        const QString rest = body.mid(hash + 1);
        const qsizetype second = findUnescaped(rest, u"#", 0);
        question.wrongFeedback = clean(second < 0 ? rest : rest.left(second));
        question.rightFeedback = second < 0 ? QString() : clean(QStringView(rest).sliced(second + 1));
    }
    return true;
}

// The marks decide the kind: with = alone the question is matching or short answer, with both
// marks a single choice, with ~ alone several choices whose weights tell right from wrong.
void readChoices(GiftQuestion &question, const QString &body, qsizetype base)
{
    const QList<Written> written = splitAnswers(body, base);
    const bool anyWrong = std::any_of(written.cbegin(), written.cend(), [](const Written &w) { return w.mark == u'~'; });
    const bool anyRight = std::any_of(written.cbegin(), written.cend(), [](const Written &w) { return w.mark == u'='; });
    int pairs = 0;
    for (const Written &one : written) {
        GiftAnswer answer;
        qsizetype at = 0;
        answer.weight = readWeight(one.text, at, one.at, one.mark == u'=' ? 100 : 0);
        QString text;
        splitFeedback(one.text.mid(at), &text, &answer.feedback);
        const qsizetype arrow = text.indexOf(QStringLiteral("->"));
        // An arrow makes a pair only if no answer is marked ~; otherwise -> is ordinary text of
        // the answer.
        if (arrow >= 0 && !anyWrong) {
            answer.text = clean(QStringView(text).first(arrow));
            answer.match = clean(QStringView(text).sliced(arrow + 2));
            if (answer.match.isEmpty())
                fail(one.at, QStringLiteral("у пары нет правой части после ->"));
            // An empty left part is a distractor: its right part joins the options offered, but it
            // is not a pair to be solved and does not count towards either limit.
            pairs += answer.text.isEmpty() ? 0 : 1;
            if (pairs > GiftLimits::pairs)
                fail(one.at,
                     QStringLiteral("слишком много пар: в вопросе на сопоставление может быть не больше %1 пар").arg(GiftLimits::pairs));
        } else {
            answer.text = clean(text);
            if (answer.text.isEmpty())
                fail(one.at, QStringLiteral("пустой ответ"));
        }
        question.answers.append(answer);
    }
    if (pairs > 0) {
        question.kind = GiftQuestion::Matching;
        // One answer was appended for each written one, so the same index gives the place to
        // report. An answer without an arrow among real pairs ends up here.
        for (qsizetype i = 0; i < written.size(); ++i) {
            if (question.answers.at(i).match.isEmpty())
                fail(written.at(i).at, QStringLiteral("в вопросе на сопоставление у каждого ответа должна быть пара через ->"));
        }
        if (pairs < 3)
            fail(base, QStringLiteral("в вопросе на сопоставление нужно не меньше трёх пар"));
        return;
    }
    question.kind = anyWrong ? (anyRight ? GiftQuestion::Choice : GiftQuestion::MultipleChoice) : GiftQuestion::ShortAnswer;
    // Starts at the lowest weight allowed, so with no answers at all the test below fails as well.
    double best = -100;
    double positive = 0;
    for (const GiftAnswer &answer : std::as_const(question.answers)) {
        best = std::max(best, answer.weight);
        positive += std::max(0.0, answer.weight);
    }
    if (best <= 0)
        fail(base, QStringLiteral("у вопроса нет верного ответа"));
    // The slack allows for rounded shares: three answers of 33.333 add up to 99.999. Negative
    // weights, the penalties for wrong choices, are left out of the sum.
    if (question.kind == GiftQuestion::MultipleChoice && std::abs(positive - 100) > 0.5)
        fail(base, QStringLiteral("веса верных ответов дают в сумме %1%, а не 100%").arg(positive));
}

void readBraces(GiftQuestion &question, QString body, qsizetype base)
{
    // The general feedback is cut off first; otherwise its #### would be taken for the feedback of
    // the last answer. Braces holding nothing else are then an essay.
    const qsizetype general = findUnescaped(body, u"####", 0);
    if (general >= 0) {
        question.generalFeedback = clean(QStringView(body).sliced(general + 4));
        body.truncate(general);
    }
    const QString trimmed = body.trimmed();
    if (trimmed.isEmpty()) {
        question.kind = GiftQuestion::Essay;
        return;
    }
    // Finds where the first character that is not a space stands, so the text after the # keeps
    // its true position for error messages.
    const qsizetype first = body.indexOf(trimmed.at(0));
    if (trimmed.startsWith(u'#'))
        readNumerical(question, body.mid(first + 1), base + first + 1);
    else if (!readTrueFalse(question, body))
        readChoices(question, body, base);
}

GiftQuestion::Format readFormat(QString &text)
{
    static const QList<std::pair<QString, GiftQuestion::Format>> markers{{QStringLiteral("[html]"), GiftQuestion::Html},
                                                                         {QStringLiteral("[markdown]"), GiftQuestion::Markdown},
                                                                         {QStringLiteral("[plain]"), GiftQuestion::Plain},
                                                                         {QStringLiteral("[moodle]"), GiftQuestion::Moodle}};
    // Ten characters are enough for the longest marker, [markdown]. Lower case makes [HTML] work
    // too.
    const QString start = text.trimmed().left(10).toLower();
    for (const auto &[marker, format] : markers) {
        if (start.startsWith(marker)) {
            // The marker is removed from the caller's text so that it is not shown as part of the
            // question. Without a marker the text stays unchanged.
            text = text.trimmed().mid(marker.size());
            return format;
        }
    }
    return GiftQuestion::Plain;
}

// Whether a whole line within `text` (neither its first nor its last,
// which may be parts of lines) holds nothing but spaces.
bool hasBlankLine(QStringView text)
{
    const QList<QStringView> lines = text.split(u'\n');
    // With "{=a", an empty line and "Q2 " the middle line is blank, so the answer is yes. At least
    // three lines are needed for one to lie strictly between the ends.
    return lines.size() > 2 && std::any_of(lines.cbegin() + 1, lines.cend() - 1, [](QStringView line) { return line.trimmed().isEmpty(); });
}

// Reads in a fixed order: the name between ::, the text up to {, the answers, then the text after
// }. Every position is an index into `source`, which is what lineOf expects.
GiftQuestion readQuestion(const QString &source)
{
    GiftQuestion question;
    qsizetype at = 0;
    while (at < source.size() && source.at(at).isSpace())
        ++at;
    if (QStringView(source).sliced(at).startsWith(u"::")) {
        const qsizetype end = findUnescaped(source, u"::", at + 2);
        if (end < 0)
            fail(at, QStringLiteral("имя вопроса не закрыто знаками ::"));
        question.name = clean(QStringView(source).sliced(at + 2, end - at - 2));
        at = end + 2;
    }
    const qsizetype open = findUnescaped(source, u"{", at);
    if (open < 0)
        fail(at, QStringLiteral("у вопроса нет ответов в фигурных скобках { }"));
    const qsizetype close = findUnescaped(source, u"}", open + 1);
    if (close < 0)
        fail(open, QStringLiteral("фигурная скобка { не закрыта"));
    // Looks only between the braces found, since `close` is the first unescaped } and nested
    // braces are not allowed.
    const qsizetype inner = findUnescaped(source, u"{", open + 1, close);
    // A blank line before the next {: the question ended there with its
    // brace left open, and the next one was read into it.
    if (inner >= 0 && hasBlankLine(QStringView(source).sliced(open, inner - open)))
        fail(open, QStringLiteral("фигурная скобка { не закрыта"));
    if (inner >= 0)
        fail(inner, QStringLiteral("фигурная скобка { внутри ответов (знак { в тексте пишется \\{)"));
    // A block holds one question, so a second pair of braces or a stray one after the first pair
    // is an error rather than text.
    for (const QStringView brace : {QStringView(u"{"), QStringView(u"}")}) {
        const qsizetype extra = findUnescaped(source, brace, close + 1);
        if (extra >= 0)
            fail(extra, QStringLiteral("лишняя фигурная скобка (знаки { и } в тексте пишутся \\{ и \\})"));
    }
    QString before = source.sliced(at, open - at);
    // Must come before the text is cleaned, as it takes the marker off `before`.
    question.format = readFormat(before);
    question.text = clean(before);
    question.textAfter = clean(QStringView(source).sliced(close + 1));
    // open + 1 is the base: the position of the first character inside the braces.
    readBraces(question, source.sliced(open + 1, close - open - 1), open + 1);
    return question;
}

// A question's lines, and the line of the file it starts at.
struct Block
{
    int line = 0;
    QString text;
    QString category;
};

// Where the question at `block` failed, as a line of the file.
int lineOf(const Block &block, qsizetype at)
{
    // The position is capped at the text's length, because first() must not be asked for more than
    // there is.
    return block.line + int(QStringView(block.text).first(std::min(at, block.text.size())).count(u'\n'));
}

// Questions are separated by blank lines outside braces; lines starting
// with // are comments; $CATEGORY sets the category of what follows. Lines
// end in \n alone. Stops at one question past the most a test may hold.
QList<Block> splitQuestions(const QString &text)
{
    QList<Block> blocks;
    Block block;
    QString category;
    // True from an unescaped { to the next unescaped }, across lines. Meanwhile blank lines and
    // $CATEGORY belong to the question and do not end it.
    bool open = false;
    // Does nothing but reset when the block is empty, so several blank lines in a row make no
    // empty questions.
    const auto flush = [&] {
        if (!block.text.trimmed().isEmpty())
            blocks.append(block);
        block = Block();
    };
    qsizetype start = 0;
    // start equals the size after a final line end, which gives one last empty row; a last line
    // without a line end is read as well. Comment lines still advance `line`.
    for (int line = 1; start <= text.size() && blocks.size() <= GiftLimits::questions; ++line) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView row = QStringView(text).sliced(start, end - start);
        start = end + 1;
        const QStringView trimmed = row.trimmed();
        if (trimmed.startsWith(u"//"))
            continue;
        if (!open && trimmed.startsWith(u"$CATEGORY:")) {
            flush();
            // "$CATEGORY:" is ten characters long. The value holds until the next such line, and
            // an empty one clears it.
            category = trimmed.sliced(10).trimmed().toString();
            continue;
        }
        if (trimmed.isEmpty() && !open) {
            flush();
            continue;
        }
        // The line and the category are fixed by the block's first row; later rows are joined with
        // the line end that splitting took away.
        if (block.text.isEmpty()) {
            block.line = line;
            block.category = category;
        } else {
            block.text += u'\n';
        }
        block.text += row;
        for (qsizetype at = 0; at < row.size(); ++at) {
            if (row.at(at) == u'\\')
                ++at;
            else if (row.at(at) == u'{')
                open = true;
            else if (row.at(at) == u'}')
                open = false;
        }
    }
    flush();
    return blocks;
}

QString errorText(const QString &file, int line, const QString &what)
{
    if (line > 0)
        return QStringLiteral("Ошибка в тесте %1, строка %2: %3").arg(file).arg(line).arg(what);
    return QStringLiteral("Ошибка в тесте %1: %2").arg(file, what);
}

GiftTest failed(const QString &file, int line, const QString &what)
{
    // Starts from a fresh test, so a failed one carries no questions, even if some had been read
    // before the mistake.
    GiftTest test;
    test.error = errorText(file, line, what);
    test.errorLine = line;
    return test;
}

// "1 вопрос", "2 вопроса", "5 вопросов".
QString questionCount(qsizetype count)
{
    // The last two digits decide for 11 to 14, otherwise the last one: 21 gives "21 вопрос", 22
    // "22 вопроса", but 11 and 112 take "вопросов".
    const qsizetype tens = count % 100;
    const qsizetype ones = count % 10;
    const char16_t *ending = (tens >= 11 && tens <= 14) ? u"ов" : ones == 1 ? u"" : (ones >= 2 && ones <= 4) ? u"а" : u"ов";
    return QStringLiteral("%1 вопрос%2").arg(count).arg(QString::fromUtf16(ending));
}

double clampShare(double weight)
{
    // Turns a percentage into a share from 0 to 1; a negative total counts as 0.
    return std::clamp(weight / 100.0, 0.0, 1.0);
}

// The answer that a typed text comes to: the best weight among the
// accepted ones; -1 for none.
qsizetype typedAnswer(const GiftQuestion &question, const QString &typed)
{
    // The match may well be an answer of weight 0, kept so that its feedback can be shown. Of
    // equal weights the first one wins.
    qsizetype best = -1;
    double number = 0;
    const bool isNumber = readNumber(typed, &number);
    const QString given = typed.simplified();
    for (qsizetype i = 0; i < question.answers.size(); ++i) {
        const GiftAnswer &answer = question.answers.at(i);
        // The small margin keeps a bound itself acceptable despite rounding in value ± tolerance.
        // Texts are compared without regard to case or to extra spaces.
        const bool matches = question.kind == GiftQuestion::Numerical
            ? isNumber && number >= answer.low - 1e-9 && number <= answer.high + 1e-9
            : answer.text.simplified().compare(given, Qt::CaseInsensitive) == 0;
        if (matches && (best < 0 || answer.weight > question.answers.at(best).weight))
            best = i;
    }
    return best;
}

QString number(double value)
{
    // Twelve digits hide the rounding noise of a computed bound, so 3.14 - 0.01 is shown as 3.13.
    return QString::number(value, 'g', 12);
}

} // namespace

QStringList GiftQuestion::matchChoices() const
{
    QStringList choices;
    // Several pairs may share a right part, which is offered once. The comparison is exact, so
    // options differing only in case both stay.
    QSet<QString> seen;
    for (const GiftAnswer &answer : answers) {
        if (!seen.contains(answer.match)) {
            seen.insert(answer.match);
            choices.append(answer.match);
        }
    }
    QCollator russian(QLocale(QLocale::Russian, QLocale::Russia));
    russian.setCaseSensitivity(Qt::CaseInsensitive);
    // Numbers within the options sort by value, 2 before 10. Sorting also replaces the file's
    // order, which would give the pairs away.
    russian.setNumericMode(true);
    std::sort(choices.begin(), choices.end(), russian);
    return choices;
}

QString giftKindName(GiftQuestion::Kind kind)
{
    switch (kind) {
    case GiftQuestion::Choice:
        return QStringLiteral("с одним ответом");
    case GiftQuestion::MultipleChoice:
        return QStringLiteral("с несколькими ответами");
    case GiftQuestion::TrueFalse:
        return QStringLiteral("верно/неверно");
    case GiftQuestion::ShortAnswer:
        return QStringLiteral("с коротким ответом");
    case GiftQuestion::Matching:
        return QStringLiteral("на сопоставление");
    case GiftQuestion::Numerical:
        return QStringLiteral("числовые");
    case GiftQuestion::Essay:
        break;
    }
    return QStringLiteral("эссе");
}

GiftTest parseGift(const QString &text, const QString &file)
{
    // Line ends of CR LF and of CR alone, as editors of other systems write.
    QString lines = text;
    // The pairs must go first: replacing each CR alone would turn CR LF into two line ends, and
    // the blank lines so made would split questions apart.
    if (lines.contains(u'\r'))
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    GiftTest test;
    for (const Block &block : splitQuestions(lines)) {
        // splitQuestions returns a block beyond the limit if there is one, so reaching it here
        // proves that the test is too long.
        if (test.questions.size() == GiftLimits::questions)
            return failed(file, block.line,
                          QStringLiteral("слишком много вопросов: в тесте может быть не больше %1 вопросов").arg(GiftLimits::questions));
        try {
            GiftQuestion question = readQuestion(block.text);
            question.line = block.line;
            question.category = block.category;
            test.questions.append(std::move(question));
        } catch (const Failure &failure) {
            return failed(file, lineOf(block, failure.at), failure.what);
        }
    }
    if (test.questions.isEmpty())
        return failed(file, 0, QStringLiteral("в файле нет ни одного вопроса"));
    return test;
}

GiftTest readGiftFile(const QString &path, const QString &file)
{
    QFile source(path);
    if (!source.exists())
        return failed(file, 0, QStringLiteral("файл не найден"));
    if (!source.open(QIODevice::ReadOnly))
        return failed(file, 0, QStringLiteral("файл не читается: %1").arg(source.errorString()));
    // Never more than the limit is read, whatever the file says its size is.
    const QString tooBig =
        QStringLiteral("файл слишком большой: тест может занимать не больше %1 МБ").arg(GiftLimits::fileBytes / (1024 * 1024));
    if (source.size() > GiftLimits::fileBytes)
        return failed(file, 0, tooBig);
    const QByteArray bytes = source.read(GiftLimits::fileBytes + 1);
    if (bytes.size() > GiftLimits::fileBytes)
        return failed(file, 0, tooBig);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError()) {
        // The first line that is not UTF-8, for the teacher to find.
        int line = 1;
        // Splitting the raw bytes cuts no character in two, as the bytes of CR and LF never occur
        // inside a longer UTF-8 sequence. Line ends are evened out as in parseGift, so the numbers
        // agree.
        for (const QByteArray &row : QByteArray(bytes).replace("\r\n", "\n").replace('\r', '\n').split('\n')) {
            QStringDecoder check(QStringDecoder::Utf8);
            const QString decoded = check(row); // decoded only when taken
            if (check.hasError())
                break;
            ++line;
        }
        return failed(file, line, QStringLiteral("текст не в кодировке UTF-8; сохраните файл в UTF-8"));
    }
    return parseGift(text, file);
}

QString giftSummary(const GiftTest &test)
{
    if (!test.ok())
        return test.error;
    // The map sorts by kind, so the parts follow the order of the Kind values, not of the file: "3
    // вопроса: с одним ответом — 2, эссе — 1".
    QMap<GiftQuestion::Kind, int> kinds;
    for (const GiftQuestion &question : test.questions)
        ++kinds[question.kind];
    QStringList parts;
    for (auto kind = kinds.cbegin(); kind != kinds.cend(); ++kind)
        parts << QStringLiteral("%1 — %2").arg(giftKindName(kind.key())).arg(kind.value());
    return QStringLiteral("%1: %2").arg(questionCount(test.questions.size()), parts.join(QStringLiteral(", ")));
}

// Gives a share from 0 to 1. Indexes out of range earn nothing, and an essay gives 0 because its
// text is not judged here.
double giftScore(const GiftQuestion &question, const GiftResponse &response)
{
    switch (question.kind) {
    case GiftQuestion::Choice:
        if (response.chosen.size() != 1 || response.chosen.first() < 0 || response.chosen.first() >= question.answers.size())
            return 0;
        return clampShare(question.answers.at(response.chosen.first()).weight);
    case GiftQuestion::MultipleChoice: {
        double sum = 0;
        for (const int index : response.chosen) {
            if (index >= 0 && index < question.answers.size())
                sum += question.answers.at(index).weight;
        }
        // Limited only after adding up, so wrong choices cancel right ones: 50 + 50 - 100 gives 0.
        return clampShare(sum);
    }
    case GiftQuestion::TrueFalse:
        // Index 0 stands for "true", any other for "false". Nothing chosen, or more than one,
        // scores 0.
        return response.chosen.size() == 1 && (response.chosen.first() == 0) == question.truth ? 1 : 0;
    case GiftQuestion::ShortAnswer:
    case GiftQuestion::Numerical: {
        const qsizetype answer = typedAnswer(question, response.text);
        return answer < 0 ? 0 : clampShare(question.answers.at(answer).weight);
    }
    case GiftQuestion::Matching: {
        int pairs = 0;
        int right = 0;
        for (qsizetype i = 0; i < question.answers.size(); ++i) {
            if (question.answers.at(i).text.isEmpty())
                continue; // a distractor
            ++pairs;
            // pairs holds one entry for each answer, distractors included, so the same index fits
            // both lists. Missing entries count as wrong: two right out of four give 0.5.
            right += i < response.pairs.size() && response.pairs.at(i) == question.answers.at(i).match ? 1 : 0;
        }
        return pairs ? double(right) / pairs : 0;
    }
    case GiftQuestion::Essay:
        break;
    }
    return 0;
}

bool giftAnswered(const GiftQuestion &question, const GiftResponse &response)
{
    switch (question.kind) {
    case GiftQuestion::Choice:
    case GiftQuestion::MultipleChoice:
    case GiftQuestion::TrueFalse:
        return !response.chosen.isEmpty();
    case GiftQuestion::Matching:
        // One filled pair is enough to count as answered, even if the others are still blank.
        return std::any_of(response.pairs.cbegin(), response.pairs.cend(), [](const QString &pair) { return !pair.trimmed().isEmpty(); });
    default:
        return !response.text.trimmed().isEmpty();
    }
}

bool giftRight(const GiftQuestion &question, const GiftResponse &response)
{
    // Not compared with 1, because rounded weights fall short of it: three times 33.333 gives
    // 0.99999, which still counts as right.
    return giftScore(question, response) > 0.9999;
}

QString giftRightAnswer(const GiftQuestion &question)
{
    QStringList parts;
    double best = 0;
    for (const GiftAnswer &answer : question.answers)
        best = std::max(best, answer.weight);
    for (const GiftAnswer &answer : question.answers) {
        switch (question.kind) {
        case GiftQuestion::MultipleChoice:
            if (answer.weight > 0)
                parts << answer.text;
            break;
        case GiftQuestion::Matching:
            if (!answer.text.isEmpty())
                parts << QStringLiteral("%1 → %2").arg(answer.text, answer.match);
            break;
        case GiftQuestion::Numerical:
            // Comparing for equality works here because `best` is a copy of one of these weights,
            // not a computed value.
            if (answer.weight == best)
                parts << (answer.low == answer.high ? number(answer.low)
                                                    : QStringLiteral("от %1 до %2").arg(number(answer.low), number(answer.high)));
            break;
        default:
            if (answer.weight == best)
                parts << answer.text;
        }
    }
    if (question.kind == GiftQuestion::TrueFalse)
        return question.truth ? QStringLiteral("Верно") : QStringLiteral("Неверно");
    // Every part listed is needed for several choices and for matching, hence "; ". For the other
    // kinds any one of the best answers will do, hence "или".
    const bool all = question.kind == GiftQuestion::MultipleChoice || question.kind == GiftQuestion::Matching;
    return parts.join(all ? QStringLiteral("; ") : QStringLiteral(" или "));
}

QStringList giftFeedback(const GiftQuestion &question, const GiftResponse &response)
{
    QStringList shown;
    switch (question.kind) {
    case GiftQuestion::Choice:
    case GiftQuestion::MultipleChoice:
        for (const int index : response.chosen) {
            if (index >= 0 && index < question.answers.size())
                shown << question.answers.at(index).feedback;
        }
        break;
    case GiftQuestion::TrueFalse:
        if (!response.chosen.isEmpty())
            shown << (giftRight(question, response) ? question.rightFeedback : question.wrongFeedback);
        break;
    case GiftQuestion::ShortAnswer:
    case GiftQuestion::Numerical:
        // Uses the same search as giftScore, so the feedback shown belongs to the answer that was
        // scored.
        if (const qsizetype answer = typedAnswer(question, response.text); answer >= 0)
            shown << question.answers.at(answer).feedback;
        break;
    default:
        break;
    }
    // The general feedback comes last, whatever the kind or the response. Empty texts are then
    // dropped, and a text shared by several answers is shown once.
    shown << question.generalFeedback;
    shown.removeAll(QString());
    shown.removeDuplicates();
    return shown;
}

// Lets callers test a typed number by the very rule used in scoring.
bool giftNumber(const QString &text, double *value)
{
    return readNumber(text, value);
}

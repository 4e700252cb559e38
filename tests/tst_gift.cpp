// Tests in GIFT: what the reader takes from a teacher's text, the errors it
// reports, and how each kind of question is scored.

#include "data/gift.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The list is indexed by the enum's own value, so its order must match the order in which Kind
// declares its values. A new kind needs its word added at the same position; at() asserts in debug
// builds when the index is out of range.
QString kindKey(GiftQuestion::Kind kind)
{
    static const QStringList keys{QStringLiteral("choice"), QStringLiteral("multiple"), QStringLiteral("truefalse"),
                                  QStringLiteral("short"),  QStringLiteral("matching"), QStringLiteral("numerical"),
                                  QStringLiteral("essay")};
    return keys.at(kind);
}

// Writes a weight the way GIFT does: 100 becomes =, 0 becomes ~, and the rest go between percent
// signs, so -100 gives %-100%. The exact comparison with 100 and 0 means a weight even slightly
// off either shows up as a number.
QString weightMark(double weight)
{
    if (weight == 100)
        return QStringLiteral("=");
    if (weight == 0)
        return QStringLiteral("~");
    // In "%%1%" the first and last percent signs are literal and %1 between them is the
    // placeholder, so 50 gives %50%.
    return QStringLiteral("%%1%").arg(weight);
}

// A question as one line: kind, name, category, format, text, answers,
// feedback; parts that are empty are left out.
QString describe(const GiftQuestion &question)
{
    QStringList parts{kindKey(question.kind)};
    if (!question.name.isEmpty())
        parts << QStringLiteral("::%1::").arg(question.name);
    if (!question.category.isEmpty())
        parts << QStringLiteral("$%1").arg(question.category);
    // The format is printed as its enum number, which is why the tables below expect [format 1]
    // for html and [format 2] for markdown.
    if (question.format != GiftQuestion::Plain)
        parts << QStringLiteral("[format %1]").arg(question.format);
    parts << QStringLiteral("«%1»").arg(question.text);
    if (!question.textAfter.isEmpty())
        parts << QStringLiteral("…«%1»").arg(question.textAfter);
    for (const GiftAnswer &answer : question.answers) {
        QString shown = weightMark(answer.weight);
        // Numerical answers are shown by the interval the parser worked out, not by the text
        // written: 3.14:0.01 appears as [3.13..3.15]. A mistake in reading a tolerance therefore
        // shows in the compared line.
        if (question.kind == GiftQuestion::Numerical)
            shown += QStringLiteral("[%1..%2]").arg(answer.low).arg(answer.high);
        else
            shown += answer.text;
        // The arrow is added even when the left side is empty, so a distractor reads =->рыба and
        // can be told from a pair.
        if (question.kind == GiftQuestion::Matching)
            shown += QStringLiteral("->") + answer.match;
        if (!answer.feedback.isEmpty())
            shown += QStringLiteral("#") + answer.feedback;
        parts << shown;
    }
    // True/false keeps its answer in truth and its two feedbacks apart from the answers list. Both
    // # signs are printed even with no feedback, hence T## in the tables. The two-argument arg()
    // fills both places at once, so a %2 inside the first feedback would not be replaced.
    if (question.kind == GiftQuestion::TrueFalse)
        parts << (question.truth ? QStringLiteral("T") : QStringLiteral("F")) +
                QStringLiteral("#%1#%2").arg(question.wrongFeedback, question.rightFeedback);
    if (!question.generalFeedback.isEmpty())
        parts << QStringLiteral("####") + question.generalFeedback;
    return parts.join(u' ');
}

// One line per question in the order parsed, so a test compares the number, order and contents of
// the questions in a single step.
QStringList describeAll(const GiftTest &test)
{
    QStringList all;
    for (const GiftQuestion &question : test.questions)
        all << describe(question);
    return all;
}

// Turns "0,2" into the list 0, 2, the positions of the chosen answers. Empty parts are skipped, so
// an empty string means nothing chosen; without that it would give one index, 0, and choose the
// first answer.
QList<int> indexes(const QString &list)
{
    QList<int> chosen;
    for (const QString &index : list.split(u',', Qt::SkipEmptyParts))
        chosen << index.toInt();
    return chosen;
}

// Passed to the parser as the name to show, so it has to agree with the t.gift written out in the
// expected errors. The limits test also uses it as the name of a real file.
const QString file = QStringLiteral("t.gift");

} // namespace

// Most tests come as a pair: the _data slot fills a table and Qt Test runs the slot of the same
// name once per row. Parsing is checked through describeAll(), which flattens questions to text;
// scoring and feedback are checked by building a GiftResponse by hand and passing it on with the
// parsed question. No state is shared between tests, so each row parses its own text.
class TestGift : public QObject
{
    Q_OBJECT

private slots:
    void readsEachRule_data();
    void readsEachRule();
    void keepsTexFormulasAsWritten_data();
    void keepsTexFormulasAsWritten();
    void reportsTheFirstErrorAndKeepsNothing_data();
    void reportsTheFirstErrorAndKeepsNothing();
    void readsFilesOrSaysWhyNot();
    void readsLargeTests();
    void refusesTestsBeyondTheLimits_data();
    void refusesTestsBeyondTheLimits();
    void scoresEachKind_data();
    void scoresEachKind();
    void feedbackAndRightAnswers_data();
    void feedbackAndRightAnswers();
    void summarisesKinds();
    void matchingChoicesGiveNothingAway();
};

// Each row gives GIFT text and the lines describe() should make of it. A change to the format of
// describe() has to be carried through this table and the TeX one.
void TestGift::readsEachRule_data()
{
    QTest::addColumn<QString>("gift");
    QTest::addColumn<QStringList>("questions");

    QTest::newRow("one right answer, feedback")
        << u"::Типы::Сколько байт? {\n  =4 байта#Верно.\n  ~2 байта#Так было.\n  ~8 байт\n}"_s
        << QStringList{u"choice ::Типы:: «Сколько байт?» =4 байта#Верно. ~2 байта#Так было. ~8 байт"_s};
    // With no = answer and the positive weights adding up to 50 + 50 = 100, the question becomes
    // one where several answers may be chosen.
    QTest::newRow("weights, negative too: several may be chosen")
        << u"Q {~%50%a ~%50%b ~%-100%c}"_s << QStringList{u"multiple «Q» %50%a %50%b %-100%c"_s};
    // The same weight notation does not make the question a multiple one when a full = answer
    // stands beside it.
    QTest::newRow("partial weight beside the right one") << u"Q {=a ~%25%b ~c}"_s << QStringList{u"choice «Q» =a %25%b ~c"_s};
    QTest::newRow("true and false, written short and long, feedback wrong then right")
        << u"A {T}\n\nB {FALSE#нет#да}\n\nC {true}"_s
        << QStringList{u"truefalse «A» T##"_s, u"truefalse «B» F#нет#да"_s, u"truefalse «C» T##"_s};
    QTest::newRow("short answer: only = answers") << u"Q {=one =два#fb}"_s << QStringList{u"short «Q» =one =два#fb"_s};
    // The empty left side is kept as an empty answer text. The three complete pairs matter as
    // well, since a matching question with fewer is refused.
    QTest::newRow("matching, a distractor with no left side")
        << u"Q {=cat -> кошка =dog -> собака =bird -> птица = -> рыба}"_s
        << QStringList{u"matching «Q» =cat->кошка =dog->собака =bird->птица =->рыба"_s};
    // Three ways to write a number end as an interval: 3.14:0.01 is 3.13 to 3.15, 2..4 is taken as
    // it stands, and %50%3:0.5 is 2.5 to 3.5 with half weight. A tolerance of 0 leaves both ends
    // equal.
    QTest::newRow("numerical: tolerance, range, several weighted")
        << u"A {#3.14:0.01}\n\nB {#2..4#в пределах}\n\nC {# =3.14:0 =%50%3:0.5}"_s
        << QStringList{u"numerical «A» =[3.13..3.15]"_s, u"numerical «B» =[2..4]#в пределах"_s,
                       u"numerical «C» =[3.14..3.14] %50%[2.5..3.5]"_s};
    QTest::newRow("essay") << u"Расскажите о себе. {}"_s << QStringList{u"essay «Расскажите о себе.»"_s};
    // Text after the closing brace goes to textAfter, not into the question text, so a page can
    // place the gap between the two. The lone = answer makes the kind short.
    QTest::newRow("missing word") << u"Оператор {=sizeof} возвращает размер."_s
                                  << QStringList{u"short «Оператор» …«возвращает размер.» =sizeof"_s};
    // The doubled backslashes belong to the C++ literal: the parser sees \~ and \n. In the
    // expected line \n is a real line break, as it is what the escape turns into.
    QTest::newRow("escapes and line breaks") << u"a \\~ \\= \\# \\{ \\} \\: b\\nc {=x\\=y ~z\\#1}"_s
                                             << QStringList{u"choice «a ~ = # { } : b\nc» =x=y ~z#1"_s};
    QTest::newRow("format markers") << u"[html]<b>Q</b> {T}\n\n::N::[markdown]*Q* {T}"_s
                                    << QStringList{u"truefalse [format 1] «<b>Q</b>» T##"_s, u"truefalse ::N:: [format 2] «*Q*» T##"_s};
    // The category applies from its line onwards: A stands before it and has none, while both B
    // and C carry it. One line break is enough before the $CATEGORY line, even straight after a
    // question.
    QTest::newRow("category for the questions after it")
        << u"A {T}\n$CATEGORY: Курс/Лекция 2\n\nB {T}\n\nC {F}"_s
        << QStringList{u"truefalse «A» T##"_s, u"truefalse $Курс/Лекция 2 «B» T##"_s, u"truefalse $Курс/Лекция 2 «C» F##"_s};
    QTest::newRow("comments, also inside braces")
        << u"// начало\nA {\n// про ответы\n=x\n~y}\n// конец"_s << QStringList{u"choice «A» =x ~y"_s};
    // A blank line ends a question only outside braces. The one between =x and ~y must not split
    // B, and the run of blank lines between A and B must not produce an empty question.
    QTest::newRow("several blank lines between, blank lines inside braces, CRLF")
        << u"A {T}\r\n\r\n\r\n\r\nB {\r\n=x\r\n\r\n~y\r\n}\r\n"_s << QStringList{u"truefalse «A» T##"_s, u"choice «B» =x ~y"_s};
    QTest::newRow("line ends of CR alone") << u"A {T}\r\r\rB {\r=x\r\r~y\r}\r"_s
                                           << QStringList{u"truefalse «A» T##"_s, u"choice «B» =x ~y"_s};
    QTest::newRow("general feedback") << u"Q {=a ~b ####Общий отзыв}"_s << QStringList{u"choice «Q» =a ~b ####Общий отзыв"_s};
}

// The error is compared first, so a row that fails to parse reports the parser's message instead
// of a puzzling difference between lists.
void TestGift::readsEachRule()
{
    QFETCH(QString, gift);
    QFETCH(QStringList, questions);
    const GiftTest test = parseGift(gift, file);
    QCOMPARE(test.error, QString());
    QCOMPARE(describeAll(test), questions);
}

// TeX in a question, its options and feedback reaches the page as TeX: the
// GIFT escapes a formula needs ({ } = ~ # :) are read, while \\ (TeX's line
// break) and \n before a letter (\nu, \neq) stay TeX's. Outside formulas
// the escapes read as ever.
void TestGift::keepsTexFormulasAsWritten_data()
{
    QTest::addColumn<QString>("gift");
    QTest::addColumn<QStringList>("questions");

    // Raw literals show the backslashes as a teacher types them. \{ and \} lose their backslash
    // and so does \=, while \frac and the \( \) delimiters come through whole.
    QTest::newRow("braces in the question, an option, feedback")
        << uR"(Чему равно \(\frac\{1\}\{2\} + \frac\{1\}\{2\}\)? {=\(1\)#\(\frac\{2\}\{2\} \= 1\) ~\(\sqrt\{x\}\)})"_s
        << QStringList{uR"(choice «Чему равно \(\frac{1}{2} + \frac{1}{2}\)?» =\(1\)#\(\frac{2}{2} = 1\) ~\(\sqrt{x}\))"_s};
    // Read as a GIFT line break, \nu would become a break followed by "u". The row places such
    // commands in the question, an option, its feedback and the general feedback, because each of
    // these texts has to be treated alike.
    QTest::newRow("\\n before a letter is a command: \\nu, \\neq, \\nabla")
        << uR"(Частота \(\nu\)? {=\(\nu \neq 0\)#\(\nabla f\) ~\(\nu \= 0\) ####\(\nu\)})"_s
        << QStringList{uR"(choice «Частота \(\nu\)?» =\(\nu \neq 0\)#\(\nabla f\) ~\(\nu = 0\) ####\(\nu\))"_s};
    QTest::newRow("display \\[ \\] with TeX's line break, $$")
        << uR"(\[a \\ b\] и $$x^2 \neq y$$ {T#\[c \\ d\]#$$\nu$$})"_s
        << QStringList{uR"(truefalse «\[a \\ b\] и $$x^2 \neq y$$» T#\[c \\ d\]#$$\nu$$)"_s};
    QTest::newRow("a formula over two lines, in the text after the gap")
        << u"Вставьте {=\\(\\nu\\)} в \\[x \\\\\n\\nu\\]"_s << QStringList{u"short «Вставьте» …«в \\[x \\\\\n\\nu\\]» =\\(\\nu\\)"_s};
    QTest::newRow("matching pairs")
        << uR"(Сопоставьте {=\(\nu\) -> частота =\(\lambda\) -> длина волны =\(\omega\) -> угловая частота})"_s
        << QStringList{uR"(matching «Сопоставьте» =\(\nu\)->частота =\(\lambda\)->длина волны =\(\omega\)->угловая частота)"_s};
    QTest::newRow("[html] question") << uR"([html]<p>Найдите \(\nabla f\)</p> {=\(\neq\) ~\(\=\)})"_s
                                     << QStringList{uR"(choice [format 1] «<p>Найдите \(\nabla f\)</p>» =\(\neq\) ~\(=\))"_s};
    // The counterpart of the rows above. Between single $ signs \nu does become a line break and
    // "u", since a lone $ is ordinary text such as a price; \(x\) passes through unchanged.
    QTest::newRow("outside formulas: \\n a line break, \\\\ a backslash, single $ no formula")
        << uR"(a\nb c\\d $\nu$ \(x\) {=e\nf})"_s << QStringList{u"short «a\nb c\\d $\nu$ \\(x\\)» =e\nf"_s};
    QTest::newRow("a delimiter never closed opens no formula") << uR"(\(\nu \\ {=x\nu})"_s << QStringList{u"short «\\(\nu \\» =x\nu"_s};
}

void TestGift::keepsTexFormulasAsWritten()
{
    // QFETCH looks columns up by name in the table of the test that is running, so the shared body
    // reads the TeX rows. This works only while both tables name their columns gift and questions,
    // with the same types.
    readsEachRule();
}

void TestGift::reportsTheFirstErrorAndKeepsNothing_data()
{
    QTest::addColumn<QString>("gift");
    QTest::addColumn<QString>("error");

    const QString good = u"A {T}\n\nB {=x ~y}\n\n"_s; // lines 1 to 4
    QTest::newRow("no braces") << good + u"Просто текст"_s
                               << u"Ошибка в тесте t.gift, строка 5: у вопроса нет ответов в фигурных скобках { }"_s;
    QTest::newRow("brace not closed") << good + u"Q\n{=x\n\n~y"_s << u"Ошибка в тесте t.gift, строка 6: фигурная скобка { не закрыта"_s;
    QTest::newRow("brace not closed, the next question after it")
        << good + u"Q {=x\n~y\n\nD {T}\n\nE {F}"_s << u"Ошибка в тесте t.gift, строка 5: фигурная скобка { не закрыта"_s;
    // Each CR counts as one line: A is on 1, B on 3 and C on 5.
    QTest::newRow("line ends of CR alone counted")
        << u"A {T}\r\rB {=x ~y}\r\rC {~a ~b}"_s << u"Ошибка в тесте t.gift, строка 5: у вопроса нет верного ответа"_s;
    QTest::newRow("second set of braces") << good +
            u"Q {T} и {F}"_s << u"Ошибка в тесте t.gift, строка 5: лишняя фигурная скобка (знаки { и } в тексте пишутся \\{ и \\})"_s;
    QTest::newRow("no right answer") << good + u"Q {~a ~b}"_s << u"Ошибка в тесте t.gift, строка 5: у вопроса нет верного ответа"_s;
    // Only 50 and 25 count, as ~c has no weight, and the message names the sum reached, 75%.
    QTest::newRow("weights short of 100") << good + u"Q {~%50%a ~%25%b ~c}"_s
                                          << u"Ошибка в тесте t.gift, строка 5: веса верных ответов дают в сумме 75%, а не 100%"_s;
    QTest::newRow("weight not a number") << good + u"Q {\n=a\n~%много%b}"_s
                                         << u"Ошибка в тесте t.gift, строка 7: вес ответа должен быть числом от -100 до 100: %много%"_s;
    QTest::newRow("two pairs to match") << good + u"Q {=a -> 1 =b -> 2}"_s
                                        << u"Ошибка в тесте t.gift, строка 5: в вопросе на сопоставление нужно не меньше трёх пар"_s;
    QTest::newRow("number that is none") << good + u"Q {#три}"_s << u"Ошибка в тесте t.gift, строка 5: неверное число в ответе: «три»"_s;
    QTest::newRow("answer without = or ~") << good + u"Q {да}"_s
                                           << u"Ошибка в тесте t.gift, строка 5: ответ должен начинаться со знака = или ~"_s;
    QTest::newRow("name not closed") << good + u"::Имя Q {T}"_s << u"Ошибка в тесте t.gift, строка 5: имя вопроса не закрыто знаками ::"_s;
    // An error about the file as a whole carries no line number, unlike the rows above.
    QTest::newRow("empty text") << QString() << u"Ошибка в тесте t.gift: в файле нет ни одного вопроса"_s;
    // A question that is commented out and a category with nothing after it do not count as
    // questions, so the result is the same as for an empty file.
    QTest::newRow("comments only") << u"// A {T}\n\n$CATEGORY: x\n"_s << u"Ошибка в тесте t.gift: в файле нет ни одного вопроса"_s;
}

void TestGift::reportsTheFirstErrorAndKeepsNothing()
{
    QFETCH(QString, gift);
    QFETCH(QString, error);
    const GiftTest test = parseGift(gift, file);
    QCOMPARE(test.error, error);
    // A test with an error gives no questions at all, even when the ones before the error were
    // sound. Callers can rely on never getting half a test.
    QVERIFY(test.questions.isEmpty());
}

void TestGift::readsFilesOrSaysWhyNot()
{
    QTemporaryDir dir;
    // The file is a local of the lambda, so its destructor flushes and closes it before the reader
    // opens it.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile out(dir.filePath(name));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    // The three bytes in front are the UTF-8 byte order mark, which some editors add. It must not
    // become part of the question text, which the comparison below would show.
    write(u"good.gift"_s, QByteArrayLiteral("\xEF\xBB\xBF") + u"Вопрос {T}"_s.toUtf8());
    // "Вопрос" in Windows-1251.
    write(u"cp1251.gift"_s, QByteArrayLiteral("A {T}\n\n\xC2\xEE\xEF\xF0\xEE\xF1 {T}"));

    const GiftTest good = readGiftFile(dir.filePath(u"good.gift"_s), u"good.gift"_s);
    QCOMPARE(describeAll(good), QStringList{u"truefalse «Вопрос» T##"_s});
    // The first argument is the path to open, the second the name shown in messages, so errors do
    // not reveal the folder.
    const GiftTest other = readGiftFile(dir.filePath(u"cp1251.gift"_s), u"cp1251.gift"_s);
    QCOMPARE(other.error, u"Ошибка в тесте cp1251.gift, строка 3: текст не в кодировке UTF-8; сохраните файл в UTF-8"_s);
    QVERIFY(other.questions.isEmpty());
    QCOMPARE(readGiftFile(dir.filePath(u"gone.gift"_s), u"gone.gift"_s).error, u"Ошибка в тесте gone.gift: файл не найден"_s);
}

void TestGift::readsLargeTests()
{
    QString many;
    for (int i = 0; i < 10000; ++i)
        many += QStringLiteral("::В%1::Вопрос %1 {=да ~нет}\n\n").arg(i);
    const GiftTest manyTest = parseGift(many, file);
    QCOMPARE(manyTest.questions.size(), 10000);
    QCOMPARE(manyTest.questions.last().line, 19999);

    // One question of a megabyte, with escapes all along.
    const QString huge = QStringLiteral("Слово\\{ ").repeated(1024 * 1024 / 16) + QStringLiteral("{T}");
    const GiftTest hugeTest = parseGift(huge, file);
    QCOMPARE(hugeTest.error, QString());
    // The piece Слово\{ with its space is 8 characters of two bytes, 16 bytes in all, and is
    // repeated 65536 times. Each loses its backslash and becomes 7 characters; the space before
    // the answers is trimmed, which takes off the last one: 458752 - 1 = 458751.
    QCOMPARE(hugeTest.questions.first().text.size(), 7 * (1024 * 1024 / 16) - 1);
}

// Tests far beyond any written by hand, made here: refused at the first
// thing over a limit, the limit named, without reading the rest.
void TestGift::refusesTestsBeyondTheLimits_data()
{
    // The file is described as start, a repeated piece and an end, so the table stays small and
    // the big contents exist only while their row runs.
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("repeated");
    QTest::addColumn<int>("times");
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<qint64>("size"); // the file grown to this many bytes, unwritten
    QTest::addColumn<QString>("error");

    const QByteArray pair = u"=кот -> кошка\n"_s.toUtf8();
    QTest::newRow("a matching question of 100,000 pairs")
        << "Q {\n"_ba << pair << 100000 << "}"_ba << qint64(0)
        << u"Ошибка в тесте t.gift, строка 202: слишком много ответов: у вопроса может быть не больше 200 ответов"_s;
    QTest::newRow("a matching question of 101 pairs")
        << "Q {\n"_ba << pair << 101 << "}"_ba << qint64(0)
        << u"Ошибка в тесте t.gift, строка 102: слишком много пар: в вопросе на сопоставление может быть не больше 100 пар"_s;
    QTest::newRow("201 options")
        << "Q {\n=a\n"_ba
        << "~b\n"_ba << 200 << "}"_ba << qint64(0)
        << u"Ошибка в тесте t.gift, строка 202: слишком много ответов: у вопроса может быть не больше 200 ответов"_s;
    QTest::newRow("a million questions")
        << QByteArray() << "A {T}\n\n"_ba << 1000000 << QByteArray() << qint64(0)
        << u"Ошибка в тесте t.gift, строка 40001: слишком много вопросов: в тесте может быть не больше 20000 вопросов"_s;
    // One byte past the limit checks the boundary itself. The message has no line, as it concerns
    // the size of the file and not a place in it.
    QTest::newRow("a file a byte over 10 MB") << "A {T}\n"_ba << QByteArray() << 0 << QByteArray() << GiftLimits::fileBytes + 1
                                              << u"Ошибка в тесте t.gift: файл слишком большой: тест может занимать не больше 10 МБ"_s;
    QTest::newRow("a file of 100 MB") << "A {T}\n"_ba << QByteArray() << 0 << QByteArray() << qint64(100) * 1024 * 1024
                                      << u"Ошибка в тесте t.gift: файл слишком большой: тест может занимать не больше 10 МБ"_s;
}

void TestGift::refusesTestsBeyondTheLimits()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, repeated);
    QFETCH(int, times);
    QFETCH(QByteArray, end);
    QFETCH(qint64, size);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QFile out(dir.filePath(file));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(start + repeated.repeated(times) + end);
    if (size > 0)
        QVERIFY(out.resize(size)); // a sparse file: no disk spent
    // Closing flushes what was written; the reader below opens the file by its path and would
    // otherwise not be sure to see it all.
    out.close();
    const GiftTest test = readGiftFile(out.fileName(), file);
    QCOMPARE(test.error, error);
    QVERIFY(test.questions.isEmpty());
}

void TestGift::scoresEachKind_data()
{
    // A row fills chosen for questions answered by picking and typed for those answered in
    // writing. For matching, typed holds the right sides picked, in the order of the pairs and
    // separated by |.
    QTest::addColumn<QString>("gift");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("score");

    const QString choice = u"Q {=a ~%50%b ~c}"_s;
    QTest::newRow("choice: right") << choice << u"0"_s << QString() << 1.0;
    QTest::newRow("choice: half credit") << choice << u"1"_s << QString() << 0.5;
    QTest::newRow("choice: wrong") << choice << u"2"_s << QString() << 0.0;
    QTest::newRow("choice: none") << choice << QString() << QString() << 0.0;
    const QString weighted = u"Q {~%50%a ~%50%b ~%-100%c ~d}"_s;
    QTest::newRow("weighted: both halves") << weighted << u"0,1"_s << QString() << 1.0;
    QTest::newRow("weighted: one half") << weighted << u"1"_s << QString() << 0.5;
    // A plain wrong answer weighs 0, so it takes nothing away: 50 + 0 gives 0.5.
    QTest::newRow("weighted: a half and a plain wrong one") << weighted << u"0,3"_s << QString() << 0.5;
    // 50 - 100 = -50, and the score is held at 0, so one question cannot lower the result of the
    // others.
    QTest::newRow("weighted: negative floored at nothing") << weighted << u"0,2"_s << QString() << 0.0;
    // 50 + 50 - 100 + 0 = 0: a negative weight keeps ticking everything from earning the full
    // score.
    QTest::newRow("weighted: everything ticked") << weighted << u"0,1,2,3"_s << QString() << 0.0;
    // True/false questions have no answers list to index, so by convention 0 stands for true and 1
    // for false.
    QTest::newRow("true: answered true") << u"Q {T}"_s << u"0"_s << QString() << 1.0;
    QTest::newRow("false: answered true") << u"Q {F}"_s << u"0"_s << QString() << 0.0;
    QTest::newRow("false: answered false") << u"Q {F}"_s << u"1"_s << QString() << 1.0;
    QTest::newRow("short: letter case and spaces do not count")
        << u"Q {=Оператор sizeof}"_s << QString() << u"  оПЕРАТОР   SIZEOF "_s << 1.0;
    QTest::newRow("short: a weighted accepted answer") << u"Q {=a =%50%b}"_s << QString() << u"B"_s << 0.5;
    QTest::newRow("short: wrong") << u"Q {=a}"_s << QString() << u"ab"_s << 0.0;
    QTest::newRow("numerical: within tolerance") << u"Q {#3.14:0.01}"_s << QString() << u"3.149"_s << 1.0;
    QTest::newRow("numerical: decimal comma") << u"Q {#3.14:0.01}"_s << QString() << u"3,14"_s << 1.0;
    QTest::newRow("numerical: outside tolerance") << u"Q {#3.14:0.01}"_s << QString() << u"3.16"_s << 0.0;
    QTest::newRow("numerical: range end") << u"Q {#2..4}"_s << QString() << u"4"_s << 1.0;
    // 3.4 misses the exact 3.14 but lies within 2.5 to 3.5, so it earns that answer's 50%.
    QTest::newRow("numerical: weighted nearer answer") << u"Q {# =3.14:0 =%50%3:0.5}"_s << QString() << u"3.4"_s << 0.5;
    QTest::newRow("numerical: not a number") << u"Q {#2..4}"_s << QString() << u"три"_s << 0.0;
    const QString matching = u"Q {=cat -> кошка =dog -> собака =bird -> птица = -> рыба}"_s;
    QTest::newRow("matching: all pairs") << matching << QString() << u"кошка|собака|птица"_s << 1.0;
    // рыба is a distractor offered beside the real right sides. Picking it loses only its own
    // pair, and the others keep their share: 2 of 3.
    QTest::newRow("matching: two of three") << matching << QString() << u"кошка|рыба|птица"_s << 2.0 / 3;
    QTest::newRow("essay: not graded") << u"Q {}"_s << QString() << u"Текст"_s << 0.0;
}

void TestGift::scoresEachKind()
{
    QFETCH(QString, gift);
    QFETCH(QString, chosen);
    QFETCH(QString, typed);
    QFETCH(double, score);
    const GiftTest test = parseGift(gift, file);
    // Must come before first() below: a test with an error has no questions, and first() needs a
    // list that is not empty.
    QCOMPARE(test.error, QString());
    const GiftQuestion &question = test.questions.first();
    GiftResponse response;
    response.chosen = indexes(chosen);
    response.text = typed;
    if (question.kind == GiftQuestion::Matching)
        response.pairs = response.text.split(u'|');
    // QCOMPARE compares doubles with a small tolerance, so 2.0 / 3 need not match to the last bit.
    QCOMPARE(giftScore(question, response), score);
    QCOMPARE(question.graded(), question.kind != GiftQuestion::Essay);
}

void TestGift::feedbackAndRightAnswers_data()
{
    QTest::addColumn<QString>("gift");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("feedback");
    QTest::addColumn<QString>("right");

    // The feedback of the chosen answer comes first and the general feedback after it. The
    // feedback of the right answer stays out, as it was not chosen.
    QTest::newRow("choice") << u"Q {=4#Верно. ~2#Было на 16-разрядных. ####Смотрите лекцию 2.}"_s << u"1"_s << QString()
                            << QStringList{u"Было на 16-разрядных."_s, u"Смотрите лекцию 2."_s} << u"4"_s;
    // Feedback follows the answers chosen, the harmful c included, whereas the right answer lists
    // those with positive weight whatever was chosen.
    QTest::newRow("weighted") << u"Q {~%50%a#fa ~%50%b ~%-100%c#fc}"_s << u"0,2"_s << QString() << QStringList{u"fa"_s, u"fc"_s}
                              << u"a; b"_s;
    // Three equal texts are due here and one is shown, so a learner does not read the same remark
    // several times.
    QTest::newRow("the same feedback for two answers and the question, once")
        << u"Q {~%50%a#Да. ~%50%b#Да. ####Да.}"_s << u"0,1"_s << QString() << QStringList{u"Да."_s} << u"a; b"_s;
    // The first text after T is for a wrong answer and the second for a right one. Index 1 means
    // "false" was chosen, so the first is shown.
    QTest::newRow("true/false answered wrongly")
        << u"Q {T#неверно#верно}"_s << u"1"_s << QString() << QStringList{u"неверно"_s} << u"Верно"_s;
    QTest::newRow("short answer") << u"Q {=sizeof#Да. =size_of}"_s << QString() << u"SizeOf"_s << QStringList{u"Да."_s}
                                  << u"sizeof или size_of"_s;
    QTest::newRow("numerical") << u"Q {#2..4#в пределах}"_s << QString() << u"5"_s << QStringList() << u"от 2 до 4"_s;
    QTest::newRow("matching") << u"Q {=a -> 1 =b -> 2 =c -> 3}"_s << QString() << QString() << QStringList() << u"a → 1; b → 2; c → 3"_s;
}

void TestGift::feedbackAndRightAnswers()
{
    QFETCH(QString, gift);
    QFETCH(QString, chosen);
    QFETCH(QString, typed);
    QFETCH(QStringList, feedback);
    QFETCH(QString, right);
    // value(0) gives a default question when parsing failed, so a broken row ends in a failed
    // comparison and not in reading past the end of the list.
    const GiftQuestion question = parseGift(gift, file).questions.value(0);
    GiftResponse response;
    response.chosen = indexes(chosen);
    response.text = typed;
    QCOMPARE(giftFeedback(question, response), feedback);
    QCOMPARE(giftRightAnswer(question), right);
}

void TestGift::summarisesKinds()
{
    // The order of the summary is that of the kinds, not of the text: the choice question is third
    // in the file but first here. Kinds that do not occur are left out, and the word for
    // "question" changes with the number.
    QCOMPARE(giftSummary(parseGift(u"A {T}\n\nB {F}\n\nC {=x ~y}\n\nD {}"_s, file)),
             u"4 вопроса: с одним ответом — 1, верно/неверно — 2, эссе — 1"_s);
    QCOMPARE(giftSummary(parseGift(u"A {T}"_s, file)), u"1 вопрос: верно/неверно — 1"_s);
    // For a test that failed to parse, the summary is the error itself, so a caller can show the
    // result without checking first.
    QCOMPARE(giftSummary(parseGift(u"A {"_s, file)), u"Ошибка в тесте t.gift, строка 1: фигурная скобка { не закрыта"_s);
}

void TestGift::matchingChoicesGiveNothingAway()
{
    // вода is the right side of two pairs yet is offered once, and the distractor Земля is mixed
    // in. The sorted order hides which pair a choice belongs to; letter case is ignored, or Земля
    // would come before the small letters.
    const GiftQuestion question = parseGift(u"Q {=a -> вода =b -> огонь =c -> воздух = -> Земля =d -> вода}"_s, file).questions.value(0);
    QCOMPARE(question.matchChoices(), (QStringList{u"вода"_s, u"воздух"_s, u"Земля"_s, u"огонь"_s}));

    // The most a question may hold: 100 pairs and 100 distractors, three
    // right sides among them.
    QString most = u"Q {"_s;
    // The first 100 have a left side and the rest are distractors, which meets both limits
    // exactly: 200 answers and 100 pairs. The right sides cycle through three values, so 200
    // answers must shrink to three choices.
    for (int i = 0; i < 200; ++i)
        most += u"\n=%1 -> %2"_s.arg(i < 100 ? u"слева %1"_s.arg(i) : QString(), QStringList{u"в"_s, u"б"_s, u"а"_s}.at(i % 3));
    const GiftTest large = parseGift(most + u"}"_s, file);
    QCOMPARE(large.error, QString());
    QCOMPARE(large.questions.value(0).matchChoices(), (QStringList{u"а"_s, u"б"_s, u"в"_s}));
}

QTEST_GUILESS_MAIN(TestGift)
#include "tst_gift.moc"

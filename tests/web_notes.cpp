// The student's own marks through the real engine: a selection quoted and
// drawn again as a highlight, found again after its page was edited around
// it (or reported lost, never drawn on other words), the page's outline and
// where the reader is in it, and the view's menu that asks for a highlight
// or a note.

#include "app/application.h"
#include "app/startup.h"
#include "controls/browserpane.h"
#include "controls/stylemanager.h"
#include "data/studentnotes.h"

#include "support/files.h"
#include "support/fixture.h"
#include "support/webpage.h"

#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <memory>

namespace {

// Milliseconds, and an upper bound rather than a delay: the waits that take it end as soon as
// their condition holds.
constexpr int loadTimeout = 120000; // a first engine start on a busy machine

// Ends in a slash, so callers append a page's relative name directly. The same name without this
// folder is what `shownPage()` is compared with in `open()`.
QString htmlDir()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/html/");
}

// The body is put in by a single `arg()`, so a percent sign inside it is left as it stands. The
// title is in the head, outside `document.body`, and so does not count in the offsets that
// `testPage()` gives. Callers write the result with `toUtf8()`, which matches the charset declared
// here.
QString page(const QString &body)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Заметки</title></head><body>%1</body></html>").arg(body);
}

// The page's text as a reader's tools see it (text nodes in order, but code
// and styles), with helpers on it; run in the page's own world, apart from
// the program's.
const char pageTextScript[] = R"js(
function testPage() {
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
        acceptNode: function (n) {
            if (n.nodeType === 3)
                return NodeFilter.FILTER_ACCEPT;
            return /^(script|style|noscript|template|textarea)$/i.test(n.localName) ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_SKIP;
        }
    });
    var page = { nodes: [], starts: [], text: '' };
    for (var n = walker.nextNode(); n; n = walker.nextNode()) {
        page.nodes.push(n);
        page.starts.push(page.text.length);
        page.text += n.data;
    }
    return page;
}
// The text node holding the character at `offset`, and the offset in it.
function nodeAt(page, offset) {
    for (var i = 0; i < page.nodes.length; ++i) {
        if (page.starts[i] <= offset && offset < page.starts[i] + page.nodes[i].data.length)
            return [page.nodes[i], offset - page.starts[i]];
    }
    return null;
}
function occurrence(text, words, n) {
    var at = -1;
    for (var i = 0; i <= n; ++i) {
        at = text.indexOf(words, at + 1);
        if (at < 0)
            return -1;
    }
    return at;
}
function markOf(node, id) {
    return node.parentElement && node.parentElement.closest('mark[data-textbook-note="' + id + '"]');
}
)js";

} // namespace

// Tests share one pane through `m_pane`. The first `open()` of a test makes it, later ones
// navigate it, and `cleanup()` drops it after each test or data row. The usual path is to write a
// page, open it, `select()` words, take `quoteOfSelection()` into an Annotation, `draw()` it and
// read the marks back with `markedText()`. The helpers use the pane without a null check, so
// `open()` has to come first.
class TestWebNotes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void selectionIsDrawnAsItsHighlight();
    void highlightIsFoundAgain_data();
    void highlightIsFoundAgain();
    void pageLeftBeforeItIsInDrawsNothing();
    void manyHighlightsAreDrawn();
    void highlightsReadInAnyLook_data();
    void highlightsReadInAnyLook();
    void outlineAndReadingPlace();
    void menuAsksForHighlightAndNote();

private:
    void open(const QString &name);
    // Blocks until the script's value is back or `loadTimeout` has passed.
    QVariant evaluate(const QString &script) { return WebPage::evaluate(m_pane.get(), script, loadTimeout); }
    bool select(const QString &words, int occurrence);
    TextQuote quoteOfSelection();
    QList<qint64> draw(const QList<Annotation> &highlights);
    QString markedText(qint64 id);
    QStringList withMenu(const std::function<void(QMenu *menu)> &use);

    std::unique_ptr<BrowserPane> m_pane;
};

void TestWebNotes::initTestCase()
{
    // Done once, before the first test. `outlineAndReadingPlace()` later reads a lecture from the
    // folder `htmlDir()` names.
    putSamplePagesBesideProgram();
}

void TestWebNotes::cleanup()
{
    // The pane goes first, and its page, selection, marks and night mode go with it. The style
    // belongs to the whole program and outlives the pane, so it is put back by hand; otherwise a
    // dark look set by one row would reach the next test.
    m_pane.reset();
    QVERIFY(StyleManager::trySetStyle(QStringLiteral("Windows10"), false));
}

// The pane shows the course page `name`, once it is in.
void TestWebNotes::open(const QString &name)
{
    // A second `open()` in the same test is a navigation in the same view, which the tests of
    // leaving and reopening a page rely on. A failed check in here returns from `open()` alone:
    // the calling test goes on with its next line.
    if (!m_pane) {
        m_pane = std::make_unique<BrowserPane>();
        // A fixed, low window: the tests of scrolling need pages that are longer than it.
        m_pane->resize(800, 480);
        m_pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    }
    // The spy is set before the navigation starts, so even a very quick load is counted.
    QSignalSpy loaded(m_pane.get(), &BrowserPane::loadFinished);
    m_pane->navigate(htmlDir() + name);
    QVERIFY(loaded.wait(loadTimeout));
    QCOMPARE(m_pane->shownPage(), name);
}

// Selects the `occurrence`-th (from 0) place of `words` in the page's text,
// as a drag of the mouse over them would.
bool TestWebNotes::select(const QString &words, int occurrence)
{
    // The offset in the joined text is turned back into a node and an offset for both ends. The
    // end is found from the last character and then moved by one, so it stays in that character's
    // node instead of starting the next. In `selectionIsDrawnAsItsHighlight()` the 19 characters
    // begin at 20; the last, at 38, is in the node that starts at 32, so the range ends at offset
    // 7 there. `arg()` applies to the second literal only, not to the helpers in front of it.
    return evaluate(QString::fromUtf8(pageTextScript) + QStringLiteral(R"js((function (words, n) {
        var page = testPage(), at = occurrence(page.text, words, n);
        if (at < 0)
            return false;
        var first = nodeAt(page, at), last = nodeAt(page, at + words.length - 1);
        var range = document.createRange();
        range.setStart(first[0], first[1]);
        range.setEnd(last[0], last[1] + 1);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        return true;
    })(%1, %2))js")
                                                                          .arg(WebPage::jsString(words))
                                                                          .arg(occurrence))
        .toBool();
}

// Turns the pane's callback into a return value by running the event loop until it comes. After a
// timeout the quote is still empty, so the caller's comparison fails instead of the test hanging.
TextQuote TestWebNotes::quoteOfSelection()
{
    TextQuote quote;
    bool answered = false;
    m_pane->selectionQuote([&](const TextQuote &given) {
        quote = given;
        answered = true;
    });
    if (!QTest::qWaitFor([&] { return answered; }, loadTimeout))
        qWarning("no quote came");
    return quote;
}

// Draws `highlights` (on the page shown or the one loading); the lost ones.
QList<qint64> TestWebNotes::draw(const QList<Annotation> &highlights)
{
    // No test gives a highlight the id -1, so this value left in the list means that no answer
    // came. An empty list is a real answer: every highlight was found.
    QList<qint64> lost{-1};
    bool answered = false;
    // The list is the whole set to show, not an addition: marks of an earlier call that are not in
    // it disappear, and an empty list clears the page.
    m_pane->showHighlights(highlights, [&](const QList<qint64> &given) {
        lost = given;
        answered = true;
    });
    if (!QTest::qWaitFor([&] { return answered; }, loadTimeout))
        qWarning("the highlights were not drawn");
    return lost;
}

// The page's text from the first character marked for `id` to the last,
// with "[unmarked]" in front when some words there are not marked.
QString TestWebNotes::markedText(qint64 id)
{
    // Text between the first and the last marked node counts as a gap only if it has a visible
    // character, so the bare line break between two paragraphs or table rows may stay unmarked.
    // With the marks at 20 to 27, 27 to 32 and 32 to 39, the slice is 20 to 39 and reads as one
    // phrase across the bold word. With no mark at all both ends stay -1 and the result is an
    // empty string.
    return evaluate(QString::fromUtf8(pageTextScript) + QStringLiteral(R"js((function (id) {
        var page = testPage(), from = -1, to = -1;
        page.nodes.forEach(function (node, i) {
            if (markOf(node, id)) {
                if (from < 0)
                    from = page.starts[i];
                to = page.starts[i] + node.data.length;
            }
        });
        var gaps = page.nodes.some(function (node, i) {
            return page.starts[i] >= from && page.starts[i] < to && /\S/.test(node.data) && !markOf(node, id);
        });
        return (gaps ? '[unmarked]' : '') + (from < 0 ? '' : page.text.slice(from, to));
    })(%1))js")
                                                                          .arg(id))
        .toString();
}

// What a person selects is drawn on the very words: the quote taken from
// the page, given back to it.
void TestWebNotes::selectionIsDrawnAsItsHighlight()
{
    // The selection used below starts in the paragraph's first text node, takes in the whole bold
    // word and ends inside the node after it, so one highlight has to cover three nodes.
    writeFile(htmlDir() + QStringLiteral("notes/select.html"),
              page(QStringLiteral("<h1>Указатели</h1>\n<p>Указатель хранит <b>адрес</b> другой переменной.</p>\n"
                                  "<p>Разыменование указателя даёт значение по адресу.</p>"))
                  .toUtf8());
    open(QStringLiteral("notes/select.html"));
    QCOMPARE(quoteOfSelection().exact, QString()); // nothing selected

    QVERIFY(select(QStringLiteral("хранит адрес другой"), 0));
    Annotation highlight;
    highlight.id = 11;
    highlight.quote = quoteOfSelection();
    QCOMPARE(highlight.quote.exact, QStringLiteral("хранит адрес другой"));
    // The prefix runs back over the paragraph's edge into the heading, with the source's line
    // break between them. Here it is all the text before the words, 20 characters. Of the suffix
    // only the beginning is checked, so its length is left open.
    QCOMPARE(highlight.quote.prefix, QStringLiteral("Указатели\nУказатель "));
    QVERIFY(highlight.quote.suffix.startsWith(QStringLiteral(" переменной.\n")));
    QCOMPARE(draw({highlight}), QList<qint64>());
    QCOMPARE(markedText(11), QStringLiteral("хранит адрес другой"));
    // Each piece of text in a mark of its own; the page's <b> stays.
    QCOMPARE(evaluate(QStringLiteral("document.querySelectorAll('mark.textbook-highlight').length")).toInt(), 3);
    // The bold element still holds its whole word after marking.
    QCOMPARE(evaluate(QStringLiteral("document.querySelector('p b').textContent")).toString(), QStringLiteral("адрес"));

    // Drawn again with another colour and a note: in place of the first.
    highlight.colour = 2;
    // Nine letters sixty times make 540 characters, more than the 500 that the tooltip is expected
    // to keep.
    highlight.note = QStringLiteral("Запомнить").repeated(60);
    // The id is the same, so the old marks have to go before the new ones come. Marks nested in
    // the old ones would make six in the count below instead of three.
    QCOMPARE(draw({highlight}), QList<qint64>());
    QCOMPARE(markedText(11), QStringLiteral("хранит адрес другой"));
    QCOMPARE(evaluate(QStringLiteral("document.querySelectorAll('mark.textbook-highlight').length")).toInt(), 3);
    QCOMPARE(evaluate(QStringLiteral("document.querySelectorAll('mark.textbook-highlight-2[title]').length")).toInt(), 3);
    QCOMPARE(evaluate(QStringLiteral("document.querySelector('mark').title")).toString(), highlight.note.left(500));
    // The mark shows: a background of its own, and the note's underline.
    QVERIFY(evaluate(QStringLiteral("getComputedStyle(document.querySelector('mark')).backgroundColor")).toString().startsWith(u"rgba("));
    // The underline comes from the note.
    QCOMPARE(evaluate(QStringLiteral("getComputedStyle(document.querySelector('mark')).textDecorationLine")).toString(),
             QStringLiteral("underline"));

    // None: the page as it was.
    QCOMPARE(draw({}), QList<qint64>());
    QCOMPARE(evaluate(QStringLiteral("document.querySelectorAll('mark').length")).toInt(), 0);
    // The three are the text before the bold word, the bold element and the text after it. Marking
    // cut both texts in two, so taking the marks away without joining the pieces again would leave
    // five.
    QCOMPARE(evaluate(QStringLiteral("document.querySelector('p').childNodes.length")).toInt(), 3);
}

// Each row gives a page as it was when the words were chosen and as it is when they are looked
// for. The expected value counts occurrences from 0 in the second page, so it can differ from the
// occurrence selected in the first.
void TestWebNotes::highlightIsFoundAgain_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("after");
    // The place of the words in the page after, or -1 for a quote lost.
    QTest::addColumn<int>("expected");

    const QString twoParagraphs = QStringLiteral("<h1>Типы</h1>\n<p>Переменная хранит значение.</p>\n<p>Тип определяет размер и операции.</p>");
    // The heading grows and a paragraph comes in above, so the words stand at a later offset than
    // when they were quoted.
    QTest::newRow("text inserted before") << twoParagraphs << QStringLiteral("определяет размер") << 0
                                          << QStringLiteral("<h1>Типы данных</h1>\n<p>Новый абзац в начале.</p>\n<p>Переменная хранит "
                                                            "значение.</p>\n<p>Тип определяет размер и операции.</p>")
                                          << 0;
    // The opposite shift: the words stand earlier than before, and the paragraph that led up to
    // them is gone.
    QTest::newRow("paragraph removed") << twoParagraphs << QStringLiteral("определяет размер") << 0
                                       << QStringLiteral("<h1>Типы</h1>\n<p>Тип определяет размер и операции.</p>") << 0;
    // The sentence survives in part, with the same first word, but the quoted words are gone. A
    // near match must not be marked.
    QTest::newRow("quote deleted") << twoParagraphs << QStringLiteral("определяет размер") << 0
                                   << QStringLiteral("<h1>Типы</h1>\n<p>Переменная хранит значение.</p>\n<p>Тип задаёт операции.</p>") << -1;

    const QString link = QStringLiteral("<p>Конец первого <a href=\"select.html\">абзаца со ссылкой</a> здесь.</p>\n<p>Начало второго абзаца.</p>");
    // The words run from inside the link through the rest of its paragraph and the line break into
    // the next one. The break in the quote is the one in the source between the two paragraphs.
    QTest::newRow("across two paragraphs and a link")
        << link << QStringLiteral("со ссылкой здесь.\nНачало второго") << 0 << QStringLiteral("<h2>Введение</h2>") + link << 0;

    const QString table = QStringLiteral("<table>\n<tr><th>Тип</th><th>Размер</th></tr>\n<tr><td>int</td><td>4 байта, целое число</td></tr>\n"
                                         "<tr><td>double</td><td>8 байт, вещественное число</td></tr>\n</table>");
    QTest::newRow("inside a table cell") << table << QStringLiteral("целое число") << 0 << table << 0;
    // The line break between the two words is the one between the table's rows. Cells of the same
    // row have nothing between them in this source.
    QTest::newRow("across table cells") << table << QStringLiteral("целое число\ndouble") << 0 << table << 0;

    const QString twice = QStringLiteral("<p>Сначала значение переменной задают при объявлении.</p>\n<p>Позже значение переменной можно изменить.</p>");
    // The quoted words alone fit both places, so only the text around them tells the second from
    // the first.
    QTest::newRow("the same words twice, the second")
        << twice << QStringLiteral("значение переменной") << 1 << QStringLiteral("<p>Текст, вставленный перед первым абзацем.</p>\n") + twice
        << 1;
    // The new paragraph has the words too and stands in front, so the place that was number 1 is
    // now number 2. Going by the count from before would mark the old first place.
    QTest::newRow("the same words twice, a third inserted")
        << twice << QStringLiteral("значение переменной") << 1
        << QStringLiteral("<p>Введение: значение переменной хранится в памяти.</p>\n") + twice << 2;
    // The counterpart of the row before last: the context has to lead to the first place although
    // its offset has moved.
    QTest::newRow("the same words twice, the first")
        << twice << QStringLiteral("значение переменной") << 0 << QStringLiteral("<p>Текст перед первым.</p>\n") + twice << 0;

    // The formula is drawn by the time the words are chosen, and again
    // before they are looked for.
    const QString formula = QStringLiteral("<p>Площадь круга \\(S = \\pi r^2\\) растёт с радиусом.</p>\n<p>Длина окружности \\(2\\pi r\\).</p>");
    QTest::newRow("after a formula") << formula << QStringLiteral("растёт с радиусом") << 0
                                     << QStringLiteral("<p>Формулы ниже.</p>\n") + formula << 0;

    // The paragraphs in the source do not hold the words that are selected; those exist only once
    // the script has run, one text during parsing and the other at the load event. Setting
    // `textContent` replaces a paragraph's children, so marks drawn before the load handler would
    // be wiped out. The script's source holds the same words, and `testPage()` leaves it out of
    // the text.
    const QString scripted = QStringLiteral("<p id=\"own\">Текст до скрипта.</p><p id=\"late\">И этот тоже.</p>\n"
                                            "<script>document.getElementById('own').textContent = 'Этот текст пишет скрипт страницы.';\n"
                                            "window.addEventListener('load', function () {\n"
                                            "  document.getElementById('late').textContent = 'А этот скрипт пишет после загрузки.'; });</script>\n"
                                            "<p>Последний абзац.</p>");
    QTest::newRow("script's text, written again") << scripted << QStringLiteral("пишет скрипт") << 0 << scripted << 0;
    QTest::newRow("script's text at load, written again") << scripted << QStringLiteral("пишет после") << 0 << scripted << 0;
    QString other = scripted;
    // The replacement changes the string inside the script. The second page therefore comes with
    // the same paragraphs in its markup and differs only in what it writes on load.
    other.replace(QStringLiteral("после загрузки"), QStringLiteral("в другой раз иначе"));
    QTest::newRow("script's text, written otherwise") << scripted << QStringLiteral("после загрузки") << 0 << other << -1;
}

// The page is edited around a highlight and opened again: the highlight is
// drawn on the same words, or reported lost and drawn nowhere. The page's
// own structure stays as it was.
void TestWebNotes::highlightIsFoundAgain()
{
    QFETCH(QString, before);
    QFETCH(QString, words);
    QFETCH(int, occurrence);
    QFETCH(QString, after);
    QFETCH(int, expected);

    writeFile(htmlDir() + QStringLiteral("notes/before.html"), page(before).toUtf8());
    // The name has a space and Cyrillic letters, so the page's address has to survive encoding and
    // decoding for `shownPage()` to match it.
    writeFile(htmlDir() + QStringLiteral("notes/после правки.html"), page(after).toUtf8());
    open(QStringLiteral("notes/before.html"));
    QVERIFY(select(words, occurrence));
    Annotation highlight;
    highlight.id = 5;
    highlight.colour = 1;
    highlight.quote = quoteOfSelection();
    // Guards the rest of the test: the quote has the words exactly, line breaks included, before
    // the page changes.
    QCOMPARE(highlight.quote.exact, words);

    // Asked for as the page starts loading, drawn once it is in.
    QSignalSpy loaded(m_pane.get(), &BrowserPane::loadFinished);
    // Not `open()`, which would wait for the load: the highlight has to be asked for while the
    // page is still on its way.
    m_pane->navigate(htmlDir() + QStringLiteral("notes/после правки.html"));
    const QList<qint64> lost = draw({highlight});
    // When the answer came, the new page had finished loading, and just once, so the answer is not
    // about the page being left.
    QCOMPARE(loaded.size(), 1);

    if (expected < 0) {
        // Lost means both: the id is reported and no mark is left anywhere.
        QCOMPARE(lost, QList<qint64>{5});
        QCOMPARE(evaluate(QStringLiteral("document.querySelectorAll('mark').length")).toInt(), 0);
    } else {
        QCOMPARE(lost, QList<qint64>());
        QCOMPARE(markedText(5), words);
        // The words alone do not prove the place, because some rows have them two or three times.
        // So the offset of the first marked node is compared with that of the expected occurrence.
        // Marks split text nodes but add no characters, so both offsets are counted in the same
        // text.
        const int at = evaluate(QString::fromUtf8(pageTextScript) +
                                QStringLiteral(R"js((function (id) {
                                    var page = testPage();
                                    for (var i = 0; i < page.nodes.length; ++i)
                                        if (markOf(page.nodes[i], id))
                                            return page.starts[i];
                                    return -1;
                                })(5))js"))
                           .toInt();
        const int wanted = evaluate(QString::fromUtf8(pageTextScript) + QStringLiteral("occurrence(testPage().text, %1, %2)")
                                                                            .arg(WebPage::jsString(words))
                                                                            .arg(expected))
                               .toInt();
        QCOMPARE(at, wanted);
    }
    // Without its marks the page is the page as it came.
    const QString unmarked = evaluate(QStringLiteral(R"js((function () {
        var body = document.body.cloneNode(true);
        body.querySelectorAll('mark').forEach(function (mark) { mark.replaceWith.apply(mark, Array.from(mark.childNodes)); });
        body.normalize();
        return body.innerHTML;
    })())js"))
                                 .toString();
    // Opened once more with no highlights asked for, to serve as the reference. The copy above had
    // its marks unwrapped and its split text joined, so the remaining difference would be
    // something the highlighting left behind.
    open(QStringLiteral("notes/после правки.html"));
    QCOMPARE(unmarked, evaluate(QStringLiteral("document.body.innerHTML")).toString());
}

// Highlights asked for a page that is left before it is in are drawn
// nowhere, and nobody is told of them.
void TestWebNotes::pageLeftBeforeItIsInDrawsNothing()
{
    // The same sentence is on both pages, so a request that outlived its page would find its words
    // on the second one and show as a mark there.
    const QString words = QStringLiteral("<p>Одни и те же слова на двух страницах.</p>");
    writeFile(htmlDir() + QStringLiteral("notes/first.html"), page(words).toUtf8());
    writeFile(htmlDir() + QStringLiteral("notes/second.html"), page(QStringLiteral("<h1>Другая</h1>") + words).toUtf8());
    open(QStringLiteral("notes/first.html"));
    QVERIFY(select(QStringLiteral("те же слова"), 0));
    Annotation highlight;
    highlight.id = 3;
    highlight.quote = quoteOfSelection();
    QCOMPARE(highlight.quote.exact, QStringLiteral("те же слова"));

    // Loads the first page again without waiting, so the request below belongs to a load that is
    // still under way when the second page is asked for.
    m_pane->navigate(htmlDir() + QStringLiteral("notes/first.html"));
    bool answered = false;
    m_pane->showHighlights({highlight}, [&](const QList<qint64> &) { answered = true; });
    open(QStringLiteral("notes/second.html"));
    // Calls are answered in order: one drawn now comes after any left.
    QCOMPARE(draw({}), QList<qint64>());
    QVERIFY(!answered);
    QCOMPARE(evaluate(QStringLiteral("document.querySelectorAll('mark').length")).toInt(), 0);
}

// Two hundred highlights on one page, each found and drawn on its words.
void TestWebNotes::manyHighlightsAreDrawn()
{
    // The number is put in twice per paragraph, which makes both the quoted words and the text
    // around them differ from paragraph to paragraph.
    QString paragraphs;
    for (int i = 1; i <= 200; ++i)
        paragraphs += QStringLiteral("<p>Абзац номер %1. Его текст о теме %1 и ещё немного слов.</p>\n").arg(i);
    writeFile(htmlDir() + QStringLiteral("notes/many.html"), page(paragraphs).toUtf8());
    open(QStringLiteral("notes/many.html"));
    QList<Annotation> highlights;
    for (int i = 1; i <= 200; ++i) {
        // The word after the number makes the phrase unique on the page: without it, the phrase
        // for 1 would also be found in those for 10 to 19 and 100 to 199.
        QVERIFY(select(QStringLiteral("о теме %1 и").arg(i), 0));
        Annotation highlight;
        highlight.id = 1000 + i;
        highlight.colour = i % 3;
        highlight.quote = quoteOfSelection();
        highlights.append(highlight);
    }
    QCOMPARE(draw(highlights), QList<qint64>());
    // Counts distinct ids rather than marks, since one highlight may be drawn as several marks.
    QCOMPARE(evaluate(QStringLiteral("new Set(Array.from(document.querySelectorAll('mark'), m => m.dataset.textbookNote)).size")).toInt(), 200);
    for (const int i : {1, 2, 100, 199, 200})
        QCOMPARE(markedText(1000 + i), QStringLiteral("о теме %1 и").arg(i));

    // Scrolled to, one stands in the middle of the window.
    m_pane->scrollToHighlight(1100);
    // Highlight 1100 is in the hundredth of two hundred paragraphs, with enough page above and
    // below for it to reach the middle. The check is repeated because the scroll may take effect
    // after the call has returned; 30 pixels either way are allowed.
    QTRY_VERIFY(evaluate(QStringLiteral(R"js((function () {
        var box = document.querySelector('mark[data-textbook-note="1100"]').getBoundingClientRect();
        return Math.abs((box.top + box.bottom) / 2 - innerHeight / 2) < 30;
    })())js"))
                    .toBool());
    QVERIFY(evaluate(QStringLiteral("document.querySelector('mark[data-textbook-note=\"1100\"]').classList.contains('textbook-highlight-flash')"))
                .toBool());
}

void TestWebNotes::highlightsReadInAnyLook_data()
{
    QTest::addColumn<QString>("look");
    QTest::addColumn<bool>("night");
    QTest::addColumn<QString>("style");
    const QString none;
    // Sets text colours but no background, so the words keep colours chosen for a light page while
    // the look or the night mode changes what lies under them.
    const QString coloured = QStringLiteral("<style>h1 { color: #1f3a93 } p { color: #222 }</style>");
    // The page is dark by itself, so night mode meets light text on a dark ground.
    const QString dark = QStringLiteral("<style>body { background: #1e1e1e; color: #dddddd }</style>");
    QTest::newRow("light look, unstyled page") << QStringLiteral("Windows10") << false << none;
    QTest::newRow("light look, coloured page") << QStringLiteral("Windows10") << false << coloured;
    QTest::newRow("night, unstyled page") << QStringLiteral("Windows10") << true << none;
    QTest::newRow("night, coloured page") << QStringLiteral("Windows10") << true << coloured;
    QTest::newRow("night, dark page") << QStringLiteral("Windows10") << true << dark;
    QTest::newRow("dark look, unstyled page") << QStringLiteral("Windows10 Dark") << false << none;
    QTest::newRow("dark look, coloured page") << QStringLiteral("Windows10 Dark") << false << coloured;
    QTest::newRow("dark look at night, unstyled page") << QStringLiteral("Windows10 Dark") << true << none;
}

// Marked words keep a contrast of 4.5:1 with what they are drawn on, in
// each colour, by day and at night, on a page of any shape.
void TestWebNotes::highlightsReadInAnyLook()
{
    QFETCH(QString, look);
    QFETCH(bool, night);
    QFETCH(QString, style);
    // Set before `open()` creates the pane, so the pane starts in this look; `cleanup()` puts the
    // usual one back.
    QVERIFY(StyleManager::trySetStyle(look, false));
    writeFile(htmlDir() + QStringLiteral("notes/look.html"),
              page(style + QStringLiteral("<h1>Оформление</h1><p>Жёлтое слово.</p><p>Зелёное слово.</p><p>Розовое слово с заметкой.</p>"))
                  .toUtf8());
    open(QStringLiteral("notes/look.html"));
    m_pane->setNightMode(night);
    QList<Annotation> highlights;
    for (const QString &words : {QStringLiteral("Жёлтое"), QStringLiteral("Зелёное"), QStringLiteral("Розовое слово")}) {
        QVERIFY(select(words, 0));
        Annotation highlight;
        // Both come from the list's size before the append: the ids are 1, 2, 3 and the colours 0,
        // 1, 2. Only the last has a note, so a highlight with a note is measured as well.
        highlight.id = highlights.size() + 1;
        highlight.colour = highlights.size();
        highlight.note = highlight.colour == 2 ? QStringLiteral("Заметка") : QString();
        highlight.quote = quoteOfSelection();
        highlights.append(highlight);
    }
    QCOMPARE(draw(highlights), QList<qint64>());

    // A page that sets no background lets the view's own colour through, so the script is given
    // its red, green and blue.
    const QColor view = m_pane->view()->page()->backgroundColor();
    const QVariantList texts = evaluate(QString::fromLatin1(WebPage::textsScript).arg(view.red()).arg(view.green()).arg(view.blue())).toList();
    QStringList marked, failures;
    // An entry is read as the text, its colour and the colour behind it, the last two as lists of
    // red, green and blue. Failures are gathered rather than checked one by one, so a failing row
    // names all the unreadable texts at once.
    for (const QVariant &entry : texts) {
        const QVariantList item = entry.toList();
        const auto colour = [](const QVariant &value) {
            const QVariantList c = value.toList();
            return qRgb(c.value(0).toInt(), c.value(1).toInt(), c.value(2).toInt());
        };
        const QRgb text = colour(item.value(1)), background = colour(item.value(2));
        marked.append(item.value(0).toString());
        if (contrast(text, background) < 4.5)
            failures << QStringLiteral("\"%1\": %2 on %3").arg(item.value(0).toString(), QColor(text).name(), QColor(background).name());
    }
    // Without this an empty answer from the script would pass, since nothing measured means no
    // failures.
    QVERIFY2(marked.contains(QStringLiteral("Розовое слово")), qPrintable(marked.join(u'|')));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
}

// The sample's lecture 2: its headings in order; one scrolled to is where
// the reader is; the end of the page is seen as the end.
void TestWebNotes::outlineAndReadingPlace()
{
    const QString name = QStringLiteral("lectures/lecture2.html");
    QList<BrowserPane::Heading> expected;
    // The back reference closes a heading with a tag of its own level, and the lazy match stops at
    // the first such tag, so two headings are not taken as one. The option lets a heading run over
    // several lines.
    static const QRegularExpression heading(QStringLiteral("<h([1-4])[^>]*>(.*?)</h\\1>"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // The expected outline is read from the file itself rather than written down here, so it
    // follows edits to the lecture. Inner tags are dropped and runs of white space become one
    // space, to match the text the pane reports.
    for (const QRegularExpressionMatch &match : heading.globalMatch(QString::fromUtf8(contentsOf(htmlDir() + name))))
        expected.append({match.captured(1).toInt(), match.captured(2).remove(tag).simplified()});
    // Keeps the comparison from passing on two empty lists, and makes sure that heading 3, used
    // below, exists.
    QVERIFY(expected.size() >= 5);

    open(name);
    QList<BrowserPane::Heading> headings;
    bool answered = false;
    m_pane->outline([&](const QList<BrowserPane::Heading> &given) {
        headings = given;
        answered = true;
    });
    QTRY_VERIFY(answered);
    QCOMPARE(headings.size(), expected.size());
    for (int i = 0; i < headings.size(); ++i) {
        QCOMPARE(headings.at(i).level, expected.at(i).level);
        QCOMPARE(headings.at(i).text, expected.at(i).text);
    }

    bool atEnd = true;
    // Returns the heading and leaves the other half of the answer in `atEnd`, so `atEnd` is worth
    // reading only after a call. The start value -2 marks that no answer has come yet.
    const auto place = [&] {
        int found = -2;
        m_pane->readingPlace([&](int heading, bool end) {
            found = heading;
            atEnd = end;
        });
        if (!QTest::qWaitFor([&] { return found != -2; }, loadTimeout))
            qWarning("no reading place came");
        return found;
    };
    // Counted from 0 over the whole outline. The text below has to be longer than the window, or
    // the page would reach its end before this heading got to the top.
    const int declaration = 3; // "3. Объявление и инициализация", a long listing below it
    QVERIFY(place() < declaration);
    QVERIFY(!atEnd);

    QSignalSpy scrolled(m_pane.get(), &BrowserPane::scrolled);
    m_pane->scrollToHeading(declaration);
    // Asks for the place anew on each try, since the scroll may not have happened yet at the
    // first.
    QTRY_COMPARE(place(), declaration);
    QVERIFY(!atEnd);
    QTRY_VERIFY(!scrolled.isEmpty());
    // The selector counts h2 only, and one heading of another level stands before them, so number
    // 3 of the outline is index 2 here. It must stand at the very top of the window.
    QCOMPARE(evaluate(QStringLiteral("Math.round(document.querySelectorAll('h2')[2].getBoundingClientRect().top)")).toInt(), 0);

    // Far beyond the page's end; the engine stops at the last position there is.
    m_pane->scrollTo(QPointF(0, 100000));
    // Waits until the page has really arrived, with two pixels allowed for rounding. The first
    // condition rules out a page that fits the window and would be at its end without scrolling.
    QTRY_VERIFY(evaluate(QStringLiteral("scrollY > 0 && scrollY + innerHeight >= document.documentElement.scrollHeight - 2")).toBool());
    // At the end a later heading may be the current one, so this is a lower bound. The call also
    // refreshes `atEnd` for the next check.
    QVERIFY(place() >= declaration);
    QVERIFY(atEnd);
}

// Opens the view's menu with a right click on the page, runs `use` on it
// while it is open, and closes it; the menu's items, as "text" or "(text)"
// when disabled.
QStringList TestWebNotes::withMenu(const std::function<void(QMenu *menu)> &use)
{
    QStringList items;
    bool used = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // No menu yet: the next tick looks again.
        if (!menu)
            return;
        // Stopped before `use` runs, so events handled in there cannot start this a second time.
        poll.stop();
        const auto describe = [](QAction *action) { return action->isEnabled() ? action->text() : u'(' + action->text() + u')'; };
        // The items are written down before `use` acts, so they show the menu as it opened.
        // Submenus are read one level deep without being opened, their items indented by two
        // spaces. A separator has no text and gives an empty string.
        for (QAction *action : menu->actions()) {
            items.append(describe(action));
            if (action->menu()) {
                for (QAction *inner : action->menu()->actions())
                    items.append(QStringLiteral("  ") + describe(inner));
            }
        }
        use(menu);
        menu->close();
        // Set last, so the wait below ends only when the menu has been used and closed.
        used = true;
    });
    poll.start();
    // On the selection, which a click elsewhere would take away.
    const QVariantList centre = evaluate(QStringLiteral(R"js((function () {
        var selection = getSelection();
        if (!selection.rangeCount || selection.isCollapsed)
            return [300, 300];
        var box = selection.getRangeAt(0).getBoundingClientRect();
        return [Math.round((box.left + box.right) / 2), Math.round((box.top + box.bottom) / 2)];
    })())js")).toList();
    // Input goes to the view's focus proxy, the inner widget in which the engine takes its mouse
    // events; a click sent to the view itself would not reach the page.
    QTest::mouseClick(m_pane->view()->focusProxy(), Qt::RightButton, {}, QPoint(centre.value(0).toInt(), centre.value(1).toInt()));
    if (!QTest::qWaitFor([&] { return used; }, loadTimeout))
        qWarning("no menu opened");
    return items;
}

// The menu's new items: after "Копировать", enabled only with a selection,
// and what they ask reaches the pane.
void TestWebNotes::menuAsksForHighlightAndNote()
{
    writeFile(htmlDir() + QStringLiteral("notes/menu.html"), page(QStringLiteral("<p>Слово для выделения и заметки.</p>")).toUtf8());
    open(QStringLiteral("notes/menu.html"));
    QSignalSpy highlight(m_pane.get(), &BrowserPane::highlightRequested);
    QSignalSpy note(m_pane.get(), &BrowserPane::noteRequested);
    // Makes a callback for `withMenu()`. The text is captured by value because the callback
    // outlives this call. Submenu items are not among the menu's own actions, so they are added
    // before the search; with no match nothing is triggered, and the spies show it.
    const auto trigger = [](const QString &text) {
        return [text](QMenu *menu) {
            QList<QAction *> all = menu->actions();
            for (QAction *action : menu->actions())
                if (action->menu())
                    all += action->menu()->actions();
            for (QAction *action : all)
                if (action->text() == text)
                    action->trigger();
        };
    };

    // With nothing selected, copying, the highlight submenu with its colours and the note are all
    // disabled. The empty string is the separator. The parentheses around the list keep the macro
    // from splitting it at its commas.
    QCOMPARE(withMenu([](QMenu *) {}),
             (QStringList{QStringLiteral("(Назад)"), QStringLiteral("(Вперёд)"), QStringLiteral("Обновить"), QString(),
                          QStringLiteral("(Копировать)"), QStringLiteral("(Выделить)"), QStringLiteral("  (Жёлтым)"),
                          QStringLiteral("  (Зелёным)"), QStringLiteral("  (Розовым)"), QStringLiteral("(Заметка…)"),
                          QStringLiteral("Выделить всё")}));

    QVERIFY(select(QStringLiteral("выделения"), 0));
    // The script's selection reaches the view a moment later, and a menu opened before that could
    // still show the items disabled.
    QTRY_VERIFY(m_pane->view()->hasSelection());
    const QStringList items = withMenu(trigger(QStringLiteral("Зелёным")));
    // Skips back, forward, reload and the separator, and takes the six items that depend on a
    // selection.
    QCOMPARE(items.mid(4, 6), (QStringList{QStringLiteral("Копировать"), QStringLiteral("Выделить"), QStringLiteral("  Жёлтым"),
                                           QStringLiteral("  Зелёным"), QStringLiteral("  Розовым"), QStringLiteral("Заметка…")}));
    QTRY_COMPARE(highlight.size(), 1);
    // Colours count from 0 in the menu's order, so green, the second, is 1.
    QCOMPARE(highlight.at(0).at(0).toInt(), 1);
    QCOMPARE(note.size(), 0);

    withMenu(trigger(QStringLiteral("Заметка…")));
    QTRY_COMPARE(note.size(), 1);
    // Still the one request from before: asking for a note does not also ask for a highlight.
    QCOMPARE(highlight.size(), 1);
}

int main(int argc, char *argv[])
{
    // What the web engine needs before the application object exists.
    Startup::prepareApplication();
    Application app(argc, argv);
    // Declared after the application, so it is destroyed first, along with a pane it may still
    // hold.
    TestWebNotes test;
    // The number of failed tests becomes the exit code, so 0 means that all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "web_notes.moc"

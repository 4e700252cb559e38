// The course search: pages' text in their own character sets, the index kept
// current with the catalogue and the pages, Russian and English word forms,
// any typed text answered without an error, and the window answering while
// a huge page is searched or indexed.

// clang-format off
// Xapian names a member "slots", which Qt's keyword macro would rewrite:
// the macro is set aside around its header.
#undef slots
#include <xapian.h>
// The macro has to come back before the class below is read, since its tests stand under "private
// slots:", and the Qt headers that follow may use the word as well. Moc knows the tests by it.
#define slots Q_SLOTS
// clang-format on

#include "controls/browserpane.h"
#include "data/dm.h"
#include "data/pages.h"
#include "data/pagetext.h"
#include "data/searchindex.h"
#include "data/snippet.h"
#include "reader/main.h"
#include "reader/searchlist.h"
#include "reader/searchmodel.h"

#include "support/drive.h"
#include "support/fixture.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Bytes of the text in the named character set, for pages not kept in UTF-8. encode() gives a lazy
// object that refers to the encoder; the declared QByteArray return type turns it into bytes while
// the local encoder still lives. An "auto" return type would hand out a reference to an encoder
// already gone.
QByteArray encoded(const char *charset, const QString &text)
{
    QStringEncoder encoder(charset);
    return encoder.encode(text);
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

using Matches = QList<std::pair<int, int>>;

// The words a snippet marks, as the list draws them in bold.
QStringList matchedWords(const Snippet &snippet)
{
    // Start and length count QString's UTF-16 units, so mid() can use them as they are, although
    // the passage itself is cut from UTF-8 bytes. The words keep the order of the matches, which
    // the tests compare too.
    QStringList words;
    for (const auto &[start, length] : snippet.matches)
        words << snippet.text.mid(start, length);
    return words;
}

// A course of the test's own: the sample's database emptied, pages in a
// temporary html folder, the index in a temporary cache.
class SmallCourse
{
public:
    // The members are built before this body runs, so the sample's database is there to be emptied
    // and the pages folder has a path. The html folder is set through a free function, not in this
    // object: it stays set after the course is gone, and the next course sets its own.
    SmallCourse()
    {
        course.exec(QStringLiteral("DELETE FROM files"));
        setHtmlFolder(pages.path() + QLatin1Char('/'));
    }

    // Adds one catalogue row and, when bytes are given, the page it names. The id of the new row
    // is returned for tests that change or look up the entry later.
    int add(const QString &title, int type, const QString &file, const QByteArray &bytes = {})
    {
        // Null and empty differ here: with the default argument no file is written, which gives an
        // entry whose page is missing or is written afterwards by other means, as the big pages
        // are.
        if (!bytes.isNull())
            writePage(file, bytes);
        course.exec(QStringLiteral("INSERT INTO files (title, filename, type) VALUES (?, ?, ?)"), {title, file, type});
        // Takes the row just inserted to have the highest id in the table.
        return course.scalar(QStringLiteral("SELECT max(id) FROM files")).toInt();
    }
    // Written with a time a minute on, as an editor saving it later would.
    void writePage(const QString &file, const QByteArray &bytes)
    {
        // The name may hold a folder, as "lectures/utf8.html" does, so the parent folders are made
        // first; mkpath() also succeeds when they exist. A failed QVERIFY leaves only this
        // function: the test is marked failed but its caller goes on.
        const QString path = pages.filePath(file);
        QDir().mkpath(QFileInfo(path).path());
        QFile page(path);
        QVERIFY(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
        page.write(bytes);
        // The counter grows with every write of this course, so the first write asks for a time 60
        // s ahead, the second for 120 s. Two versions of one page written in the same second thus
        // do not ask for the same time. setFileTime() needs the file open.
        page.setFileTime(QDateTime::currentDateTime().addSecs(60 * ++m_edits), QFileDevice::FileModificationTime);
    }
    // Only a path: the folder is not made here, so the first SearchIndex of a test starts with no
    // index at all. It goes with the temporary cache.
    QString indexFolder() const { return cache.filePath(QStringLiteral("index")); }

    // The tests declare their SearchIndex after the course, so it is destroyed before these
    // folders are removed from under it. Keep that order in new tests.
    CourseDir course;
    QTemporaryDir pages;
    QTemporaryDir cache;

private:
    // Number of pages written so far, the minutes by which the next file time is moved on.
    int m_edits = 0;
};

// The fixture: one Russian word in three forms in pages of three character
// sets, an English page, the word in hidden entries and in a script, and two
// entries whose page cannot be read.
struct WordCourse : SmallCourse
{
    // Of the nine entries seven have types 1 to 3 and can be found; those with types 0 and 4
    // cannot. Other tests count on these numbers: a rebuilt index reads 7 entries, and 2 of them
    // have no readable page. A new entry here changes both, and perhaps the title lists below.
    WordCourse()
    {
        // The escaped &lt;x&gt; is there for the passages, which must show it as <x>. The words
        // "хранит" and "адрес" stand in this page alone, so a query with either tells it from the
        // other two pages with the word.
        utf8Id = add(QStringLiteral("Лекция о памяти"), 1, QStringLiteral("lectures/utf8.html"),
                     utf8(QStringLiteral("<html><head><title>Память</title></head>"
                                         "<body><p>Указатель хранит адрес переменной &lt;x&gt;.</p></body></html>")));
        // No character set is declared in this page, so it has to be detected from the bytes; the
        // next page declares its own.
        add(QStringLiteral("Лабораторная о значениях"), 2, QStringLiteral("labs/cp1251.html"),
            encoded("windows-1251", QStringLiteral("<html><body><p>Значение указателя можно менять.</p></body></html>")));
        koi8Id = add(QStringLiteral("Разное о массивах"), 3, QStringLiteral("misc/koi8.html"),
                     encoded("KOI8-R",
                             QStringLiteral("<html><head><meta charset=\"koi8-r\"></head>"
                                            "<body><p>Работа с указателями в массивах.</p></body></html>")));
        add(QStringLiteral("English notes"), 1, QStringLiteral("lectures/english.html"),
            utf8(QStringLiteral("<p>Pointers hold addresses.</p>")));
        // The hidden and the service page repeat the word in all its forms, so if either got into
        // the index, the queries for the word would list it beside the three pages.
        hiddenId = add(QStringLiteral("Скрытый указатель"), 0, QStringLiteral("hidden.html"),
                       utf8(QStringLiteral("<p>Указатель, указателя, указателями.</p>")));
        add(QStringLiteral("Служебный указатель"), 4, QStringLiteral("service.html"),
            utf8(QStringLiteral("<p>Указатель, указателя, указателями.</p>")));
        // The word stands in the script and the style only. A text extractor that let either
        // through would add this title to the results for the word.
        add(QStringLiteral("Страница со сценарием"), 1, QStringLiteral("lectures/script.html"),
            utf8(QStringLiteral("<script>var указатель = 1;</script><style>.указатель {}</style><p>Только текст.</p>")));
        // No bytes are given, so the row names a file that does not exist.
        add(QStringLiteral("Пропавшая страница"), 1, QStringLiteral("lectures/gone.html"));
        // The length is given because the data has zero bytes: 8 bytes of PNG signature, 4 of
        // length and 4 of chunk name make 16. Without it the literal would end at the first zero,
        // after 8 bytes.
        add(QStringLiteral("Картинка"), 2, QStringLiteral("labs/picture.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    }

    // Ids of the entries that tests look for in a hit or change in the catalogue.
    int utf8Id = 0;
    int koi8Id = 0;
    int hiddenId = 0;
};

// Sorted, as titles() gives them.
const QStringList pagesWithTheWord{QStringLiteral("Лабораторная о значениях"), QStringLiteral("Лекция о памяти"),
                                   QStringLiteral("Разное о массивах")};
// The same less the UTF-8 page.
const QStringList otherPagesWithTheWord{QStringLiteral("Лабораторная о значениях"), QStringLiteral("Разное о массивах")};

// Runs a refresh and waits until no refresh is left; the number of entries
// the last one read again goes to `reread`.
bool refreshed(SearchIndex &index, int *reread = nullptr)
{
    // The spies are made before refresh(), so that no signal is missed. wait() turns the event
    // loop and counts only signals that come while it waits, so this relies on finished() not
    // being emitted inside refresh() itself. Returns false after 60 s without one.
    QSignalSpy finished(&index, &SearchIndex::finished);
    QSignalSpy progress(&index, &SearchIndex::progress);
    index.refresh();
    do {
        // One finished() may belong to a refresh with another asked for behind it, hence the loop:
        // the index is up to date only when isRefreshing() is false as well.
        if (!finished.wait(60000))
            return false;
    } while (index.isRefreshing());
    // The second argument of progress() is the number of entries to read, the first the number
    // done. The last signal belongs to the last refresh. -1 means that no progress came at all,
    // which differs from 0, a refresh that had nothing to read.
    if (reread)
        *reread = progress.isEmpty() ? -1 : progress.last().at(1).toInt();
    return true;
}

// The order of the hits is lost here on purpose, so that a test of what is found does not depend
// on ranking. Tests of ranking read the hits themselves.
QStringList titles(const SearchResults &results)
{
    QStringList titles;
    for (const SearchHit &hit : results.hits)
        titles << hit.title;
    titles.sort();
    return titles;
}

// Puts a row's expected titles into the order titles() gives, so the tables can list them in any
// order. The list is passed by value: the caller's stays as it was.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A page of `megabytes` MB: one paragraph again and again, and the word
// "финиш" only at its very end. Written in a second or two.
void writeBigPage(const QString &path, int megabytes)
{
    // The block is filled with whole paragraphs until it has at least 1,048,576 bytes, so it ends
    // between tags and is longer than 1 MB by less than a paragraph. The file is therefore
    // slightly larger than asked: 100 blocks are a little over 104,857,600 bytes.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray paragraph = utf8(QStringLiteral("<p>Указатели и массивы: адрес элемента, память и длина массива.</p>\n"));
    QByteArray block;
    while (block.size() < (1 << 20))
        block += paragraph;
    // Comparing the written count stops at once on a full disk, where a shorter page would make
    // the timing tests pass too easily.
    for (int i = 0; i < megabytes; ++i)
        QCOMPARE(file.write(block), block.size());
    // Since this word stands nowhere before the end, a search finds the page by it only if the
    // page was indexed to its last byte.
    file.write(utf8(QStringLiteral("<p>финиш</p>")));
}

// The longest the event loop went without turning while it was watched.
class LoopWatch
{
public:
    // A timer of 5 ms ticks only when the event loop turns. Each tick restarts the clock and keeps
    // the longest time since the tick before: if the loop is held for 300 ms, the next tick
    // measures about 300. The clock is started before the timer, so the first tick has something
    // to measure.
    LoopWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    // The time since the last tick counts too, so a stall that lasted right up to this call, with
    // no tick after it yet, is not missed.
    qint64 longestGap() const { return std::max(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// Types `text` key by key, as a person does, the event loop turning between
// the keys.
void typeSlowly(QWidget *field, const QString &text)
{
    // Sent as separate keys, so a search can start for each beginning of the word. The 30 ms wait
    // lets the results arrive and LoopWatch tick; for the 8 letters of "указател" that is at least
    // 240 ms. The text goes by UTF-16 units, which suits the Cyrillic words typed here but would
    // split an emoji.
    for (const QChar ch : text) {
        Drive::typeText(field, QString(ch));
        QTest::qWait(30);
    }
}

// The titles the window's search list shows, best first.
QStringList listedTitles(SearchList *list)
{
    // Asks the model for its default display role, which is the title. This is read from what the
    // list has now, so callers poll it with QTRY_VERIFY while a search is under way.
    QStringList titles;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        titles << list->model()->index(row, 0).data().toString();
    return titles;
}

// A GIFT test about loops: a question's text, its answers and feedback.
const QByteArray loopTest = utf8(QStringLiteral(
    "::Цикл::Сколько раз выполнится тело цикла do while, если условие ложно? {#1#Условие проверяется после итерации.}\n\n"
    "::Выход::Оператор, который немедленно завершает цикл: {=break#Верно, выход. ~continue#Переходит к следующей итерации.}\n\n"
    "::Размер::[html]<p>Что возвращает <b>sizeof</b>?</p>{=размер типа в байтах}\n"));

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a "_data" partner
// once for each row of that table. The tests of the index build a course and an index of their
// own, so one test's catalogue is not seen by the next; what stays set for the whole process is
// the html folder and the switch of the web engine.
class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void charsetIsTheBomsTheDeclaredOrTheDetected_data();
    void charsetIsTheBomsTheDeclaredOrTheDetected();
    void bodyTextIsWhatTheBrowserShows_data();
    void bodyTextIsWhatTheBrowserShows();
    void pageThatCannotBeReadIsReportedSo_data();
    void pageThatCannotBeReadIsReportedSo();
    void pageNestedTooDeepOrTooLargeIsNotParsed_data();
    void pageNestedTooDeepOrTooLargeIsNotParsed();
    // Early: the page it leaves behind is read on while the fast cases run.
    void closingLeavesASlowPageBehind();

    void findsExactlyTheVisiblePages_data();
    void findsExactlyTheVisiblePages();
    void snippetMarksWholeWords_data();
    void snippetMarksWholeWords();
    void hitTellsItsEntryAndMarksTheWords();
    void resultIsReadWithCategoryAndPassage();
    void snippetIsTheBestPassageOfALongPage();
    void entriesWithoutReadablePagesAreFoundByTitle();
    void titleWeighsAboveBody();
    void closeSpellingIsSuggested();
    void wordBeingTypedGetsSuggestions_data();
    void wordBeingTypedGetsSuggestions();
    void indexFollowsTheCatalogueAndThePages_data();
    void indexFollowsTheCatalogueAndThePages();
    void refreshAskedDuringARefreshIsNotLost();
    void searchWorksWhileIndexing();

    void indexIsKeptInTheCacheNotInTheCourse();
    void unwritableCacheSearchesFromMemoryWithANotice();
    void searchesGoOnWhileTheIndexMovesToMemoryOrIsRebuilt();
    void damagedOrOutdatedIndexIsRebuilt_data();
    void damagedOrOutdatedIndexIsRebuilt();
    void oddQueriesGiveResultsOrNothing_data();
    void oddQueriesGiveResultsOrNothing();

    void testIsFoundByItsQuestionsNeverItsAnswers_data();
    void testIsFoundByItsQuestionsNeverItsAnswers();
    void testsRankAsLecturesDo();
    void formulasAreFoundByTheWordsAroundThem_data();
    void formulasAreFoundByTheWordsAroundThem();
    void readOnlyWalCourseIsSearched_data();
    void readOnlyWalCourseIsSearched();
    void windowAnswersWhileAHugePageIsSearched();

private:
    // Declared outside the slots, so Qt Test does not run it as a test of its own; two tests with
    // the same columns call it.
    void searchFindsTheRowsTitles();
};

// Qt Test calls this before the first test, so the engine is off before any window is made.
void TestSearch::initTestCase()
{
    // The window runs offscreen, where the web engine cannot; the pane only
    // records where it was sent.
    BrowserPane::setEngineEnabled(false);
}

void TestSearch::charsetIsTheBomsTheDeclaredOrTheDetected_data()
{
    // Each row holds the same title in other bytes. The declarations are pure ASCII, and in
    // KOI8-R, windows-1251 and UTF-8 ASCII has the same bytes, so they can be read before the
    // character set is known.
    QTest::addColumn<QByteArray>("bytes");
    const QString title = QStringLiteral("<title>Указатель ёж</title>");
    QTest::newRow("UTF-8, undeclared") << utf8(title);
    QTest::newRow("windows-1251, undeclared") << encoded("windows-1251", title);
    QTest::newRow("<meta charset> koi8-r") << encoded("KOI8-R", QStringLiteral("<meta charset=KOI8-R>") + title);
    QTest::newRow("http-equiv windows-1251") << encoded(
        "windows-1251", QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">") + title);
    QTest::newRow("http-equiv koi8-r, single quotes")
        << encoded("KOI8-R", QStringLiteral("<META HTTP-EQUIV='content-type' CONTENT='text/html;charset=koi8-r'>") + title);
    // The text is in UTF-8 while the declaration says windows-1251: following the declaration
    // would turn each Cyrillic letter into two wrong characters. The mark has to win.
    QTest::newRow("UTF-8 byte-order mark over a wrong declaration")
        << QByteArray("\xEF\xBB\xBF") + utf8(QStringLiteral("<meta charset=windows-1251>") + title);
    // The temporary encoder lives until the end of the full expression, and QByteArray(...) takes
    // the bytes within it. This row declares nothing in the page: the mark is what tells UTF-16.
    QTest::newRow("UTF-16 with its byte-order mark")
        << QByteArray(QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom).encode(title));
    // A name that no encoder knows must not end the search for a character set: the page is then
    // treated like the undeclared ones.
    QTest::newRow("unknown declared name: detected")
        << encoded("windows-1251", QStringLiteral("<meta charset=\"no-such-charset\">") + title);
    // If the declaration can be read as single ASCII bytes, the page cannot be in UTF-16. The HTML
    // standard reads such a page as UTF-8, and the row expects the same.
    QTest::newRow("utf-16 declared in ASCII bytes is UTF-8") << utf8(QStringLiteral("<meta charset=utf-16>") + title);
}

// The whole title is compared, so a wrong character set fails even if it yields letters of some
// kind. The letter ё is in it because it lies apart from the а to я run in these character sets.
void TestSearch::charsetIsTheBomsTheDeclaredOrTheDetected()
{
    QFETCH(QByteArray, bytes);
    const PageText page = PageText::fromBytes(bytes);
    QCOMPARE(page.verdict, PageText::Read);
    QCOMPARE(page.title, QStringLiteral("Указатель ёж"));
}

void TestSearch::bodyTextIsWhatTheBrowserShows_data()
{
    // Bodies are compared whole, white space included: runs of it come out as one space, with none
    // at either end.
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("body");
    QTest::newRow("script, style, noscript, template, comment left out")
        << QStringLiteral("<body><script>скрипт()</script><style>p{}</style><noscript>нет</noscript>"
                          "<template><p>шаблон</p></template><!-- заметка --><p>видно</p>")
        << QStringLiteral("видно");
    QTest::newRow("entities decoded") << QStringLiteral("<p>a &lt; b &amp;&amp; &#1103;&nbsp;&laquo;x&raquo;</p>")
                                      << QStringLiteral("a < b && я «x»");
    // The end of a paragraph, a div or a br becomes a space, or the words on both sides would be
    // indexed as one. The b and i elements add none, so "ука" and "затель" make a single word that
    // a search can find.
    QTest::newRow("blocks separate words, inline elements do not")
        << QStringLiteral("<p>один</p><p>два</p><div>три<br>четыре</div><b>ука</b><i>затель</i>")
        << QStringLiteral("один два три четыре указатель");
    // The p, td, tr and li elements here have no closing tags, as HTML allows; each next one ends
    // the one before, and so has to separate words as well.
    QTest::newRow("unclosed tags as a browser reads them")
        << QStringLiteral("<p>один<p>два<table><tr><td>три<td>четыре</table><ul><li>пять<li>шесть")
        << QStringLiteral("один два три четыре пять шесть");
    QTest::newRow("title is not body") << QStringLiteral("<html><head><title>Заголовок</title></head><body>текст")
                                       << QStringLiteral("текст");
    // Each formula becomes one "…", whichever of the three pairs of delimiters it uses. The lone $
    // of "$5" opens nothing, and a doubled backslash before the bracket is no delimiter, so both
    // stay as written.
    QTest::newRow("TeX formulas are marks, a single $ is text")
        << uR"(<p>Площадь \(S = \pi r^2\) круга</p><p>\[\frac{a}{b}\]</p><p>$$\mathrm{d}x$$ и $5, \\(x\\)</p>)"_s
        << uR"x(Площадь … круга … … и $5, \\(x\\))x"_s;
    // In these elements the same delimiters are left alone: the text there is shown as typed, so
    // it has to be searched as typed.
    QTest::newRow("TeX in code, pre, textarea and option stays as written")
        << uR"(<pre>\(\frac{a}{b}\)</pre><p><code>$$x$$</code> <textarea>\[y\]</textarea><select><option>\(z\)</select>)"_s
        << uR"(\(\frac{a}{b}\) $$x$$ \[y\] \(z\))"_s;
    // The whole math element becomes one mark, its TeX annotation included; otherwise "A" and
    // "\frac" would become words of the page.
    QTest::newRow("MathML is a mark")
        << uR"(<p>Матрица <math><semantics><mrow><mi>A</mi></mrow><annotation encoding="application/x-tex">\frac</annotation></semantics></math> обратима</p>)"_s
        << u"Матрица … обратима"_s;
    // The opening and the closing delimiter lie in different pieces of text with a tag between
    // them, so they do not pair up and the backslashes stay.
    QTest::newRow("TeX cut by a tag is no formula, as the page draws it") << uR"(<p>\(a <b>b</b> c\)</p>)"_s << uR"(\(a b c\))"_s;
}

void TestSearch::bodyTextIsWhatTheBrowserShows()
{
    QFETCH(QString, html);
    QFETCH(QString, body);
    QCOMPARE(PageText::fromBytes(utf8(html)).body, body);
}

void TestSearch::pageThatCannotBeReadIsReportedSo_data()
{
    // An empty byte array means that no file is written for the row, which leaves the name missing
    // or, for "folder", a folder in its place.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("verdict");
    QTest::newRow("missing") << QStringLiteral("none.html") << QByteArray() << int(PageText::Missing);
    QTest::newRow("a folder") << QStringLiteral("folder") << QByteArray() << int(PageText::Missing);
    QTest::newRow("binary") << QStringLiteral("picture.png") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << int(PageText::NotHtml);
    // Root may read a file whatever its permissions are, so the row is added only for other users.
    if (geteuid() != 0)
        QTest::newRow("no read permission") << QStringLiteral("locked.html") << QByteArray("<p>x</p>") << int(PageText::Unreadable);
}

void TestSearch::pageThatCannotBeReadIsReportedSo()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, verdict);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (name == QLatin1String("folder"))
        QDir().mkpath(path);
    // The permissions are taken away after the file is written and closed. With {} nobody has any
    // right left, the owner included.
    if (!bytes.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        if (name == QLatin1String("locked.html"))
            QVERIFY(file.setPermissions({}));
    }
    const PageText page = PageText::fromFile(path);
    // The verdict goes through the table as an int, so both sides are compared as int. Whatever
    // the reason, the body has to be empty, so that no half-read text can reach the index.
    QCOMPARE(int(page.verdict), verdict);
    QVERIFY(page.body.isEmpty());
}

void TestSearch::pageNestedTooDeepOrTooLargeIsNotParsed_data()
{
    // The limits come from PageText, while the reasons are written out with their 2000 levels and
    // 256 MB. The size of an ordinary row is cast because Qt Test wants exactly the column's type,
    // qint64. The long shallow page at the end repeats its tags 3000 times, more than those 2000
    // levels, so counting any one kind of them as nesting would give the wrong verdict.
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<qint64>("size"); // of an empty (sparse) file instead of the page
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("body"); // a word the body holds, or the reason given
    const QByteArray div("<div>");
    // 150,000 tags of 5 bytes are 750,000 bytes, far below the size limit, so it is the depth
    // alone that stops this page.
    QTest::newRow("150,000 nested <div>") << div.repeated(150000) + "x" << qint64(0) << int(PageText::TooDeep)
                                          << QStringLiteral("теги вложены глубже 2000 уровней");
    // HTML ignores the slash on a div, so each of these opens a level that nothing closes.
    QTest::newRow("self-closed <div/> nests as well") << QByteArray("<div/>").repeated(150000) << qint64(0) << int(PageText::TooDeep)
                                                      << QStringLiteral("теги вложены глубже 2000 уровней");
    // Where a parser leaves a comment or a drawing early, or reads a
    // drawing's part as HTML, the tags after nest.
    const QByteArray unknown = QByteArray("<x/>").repeated(150000);
    // The unknown <x/> closes itself inside a drawing but stays open in HTML, so the count depends
    // on where the parser is. "<!-->" is already a complete comment, and the empty drawing after
    // it ends at once; foreignObject holds HTML again; and </div> closes the svg left open along
    // with its div. After each start the tags nest.
    for (const char *start : {"<!--><svg/>", "<svg><foreignObject>", "<div><svg></div>"})
        QTest::newRow(start) << start + unknown << qint64(0) << int(PageText::TooDeep)
                             << QStringLiteral("теги вложены глубже 2000 уровней");
    // In HTML a title holds text alone, but the title of a drawing may hold elements. A count that
    // skipped to the end of every title would see none of these tags.
    QTest::newRow("<svg><title>") << "<svg><title>" + QByteArray("<g>").repeated(150000) << qint64(0) << int(PageText::TooDeep)
                                  << QStringLiteral("теги вложены глубже 2000 уровней");
    // One level more than allowed. Together with the row below that has exactly maxDepth levels
    // and is read, it fixes the limit from both sides.
    QTest::newRow("a level past the limit") << div.repeated(PageText::maxDepth + 1) << qint64(0) << int(PageText::TooDeep)
                                            << QStringLiteral("теги вложены глубже 2000 уровней");
    // The page bytes are empty here; the test stretches the file to this length instead of writing
    // it out.
    QTest::newRow("a byte over the size limit")
        << QByteArray() << PageText::maxBytes + 1 << int(PageText::TooLarge) << QStringLiteral("страница больше 256 МБ");
    QTest::newRow("nested to the limit: read") << div.repeated(PageText::maxDepth) + utf8(QStringLiteral("глубоко")) << qint64(0)
                                               << int(PageText::Read) << QStringLiteral("глубоко");
    // Many tags a parser closes on its own, and tags in a script, a comment
    // and a drawing, are no nesting.
    QTest::newRow("a long page nested shallowly: read")
        << QByteArray("<p>one<li>two<a name=x>three<br><img src=x.png><td>four<option>five").repeated(3000) + "<script>document.write('" +
            div.repeated(3000) + "')</script><!--" + div.repeated(3000) + "-->" + "<svg>" + QByteArray("<path d='M0 0'/>").repeated(3000) +
            "</svg>" + utf8(QStringLiteral("<p>конец"))
        << qint64(0) << int(PageText::Read) << QStringLiteral("конец");
}

void TestSearch::pageNestedTooDeepOrTooLargeIsNotParsed()
{
    QFETCH(QByteArray, html);
    QFETCH(qint64, size);
    QFETCH(int, verdict);
    QFETCH(QString, body);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("page.html")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(html), html.size());
    // resize() moves the end of the file without writing data, so the row costs hardly any time or
    // disk space where the file system keeps sparse files.
    if (size > 0)
        QVERIFY(file.resize(size));
    file.close();

    const PageText page = PageText::fromFile(file.fileName());
    QCOMPARE(int(page.verdict), verdict);
    // For a page that is read, "body" is the word at its end, which shows that the text was read
    // through to there. A failure prints only the last 80 characters, since the whole text may be
    // very long.
    if (verdict == PageText::Read) {
        QVERIFY2(page.body.endsWith(body), qPrintable(page.body.right(80)));
        return;
    }
    QVERIFY(page.body.isEmpty());
    // For the refused pages the same column holds the reason in words, the one given for the
    // verdict.
    QCOMPARE(PageText::reasonOf(page.verdict), body);
    // A nested page has to be refused from memory as well as from a file. The row with a size is
    // left out: its bytes are empty and only its file is too large.
    if (size == 0)
        QCOMPARE(int(PageText::fromBytes(html).verdict), verdict);
}

void TestSearch::findsExactlyTheVisiblePages_data()
{
    // The tables of this test and of the odd queries share these two columns, as one helper runs
    // both.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");
    const QStringList english{QStringLiteral("English notes")};
    const QStringList utf8Page{QStringLiteral("Лекция о памяти")};
    // The three pages hold the word as "Указатель", "указателя" and "указателями", one form each.
    // Whichever form is typed, all three come back, so query and pages have to be brought to a
    // common stem.
    QTest::newRow("указатель") << QStringLiteral("указатель") << pagesWithTheWord;
    QTest::newRow("указателя") << QStringLiteral("указателя") << pagesWithTheWord;
    QTest::newRow("указателями") << QStringLiteral("указателями") << pagesWithTheWord;
    QTest::newRow("capitals") << QStringLiteral("УКАЗАТЕЛЕЙ") << pagesWithTheWord;
    QTest::newRow("pointer") << QStringLiteral("pointer") << english;
    QTest::newRow("pointers") << QStringLiteral("pointers") << english;
    // The last word with no space after it also matches as a beginning; "указ" is no stem of the
    // word, so stemming alone would not find the pages.
    QTest::newRow("beginning of a word while typing") << QStringLiteral("указ") << pagesWithTheWord;
    QTest::newRow("all words must match") << QStringLiteral("указатель адрес") << utf8Page;
    // The KOI8-R page has the first two words and another entry has "English" in its title, but no
    // entry has the three, and a part of the query is not enough.
    QTest::newRow("one word missing: none") << QStringLiteral("указатель массив English") << QStringList();
    // Quotes ask for the words next to each other and in this order; the row below has the same
    // words turned round and finds nothing.
    QTest::newRow("phrase in order") << QStringLiteral("\"хранит адрес\"") << utf8Page;
    QTest::newRow("phrase out of order: none") << QStringLiteral("\"адрес хранит\"") << QStringList();
    QTest::newRow("title word") << QStringLiteral("лабораторная") << QStringList{QStringLiteral("Лабораторная о значениях")};
    QTest::newRow("page's own title") << QStringLiteral("память") << utf8Page;
    QTest::newRow("word only in a script: none") << QStringLiteral("var") << QStringList();
}

void TestSearch::findsExactlyTheVisiblePages()
{
    searchFindsTheRowsTitles();
}

void TestSearch::snippetMarksWholeWords_data()
{
    // The words are stems, as a hit carries them. The length is a limit in UTF-8 bytes, two for a
    // Cyrillic letter, while the matches are start and length in UTF-16 units of the resulting
    // passage.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("passage");
    QTest::addColumn<Matches>("matches");
    QTest::newRow("a word at the start") << u"Указатель хранит адрес"_s << QStringList{u"указател"_s} << 320 << u"Указатель хранит адрес"_s
                                         << Matches{{0, 9}};
    // "Работа с " takes 9 units, so the match starts at 9. It covers the 9 letters of "массивами",
    // the ending included, though only "массив" was searched for.
    QTest::newRow("a word at the end, another form")
        << u"Работа с массивами"_s << QStringList{u"массив"_s} << 320 << u"Работа с массивами"_s << Matches{{9, 9}};
    // Only the first word starts with the stem: "ёлочка" parts from it at the third letter, and
    // "елка" is written with е, which is not taken for ё here.
    QTest::newRow("ё, with a capital") << u"Ёлка и ёлочка, елка"_s << QStringList{u"ёлк"_s} << 320 << u"Ёлка и ёлочка, елка"_s
                                       << Matches{{0, 4}};
    // "УКАЗАТЕЛЬ" and " и " take 9 + 3 units, so "Указатели" starts at 12; 9 letters and ", "
    // later the last word starts at 23. The word in capitals gets no mark.
    QTest::newRow("Cyrillic case: the first letter either way, no capitals after it")
        << u"УКАЗАТЕЛЬ и Указатели, указатель"_s << QStringList{u"указател"_s} << 320 << u"УКАЗАТЕЛЬ и Указатели, указатель"_s
        << Matches{{12, 9}, {23, 9}};
    // The stems are given the other way round from the text, yet the matches come by position: 9
    // for "указателями", and 9 + 11 + 3 = 23 for "массивах".
    QTest::newRow("several words, in the text's order") << u"Работа с указателями в массивах."_s << QStringList{u"массив"_s, u"указател"_s}
                                                        << 320 << u"Работа с указателями в массивах."_s << Matches{{9, 11}, {23, 8}};
    QTest::newRow("a word inside another is not its start")
        << u"Переуказатель"_s << QStringList{u"указател"_s} << 320 << u"Переуказатель"_s << Matches{};
    // The offsets are those of plain text: the 8 characters before the word count one each, with
    // nothing escaped. The "&amp;" is part of the text and is not decoded a second time.
    QTest::newRow("'<' and '&' stay literal") << u"a<b && <указатель> &amp;"_s << QStringList{u"указател"_s} << 320
                                              << u"a<b && <указатель> &amp;"_s << Matches{{8, 9}};
    // 7 bytes: the fourth letter's second byte; the cut goes before it.
    QTest::newRow("a cut in the middle of a letter") << u"указатель"_s << QStringList{u"указател"_s} << 7 << u"ука…"_s << Matches{{0, 3}};
    // The leading "…" counts as one unit, so with "шесть " after it the word starts at 7. Matches
    // are positions in the passage, not in the page.
    QTest::newRow("context before the word, cut between words")
        << u"один два три четыре пять шесть указатель семь восемь"_s << QStringList{u"указател"_s} << 66
        << u"…шесть указатель семь восемь"_s << Matches{{7, 9}};
}

// Matched words are whole words that start with one searched for; the
// passage is the page's text as it is, whatever characters it has.
void TestSearch::snippetMarksWholeWords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QFETCH(int, length);
    QFETCH(QString, passage);
    QFETCH(Matches, matches);
    // snippetOf() works on UTF-8 bytes, and the limit is passed on in bytes, whereas what comes
    // back is a QString.
    const std::string bytes = text.toStdString();
    const Snippet snippet = snippetOf(bytes, words, size_t(length));
    QCOMPARE(snippet.text, passage);
    QCOMPARE(snippet.matches, matches);
}

void TestSearch::hitTellsItsEntryAndMarksTheWords()
{
    WordCourse course;
    SearchIndex index(course.course.databasePath(), course.indexFolder());
    QVERIFY(refreshed(index));

    // Only the KOI8-R page has both words, so the single hit also shows that its text was decoded
    // from that character set.
    const SearchResults koi8 = index.search(QStringLiteral("массивах указателями"));
    QCOMPARE(koi8.hits.size(), 1);
    const SearchHit &hit = koi8.hits.first();
    QCOMPARE(hit.id, course.koi8Id);
    QCOMPARE(hit.title, QStringLiteral("Разное о массивах"));
    QCOMPARE(hit.type, 3);
    QCOMPARE(hit.page, QStringLiteral("misc/koi8.html"));
    QCOMPARE(hit.snippet.text, QStringLiteral("Работа с указателями в массивах."));
    // Marks follow the passage, where "указателями" comes first, and not the query, which has the
    // words the other way round.
    QCOMPARE(matchedWords(hit.snippet), (QStringList{QStringLiteral("указателями"), QStringLiteral("массивах")}));
    // The words of a hit are stems, which is what snippet() needs to mark other forms of them.
    QVERIFY2(hit.words.contains(QStringLiteral("указател")), qPrintable(hit.words.join(u',')));

    // Another form of the word in the page is marked; the page's text stays
    // as it is.
    const SearchResults other = index.search(QStringLiteral("указателями адрес"));
    QCOMPARE(other.hits.size(), 1);
    QCOMPARE(other.hits.first().id, course.utf8Id);
    // The page has "Указатель" where the query has "указателями"; the passage keeps the page's
    // capital letter and form, and its entities are decoded.
    QCOMPARE(other.hits.first().snippet.text, QStringLiteral("Указатель хранит адрес переменной <x>."));
    QCOMPARE(matchedWords(other.hits.first().snippet), (QStringList{QStringLiteral("Указатель"), QStringLiteral("адрес")}));
}

// On a long page the passage shown is where the words are together, cut
// between words; passages left out by search() come the same from snippet().
// A screen reader reads a result as the list draws it: title and category,
// then the passage as plain text, its marks and escapes gone.
void TestSearch::resultIsReadWithCategoryAndPassage()
{
    // The model is declared before the list, so the view goes first and is not left with a model
    // already destroyed. The passage has the characters < and > in it, which shows whether it is
    // read as plain text.
    WordCourse course;
    SearchIndex index(course.course.databasePath(), course.indexFolder());
    QVERIFY(refreshed(index));
    SearchModel model;
    model.setResults(index.search(QStringLiteral("указателями адрес")));
    QCOMPARE(model.rowCount(), 1);
    SearchList list;
    list.setModel(&model);
    list.show();
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(&list);
    QVERIFY(reader && reader->tableInterface());
    // The list is reached the way a screen reader does it, through the table interface; row 0,
    // column 0 is the only result.
    QAccessibleInterface *entry = reader->tableInterface()->cellAt(0, 0);
    QVERIFY(entry);
    QCOMPARE(entry->text(QAccessible::Name), QStringLiteral("Лекция о памяти, Лекции"));
    QCOMPARE(entry->text(QAccessible::Description), QStringLiteral("Указатель хранит адрес переменной <x>."));
}

void TestSearch::snippetIsTheBestPassageOfALongPage()
{
    SmallCourse course;
    // 6 characters 3000 times are 18,000 between the places with the words. arg() replaces every
    // %1, so there is filler before, between and after them.
    const QString filler = QStringLiteral("слово ").repeated(3000);
    course.add(QStringLiteral("Длинная лекция"), 1, QStringLiteral("long.html"),
               utf8(QStringLiteral("<p>%1Массив один. %1УКАЗАТЕЛЬ, указатели &amp; массивы рядом. %1</p>").arg(filler)));
    SearchIndex index(course.course.databasePath(), course.indexFolder());
    QVERIFY(refreshed(index));

    const SearchResults eager = index.search(QStringLiteral("массивами указатель"));
    QCOMPARE(eager.hits.size(), 1);
    const Snippet snippet = eager.hits.first().snippet;
    // The passage has to begin and end inside the filler, with "…" beside a whole "слово". A cut
    // through a word, or one at the lone "Массив" some 18,000 characters earlier, fails here or on
    // the next check.
    QVERIFY2(snippet.text.startsWith(QStringLiteral("…слово ")) && snippet.text.endsWith(QStringLiteral(" слово…")),
             qPrintable(snippet.text));
    QVERIFY2(snippet.text.contains(QStringLiteral("УКАЗАТЕЛЬ, указатели & массивы рядом.")), qPrintable(snippet.text));
    // "УКАЗАТЕЛЬ" in capitals is shown but not marked, the same rule as in the table for snippets.
    QCOMPARE(matchedWords(snippet), (QStringList{QStringLiteral("указатели"), QStringLiteral("массивы")}));
    QVERIFY(snippet.text.size() < 260);

    // With 0 as the last argument the hits come back without passages. snippet() then makes one
    // from the hit alone, and it has to equal the one that search() gives, or a list that fetches
    // passages late would show other text.
    const SearchResults lazy = index.search(QStringLiteral("массивами указатель"), 50, 0);
    QVERIFY(lazy.hits.first().snippet.text.isEmpty());
    QCOMPARE(index.snippet(lazy.hits.first()), snippet);
}

void TestSearch::entriesWithoutReadablePagesAreFoundByTitle()
{
    WordCourse course;
    SearchIndex index(course.course.databasePath(), course.indexFolder());
    QVERIFY(refreshed(index));
    // The missing page and the picture. They count as unreadable but stay in the index by their
    // titles; the hidden entries are not counted.
    QCOMPARE(index.unreadablePages(), 2);
    QCOMPARE(titles(index.search(QStringLiteral("пропавшая"))), QStringList{QStringLiteral("Пропавшая страница")});
    QCOMPARE(titles(index.search(QStringLiteral("картинка"))), QStringList{QStringLiteral("Картинка")});
}

void TestSearch::titleWeighsAboveBody()
{
    SmallCourse course;
    // Both entries get the same page, so their bodies count alike and the title alone decides the
    // order.
    const QByteArray text = utf8(QStringLiteral("<p>Про память и адреса. Указатель.</p>"));
    // The entry with the word in its body alone comes first in the catalogue.
    course.add(QStringLiteral("Про память"), 1, QStringLiteral("a.html"), text);
    course.add(QStringLiteral("Указатели"), 1, QStringLiteral("b.html"), text);
    SearchIndex index(course.course.databasePath(), course.indexFolder());
    QVERIFY(refreshed(index));
    const SearchResults results = index.search(QStringLiteral("указатель"));
    QCOMPARE(results.hits.size(), 2);
    QCOMPARE(results.hits.first().title, QStringLiteral("Указатели"));
}

void TestSearch::closeSpellingIsSuggested()
{
    WordCourse course;
    SearchIndex index(course.course.databasePath(), course.indexFolder());
    QVERIFY(refreshed(index));
    // The space after the word marks it as finished, so it is not tried as the beginning of a
    // longer one. The second query, spelt right and with hits, must offer no correction.
    const SearchResults misspelt = index.search(QStringLiteral("укзатель "));
    QVERIFY(misspelt.hits.isEmpty());
    QCOMPARE(misspelt.suggestion, QStringLiteral("указатель"));
    QVERIFY(index.search(QStringLiteral("указатель ")).suggestion.isEmpty());
}

// The last word, with no space after it yet, is corrected as it is typed,
// alone or after finished words.
void TestSearch::wordBeingTypedGetsSuggestions_data()
{
    // The misspelt words drop or swap no more than one letter's place: "фунция" lacks its к,
    // "указатли" its е. In the rows with two words the suggestion is the whole query, the right
    // word kept and the wrong one replaced.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("suggestion");
    QTest::newRow("указатли") << QStringLiteral("указатли") << QStringLiteral("указатели");
    QTest::newRow("фунция") << QStringLiteral("фунция") << QStringLiteral("функция");
    QTest::newRow("компилятр") << QStringLiteral("компилятр") << QStringLiteral("компилятор");
    QTest::newRow("after a finished word") << QStringLiteral("указатели фунция") << QStringLiteral("указатели функция");
    QTest::newRow("both misspelt") << QStringLiteral("указатли фунция") << QStringLiteral("указатели функция");
}

void TestSearch::wordBeingTypedGetsSuggestions()
{
    QFETCH(QString, typed);
    QFETCH(QString, suggestion);
    SmallCourse course;
    course.add(QStringLiteral("Указатели"), 1, QStringLiteral("a.html"),
               utf8(QStringLiteral("<p>Указатели и функция, которую вызывает компилятор.</p>")));
    SearchIndex index(course.course.databasePath(), course.indexFolder());
    QVERIFY(refreshed(index));

    const SearchResults results = index.search(typed);
    // A misspelt word is not the beginning of any word in the page, so there is nothing to show
    // but the suggestion.
    QVERIFY(results.hits.isEmpty());
    QCOMPARE(results.suggestion, suggestion);
    // The suggestion finds the page.
    QCOMPARE(titles(index.search(results.suggestion)), QStringList{QStringLiteral("Указатели")});
}

namespace {

// What is done to the word course between two refreshes. The values travel through the table as
// int; a new one needs a row in the table and a case in the test's switch.
enum Change { Nothing, PageEdited, Retitled, Deleted, MadeHidden, HiddenShown, Added, MovedToAnotherPage };

} // namespace

void TestSearch::indexFollowsTheCatalogueAndThePages_data()
{
    // "gone" is a query that has to find nothing after the change, unless it is empty; "reread" is
    // how many entries the second refresh reads again. That number keeps a refresh from passing by
    // simply reading everything anew.
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QString>("gone");
    QTest::addColumn<int>("reread");
    const QStringList utf8Page{QStringLiteral("Лекция о памяти")};
    QTest::newRow("nothing") << int(Nothing) << QStringLiteral("указатель") << pagesWithTheWord << QString() << 0;
    // "хранит" stood only in the old text of this page, so finding it would mean that the old
    // words were left in the index beside the new ones.
    QTest::newRow("page edited") << int(PageEdited) << QStringLiteral("сортировка") << utf8Page << QStringLiteral("хранит") << 1;
    // A new title counts as a change of the entry, hence 1. The word "лекция" was in this title
    // alone.
    QTest::newRow("retitled") << int(Retitled) << QStringLiteral("сортировке") << QStringList{QStringLiteral("О сортировке")}
                              << QStringLiteral("лекция") << 1;
    // An entry that is deleted or hidden has only to be taken out of the index, which needs no
    // page: 0 entries are read.
    QTest::newRow("deleted") << int(Deleted) << QStringLiteral("указатель") << otherPagesWithTheWord << QStringLiteral("хранит") << 0;
    QTest::newRow("made hidden") << int(MadeHidden) << QStringLiteral("указатель") << otherPagesWithTheWord << QStringLiteral("хранит")
                                 << 0;
    QTest::newRow("hidden shown") << int(HiddenShown) << QStringLiteral("указатель")
                                  << pagesWithTheWord + QStringList{QStringLiteral("Скрытый указатель")} << QString() << 1;
    QTest::newRow("added") << int(Added) << QStringLiteral("сортировка") << QStringList{QStringLiteral("Новая лекция")} << QString() << 1;
    // The entry keeps its id and title but names the English page, so two entries share one file
    // and both have to be found by its words.
    QTest::newRow("moved to another page") << int(MovedToAnotherPage) << QStringLiteral("pointer")
                                           << QStringList{QStringLiteral("English notes"), QStringLiteral("Лекция о памяти")}
                                           << QStringLiteral("хранит") << 1;
}

void TestSearch::indexFollowsTheCatalogueAndThePages()
{
    QFETCH(int, change);
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    QFETCH(QString, gone);
    QFETCH(int, reread);
    WordCourse course;
    SearchIndex index(course.course.databasePath(), course.indexFolder());
    // The first refresh builds the index; only what the second one does is tested.
    QVERIFY(refreshed(index));

    const QVariant id = course.utf8Id;
    switch (Change(change)) {
    case Nothing:
        break;
    case PageEdited:
        course.writePage(QStringLiteral("lectures/utf8.html"), utf8(QStringLiteral("<p>Сортировка пузырьком.</p>")));
        break;
    case Retitled:
        course.course.exec(QStringLiteral("UPDATE files SET title = 'О сортировке' WHERE id = ?"), {id});
        break;
    case Deleted:
        course.course.exec(QStringLiteral("DELETE FROM files WHERE id = ?"), {id});
        break;
    case MadeHidden:
        course.course.exec(QStringLiteral("UPDATE files SET type = 0 WHERE id = ?"), {id});
        break;
    case HiddenShown:
        course.course.exec(QStringLiteral("UPDATE files SET type = 3 WHERE id = ?"), {course.hiddenId});
        break;
    case Added:
        course.add(QStringLiteral("Новая лекция"), 1, QStringLiteral("lectures/new.html"),
                   utf8(QStringLiteral("<p>Сортировка вставками.</p>")));
        break;
    case MovedToAnotherPage:
        course.course.exec(QStringLiteral("UPDATE files SET filename = 'lectures/english.html' WHERE id = ?"), {id});
        break;
    }
    int reindexed = -1;
    // "reindexed" starts at -1 and becomes -1 again if no progress is signalled, so the row with 0
    // passes only when the refresh did report that nothing was to be read.
    QVERIFY(refreshed(index, &reindexed));
    QCOMPARE(titles(index.search(query)), sorted(found));
    if (!gone.isEmpty())
        QCOMPARE(titles(index.search(gone)), QStringList());
    QCOMPARE(reindexed, reread);
}

void TestSearch::refreshAskedDuringARefreshIsNotLost()
{
    WordCourse course;
    SearchIndex index(course.course.databasePath(), course.indexFolder());
    QSignalSpy finished(&index, &SearchIndex::finished);
    index.refresh();
    // The entry is added after the first refresh was asked for, which may already have read the
    // catalogue. The second call, made before any event is handled, is the one that has to bring
    // it in.
    course.add(QStringLiteral("Новая лекция"), 1, QStringLiteral("lectures/new.html"),
               utf8(QStringLiteral("<p>Сортировка вставками.</p>")));
    index.refresh();
    do {
        // The first finished() may be that of the first refresh, so the wait goes on until none is
        // left.
        QVERIFY(finished.wait(60000));
    } while (index.isRefreshing());
    QCOMPARE(titles(index.search(QStringLiteral("сортировка"))), QStringList{QStringLiteral("Новая лекция")});
    QCOMPARE(titles(index.search(QStringLiteral("указатель"))), pagesWithTheWord);
}

void TestSearch::searchWorksWhileIndexing()
{
    SmallCourse course;
    const int pages = 300;
    for (int i = 1; i <= pages; ++i) {
        course.add(QStringLiteral("Тема %1").arg(i), 1, QStringLiteral("lectures/t%1.html").arg(i),
                   utf8(QStringLiteral("<p>Указатель номер %1.</p>").arg(i)));
    }
    SearchIndex index(course.course.databasePath(), course.indexFolder());
    QSignalSpy finished(&index, &SearchIndex::finished);
    index.refresh();
    qsizetype seen = 0;
    // No wait here: the searches run back to back on this thread while the pages are added. The
    // limit of 1000 is above the 300 pages, so a result is never cut short and the counts can be
    // compared.
    while (finished.isEmpty()) {
        const SearchResults results = index.search(QStringLiteral("указатель"), 1000);
        // What is indexed stays found as more is added.
        QVERIFY(results.hits.size() >= seen);
        QVERIFY(results.hits.size() <= pages);
        seen = results.hits.size();
        // Lets the index's signals through; the loop ends only when finished() has come.
        QCoreApplication::processEvents();
    }
    QCOMPARE(index.search(QStringLiteral("указатель"), 1000).hits.size(), pages);
}

void TestSearch::indexIsKeptInTheCacheNotInTheCourse()
{
    WordCourse course;
    // Taken before the course is opened, hidden files included, to compare with the same list
    // afterwards.
    const QStringList courseFiles = QDir(course.course.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // This is the folder the program itself would use, in the user's cache location and not in the
    // test's temporary one, which is why it is removed by hand at the end.
    const QString folder = SearchIndex::folderFor(course.course.databasePath());
    QVERIFY(folder.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/search/")));
    {
        // The course open now, as the program opens it.
        DataModule data;
        // The index made by the data module is refreshed here, not one of the test's own. The
        // inner block closes it before the folders are looked at and before a second index opens
        // the same files.
        QVERIFY(refreshed(*DMDB->search()));
        QVERIFY(DMDB->search()->notice().isEmpty());
    }
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(QDir(course.course.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), courseFiles);
    // Kept between runs: found before any refresh.
    SearchIndex again(course.course.databasePath(), folder);
    // No refresh has run on this index object, so what it finds can only come from the files kept
    // on disk.
    QCOMPARE(titles(again.search(QStringLiteral("указатель"))), pagesWithTheWord);
    QVERIFY(QDir(folder).removeRecursively());
}

void TestSearch::unwritableCacheSearchesFromMemoryWithANotice()
{
    WordCourse course;
    // A folder under a regular file cannot be made, not even by root.
    QFile file(course.cache.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The parent "file" is a regular file, so making the folders fails whoever runs the test.
    const QString folder = file.fileName() + QStringLiteral("/search/index");
    SearchIndex index(course.course.databasePath(), folder);
    QVERIFY(refreshed(index));
    // A refresh still succeeds without a folder; the notice is the only sign that the index will
    // be lost on closing.
    QCOMPARE(index.notice(), QStringLiteral("Папка для указателя поиска недоступна: поиск работает, но указатель не сохраняется"));
    QCOMPARE(titles(index.search(QStringLiteral("указателями"))), pagesWithTheWord);
    // Kept current in memory too.
    course.writePage(QStringLiteral("lectures/utf8.html"), utf8(QStringLiteral("<p>Сортировка пузырьком.</p>")));
    QVERIFY(refreshed(index));
    QCOMPARE(titles(index.search(QStringLiteral("сортировка"))), QStringList{QStringLiteral("Лекция о памяти")});
    QCOMPARE(titles(index.search(QStringLiteral("указатель"))), otherPagesWithTheWord);
}

// Searches from another thread all the while the index is taken to memory
// (another copy of the program keeps it) or deleted as damaged and built
// anew, again and again: each finds some of the pages with the word or
// none, and the program goes on.
void TestSearch::searchesGoOnWhileTheIndexMovesToMemoryOrIsRebuilt()
{
    WordCourse course;
    const std::string folder = course.indexFolder().toStdString();
    for (int round = 0; round < 40; ++round) {
        // Declared first in the round, so it is destroyed last and holds the write lock of the
        // index for as long as the SearchIndex of the round lives. On odd rounds that index
        // therefore cannot write to the folder and has to work from memory.
        std::optional<Xapian::WritableDatabase> otherCopy;
        if (round % 2 == 1) {
            otherCopy.emplace(folder, Xapian::DB_CREATE_OR_OPEN);
        } else {
            const QDir dir(course.indexFolder());
            // On even rounds the files are overwritten with garbage before the index opens them.
            // In round 0 the folder does not exist yet: the list is empty and the index is simply
            // built for the first time.
            for (const QString &name : dir.entryList(QDir::Files)) {
                QFile file(dir.filePath(name));
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(QByteArray(1000, '\x5a'));
            }
        }
        SearchIndex index(course.course.databasePath(), course.indexFolder());
        // Both are shared with the searching thread, so they are atomic: one tells it to stop, the
        // other brings back its count.
        std::atomic<bool> refreshing{true};
        std::atomic<int> wrong{0};
        std::thread searcher([&] {
            while (refreshing) {
                // Naming the member of the returned results directly in the loop keeps the whole
                // temporary alive to its end. A further call on the result would not do so before
                // C++23.
                for (const SearchHit &hit : index.search(QStringLiteral("указателями")).hits)
                    wrong += !pagesWithTheWord.contains(hit.title) || matchedWords(hit.snippet).isEmpty();
            }
        });
        const bool done = refreshed(index);
        // The searcher has to be stopped and joined before any check. A failing QVERIFY returns at
        // once, and destroying a thread that is still joinable ends the program; that is why the
        // result of the refresh is first kept in "done".
        refreshing = false;
        searcher.join();
        QVERIFY(done);
        QCOMPARE(wrong.load(), 0);
        QCOMPARE(titles(index.search(QStringLiteral("указателями"))), pagesWithTheWord);
        // A notice is due exactly in the rounds in which another copy holds the index. After
        // garbage it has to be empty: the index was built anew on disk and did not just move to
        // memory.
        QCOMPARE(index.notice().isEmpty(), !otherCopy);
    }
}

void TestSearch::damagedOrOutdatedIndexIsRebuilt_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("garbage in every file") << QStringLiteral("garbage");
    QTest::newRow("every file emptied") << QStringLiteral("empty");
    QTest::newRow("another format") << QStringLiteral("format");
    QTest::newRow("a document of another program") << QStringLiteral("foreign");
}

void TestSearch::damagedOrOutdatedIndexIsRebuilt()
{
    QFETCH(QString, damage);
    WordCourse course;
    {
        SearchIndex index(course.course.databasePath(), course.indexFolder());
        QVERIFY(refreshed(index));
    }
    const std::string folder = course.indexFolder().toStdString();
    if (damage == QLatin1String("format")) {
        Xapian::WritableDatabase db(folder);
        // The index keeps its format under this key; another value has to make it throw the
        // contents away. The database is not committed by hand: Xapian does that when it is
        // destroyed.
        db.set_metadata("textbook-format", "0");
    } else if (damage == QLatin1String("foreign")) {
        Xapian::WritableDatabase db(folder);
        Xapian::Document doc;
        // A document with one bare term, without the "Q" and id term by which the index knows its
        // entries.
        doc.add_term("указатель");
        db.add_document(doc);
    } else {
        const QDir dir(course.indexFolder());
        for (const QString &name : dir.entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            // Opening with Truncate already empties the file, which is all that the row "empty"
            // needs; the row "garbage" then fills it with 1000 equal bytes.
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (damage == QLatin1String("garbage"))
                file.write(QByteArray(1000, '\x5a'));
        }
    }
    SearchIndex index(course.course.databasePath(), course.indexFolder());
    int reread = -1;
    QVERIFY(refreshed(index, &reread));
    // Nine entries less the hidden and the service one. Fewer would mean that part of the damaged
    // index was taken over.
    QCOMPARE(reread, 7); // every visible entry
    QVERIFY(index.notice().isEmpty());
    QCOMPARE(titles(index.search(QStringLiteral("указателями"))), pagesWithTheWord);
}

void TestSearch::oddQueriesGiveResultsOrNothing_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");
    const QString word = QStringLiteral("указатель");
    QTest::newRow("only spaces") << QStringLiteral("   \t ") << QStringList();
    QTest::newRow("empty") << QString() << QStringList();
    // Quoted words match as written.
    QTest::newRow("unbalanced quote") << QStringLiteral("\"указатель") << QStringList{QStringLiteral("Лекция о памяти")};
    QTest::newRow("unbalanced parenthesis") << QStringLiteral("(указатель") << pagesWithTheWord;
    // Operators are words, which no page here has.
    QTest::newRow("operator alone") << QStringLiteral("AND") << QStringList();
    QTest::newRow("operators around the word") << QStringLiteral("OR указатель AND") << QStringList();
    // Two of the three pages are left, as only the UTF-8 page has "адрес".
    QTest::newRow("minus excludes") << QStringLiteral("указатель -адрес") << otherPagesWithTheWord;
    // Exclusion alone does not parse: the plain words are searched.
    QTest::newRow("minus alone") << QStringLiteral("-указатель") << pagesWithTheWord;
    QTest::newRow("signs") << QStringLiteral("+ - * ~ ^ : ( ) \" ' \\") << QStringList();
    // The part before the colon is taken as an ordinary word, which none of the pages has, so
    // nothing matches.
    QTest::newRow("prefix of no field") << QStringLiteral("title:указатель") << QStringList();
    QTest::newRow("control characters") << QStringLiteral("\x01\x02указатель\x7f\x1b") << pagesWithTheWord;
    QTest::newRow("a zero character") << (word + QChar(0) + QStringLiteral(" ")) << pagesWithTheWord;
    // 9 letters and a space, 1000 times. The repeats change nothing in what is found.
    QTest::newRow("10,000 characters of the word") << (word + QLatin1Char(' ')).repeated(1000) << pagesWithTheWord;
    // 20,000 bytes in UTF-8, while Xapian's terms hold only some 245, so no page can have such a
    // term; the query has to end in no hits, not in an exception.
    QTest::newRow("one word of 10,000 letters") << QStringLiteral("я").repeated(10000) << QStringList();
    QTest::newRow("emoji") << QStringLiteral("😀 указатель") << pagesWithTheWord;
}

// Both tables: the row's query on the word course finds the row's titles.
void TestSearch::searchFindsTheRowsTitles()
{
    // QFETCH reads the current row of whichever test called this, so each caller's table needs the
    // columns "query" and "found". A failed check returns only from here, not from the caller,
    // which is harmless while the call is the last thing a test does.
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    WordCourse course;
    SearchIndex index(course.course.databasePath(), course.indexFolder());
    QVERIFY(refreshed(index));
    QCOMPARE(titles(index.search(query)), sorted(found));
}

void TestSearch::oddQueriesGiveResultsOrNothing()
{
    searchFindsTheRowsTitles();
}

void TestSearch::testIsFoundByItsQuestionsNeverItsAnswers_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");
    // The words marked false stand only in the braces of the test page: answers, right or wrong,
    // and the feedback after "#".
    QTest::newRow("question text") << QStringLiteral("сколько выполнится") << true;
    QTest::newRow("word of a question and of an answer") << QStringLiteral("цикл") << true;
    QTest::newRow("[html] question, as text") << QStringLiteral("sizeof возвращает") << true;
    QTest::newRow("right answer") << QStringLiteral("break") << false;
    QTest::newRow("wrong answer") << QStringLiteral("continue") << false;
    QTest::newRow("answer of an [html] question") << QStringLiteral("байтах") << false;
    QTest::newRow("feedback") << QStringLiteral("итерации") << false;
    QTest::newRow("numerical answer's feedback") << QStringLiteral("проверяется") << false;
}

// A test (a GIFT page) is found by its questions; its answers and feedback
// find nothing and no passage shows them.
void TestSearch::testIsFoundByItsQuestionsNeverItsAnswers()
{
    QFETCH(QString, query);
    QFETCH(bool, found);
    SmallCourse course;
    course.add(QStringLiteral("Самопроверка"), 1, QStringLiteral("tests/loops.gift"), loopTest);
    SearchIndex index(course.course.databasePath(), course.indexFolder());
    QVERIFY(refreshed(index));
    // A GIFT page is read by rules of its own and does not count as unreadable, although it is no
    // HTML page.
    QCOMPARE(index.unreadablePages(), 0);
    const SearchResults results = index.search(query);
    QCOMPARE(titles(results), found ? QStringList{QStringLiteral("Самопроверка")} : QStringList());
    for (const SearchHit &hit : results.hits) {
        QVERIFY2(!hit.snippet.matches.isEmpty(), qPrintable(hit.snippet.text));
        // Signs of the markup and words from the answers. The passage may hold neither, even when
        // the hit itself is right, since the list shows it to a student before the test is taken.
        for (const QString &hidden : {QStringLiteral("{"), QStringLiteral("#"), QStringLiteral("break"), QStringLiteral("итерации"),
                                      QStringLiteral("байтах"), QStringLiteral("<p>")})
            QVERIFY2(!hit.snippet.text.contains(hidden), qPrintable(hit.snippet.text));
    }
}

// A test whose answers repeat a word does not come before the lecture that
// is about it.
void TestSearch::testsRankAsLecturesDo()
{
    SmallCourse course;
    // The question has the word "цикл" once and the answers six times more, 7 in a short text
    // against 5 in the longer lecture. If the answers counted, the test would have the better
    // claim to the first place.
    course.add(QStringLiteral("Тест 3"), 1, QStringLiteral("tests/t3.gift"),
               utf8(QStringLiteral("Какой цикл проверяет условие после тела? {=цикл do while#Да, это цикл с постусловием. "
                                   "~цикл while#Нет, это цикл с предусловием. ~цикл for#Нет, цикл for тоже.}\n")));
    course.add(QStringLiteral("Лекция 3"), 1, QStringLiteral("lectures/l3.html"),
               utf8(QStringLiteral("<p>Цикл повторяет тело, пока условие истинно. В C++ три цикла: for, while и do while. "
                                   "Цикл for удобен для перебора по счётчику, цикл while читает данные до признака конца, "
                                   "а do while проверяет условие после итерации, поэтому тело выполняется хотя бы один раз. "
                                   "Оператор break завершает цикл, а continue переходит к следующей итерации.</p>")));
    SearchIndex index(course.course.databasePath(), course.indexFolder());
    QVERIFY(refreshed(index));
    // The hits are read as they come. titles() would sort them, and "Лекция" comes before "Тест"
    // in the alphabet, so the check would pass whatever the ranking.
    QStringList ranked;
    for (const SearchHit &hit : index.search(QStringLiteral("цикл")).hits)
        ranked << hit.title;
    QCOMPARE(ranked, (QStringList{QStringLiteral("Лекция 3"), QStringLiteral("Тест 3")}));
}

void TestSearch::formulasAreFoundByTheWordsAroundThem_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");
    const QStringList formulas{u"Формулы"_s};
    QTest::newRow("words around TeX") << u"площадь радиус"_s << formulas;
    // The phrase matches although the page has a formula between the two words: the mark in its
    // place is no word and leaves no gap.
    QTest::newRow("words around MathML, next to each other") << u"\"матрица обратима\""_s << formulas;
    QTest::newRow("a question's words around TeX") << u"сумма ряда"_s << QStringList{u"Тест"_s};
    // A word typed without a space after it also matches as a beginning, so these rows ask for
    // more than the word itself: no indexed word may start with it either.
    for (const char *markup : {"frac", "mathrm", "pi", "sum", "A", "mi", "mrow"})
        QTest::newRow(markup) << QString::fromLatin1(markup) << QStringList();
    QTest::newRow("TeX in a listing is its words") << u"dfrac"_s << QStringList{u"Листинг"_s};
}

// A formula's markup is no words of the page: the words around it find the
// page, and the passage shows "…" where the formula stands.
void TestSearch::formulasAreFoundByTheWordsAroundThem()
{
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    SmallCourse course;
    course.add(u"Формулы"_s, 1, u"lectures/formulas.html"_s,
               utf8(uR"(<p>Площадь круга \(S = \pi r^2\), где \(r\) — радиус.</p><p>\[\frac{\mathrm{d}y}{\mathrm{d}x}\]</p>)"
                    uR"(<p>Матрица <math><mrow><mi>A</mi></mrow></math> обратима.</p>)"_s));
    // The text has )" in it, which would end a plain raw string early, hence the "x" in its
    // delimiters.
    course.add(u"Листинг"_s, 1, u"lectures/listing.html"_s, utf8(uR"x(<pre>print(r"\(\dfrac{1}{2}\)")</pre>)x"_s));
    // GIFT starts the answers at a plain brace, so the braces of the formula are escaped with a
    // backslash; the answers begin only at the last, unescaped one.
    course.add(u"Тест"_s, 1, u"tests/sum.gift"_s, utf8(uR"(Чему равна сумма ряда \(\sum_\{n\} 2^\{-n\}\)? {=2 ~1})"_s));
    SearchIndex index(course.course.databasePath(), course.indexFolder());
    QVERIFY(refreshed(index));
    const SearchResults results = index.search(query);
    QCOMPARE(titles(results), sorted(found));
    // Only this page has formulas among the words searched for. Which of its two parts is shown
    // depends on the query, so either passage is accepted, as long as the words of that part are
    // marked.
    if (found == QStringList{u"Формулы"_s}) {
        const Snippet snippet = results.hits.first().snippet;
        const QStringList matched = matchedWords(snippet);
        QVERIFY2((snippet.text.contains(u"… , где … — радиус"_s) && matched.contains(u"радиус"_s)) ||
                     (snippet.text.contains(u"Матрица … обратима"_s) && matched.contains(u"Матрица"_s) && matched.contains(u"обратима"_s)),
                 qPrintable(snippet.text));
        QVERIFY2(!snippet.text.contains(u'\\'), qPrintable(snippet.text));
    }
}

void TestSearch::readOnlyWalCourseIsSearched_data()
{
    QTest::addColumn<bool>("mount");
    QTest::newRow("read-only mount") << true;
    QTest::newRow("read-only folder") << false;
}

// A course kept in WAL mode on read-only media, with no -shm beside it (one
// cannot be made there), is searched as the program reads it.
void TestSearch::readOnlyWalCourseIsSearched()
{
    QFETCH(bool, mount);
    // Permissions do not stop root from writing, so without this the folder would not be read-only
    // at all.
    if (!mount && geteuid() == 0)
        QSKIP("root writes into a read-only folder: the read-only mount row stands for it");
    MountedCourse mounted;
    std::unique_ptr<CourseDir> plain;
    // The mounted course is the default; the row without a mount puts an ordinary one in its
    // place, and the rest of the test works through the pointer. If the system allows no such
    // mount, the row is skipped with the reason.
    CourseDir *course = &mounted.course();
    if (mount && !mounted.unavailable().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no read-only mount: ") + mounted.unavailable()));
    if (!mount) {
        plain = std::make_unique<CourseDir>();
        course = plain.get();
    }
    QTemporaryDir pages;
    QTemporaryDir cache;
    setHtmlFolder(pages.path() + QLatin1Char('/'));
    QFile page(pages.filePath(QStringLiteral("wal.html")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write(utf8(QStringLiteral("<p>Указатель на носителе только для чтения.</p>")));
    page.close();
    course->exec(QStringLiteral("DELETE FROM files"));
    course->exec(QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Лекция с диска', 'wal.html', 1)"));
    // The mode is written into the database file itself, so it still holds for the next program
    // that opens it. It is set while the course can still be written.
    course->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    const QString folder = course->path();
    if (mount) {
        QVERIFY(mounted.remount(QStringLiteral("ro")));
    } else {
        // Without the write right on the folder no file can be made in it; the execute right
        // stays, or the database inside could not be reached.
        QVERIFY(QFile::setPermissions(course->databasePath(), QFile::ReadOwner));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    // The database has to be alone before the index opens it, or the case would not be the one
    // meant; the same list afterwards shows that reading it left nothing behind.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("db.mdb")});
    {
        SearchIndex index(course->databasePath(), cache.filePath(QStringLiteral("index")));
        QVERIFY(refreshed(index));
        QCOMPARE(titles(index.search(QStringLiteral("указатель"))), QStringList{QStringLiteral("Лекция с диска")});
    }
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("db.mdb")});
    // The rights are given back so that the course can be removed with its temporary folder.
    if (mount)
        QVERIFY(mounted.remount(QStringLiteral("rw")));
    else
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// The index goes within 2 s however long the page being indexed takes (a
// 30 MB page takes 10 s or more); the index on disk stays sound, without it.
void TestSearch::closingLeavesASlowPageBehind()
{
    SmallCourse course;
    course.add(QStringLiteral("Малая лекция"), 1, QStringLiteral("small.html"), utf8(QStringLiteral("<p>Указатель.</p>")));
    // Only the row is added here; the page comes next, written straight to its path in the pages
    // folder.
    const int big = course.add(QStringLiteral("Большая лекция"), 1, QStringLiteral("big.html"));
    writeBigPage(course.pages.filePath(QStringLiteral("big.html")), 30);
    auto index = std::make_unique<SearchIndex>(course.course.databasePath(), course.indexFolder());
    QSignalSpy progress(index.get(), &SearchIndex::progress);
    index->refresh();
    // The small page done, the big one being read.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(0).toInt() == 1, 60000);
    // Gives the index time to get well into the big page. The check after it makes sure that a
    // refresh is really under way: with nothing to leave behind, closing would be quick in any
    // case.
    QTest::qWait(500);
    QVERIFY(index->isRefreshing());
    QElapsedTimer closing;
    closing.start();
    // Destroying the index is what is timed; the unique_ptr is there so that this can happen in
    // the middle of the test.
    index.reset();
    QVERIFY2(closing.elapsed() < 2000, qPrintable(QString::number(closing.elapsed())));

    // Opened with Xapian directly, which throws if the files are not a whole database. Up to one
    // document is accepted, as the small page may or may not have been stored before the index was
    // closed.
    Xapian::Database stored(course.indexFolder().toStdString());
    QVERIFY(stored.get_doccount() <= 1);
    // An entry is found by the term "Q" and its id, so "Q2" for id 2. A list of documents that
    // begins at its end is empty: nothing of the big page was stored.
    QVERIFY(stored.postlist_begin("Q" + std::to_string(big)) == stored.postlist_end("Q" + std::to_string(big)));
}

// A 100 MB page in the course: while the index reads it and once it has,
// typing in the search field never keeps the window from answering for
// 100 ms; the page is found by its words, its passage from the start of it.
void TestSearch::windowAnswersWhileAHugePageIsSearched()
{
    SmallCourse course;
    course.add(QStringLiteral("Малая лекция"), 1, QStringLiteral("small.html"), utf8(QStringLiteral("<p>Указатели и массивы.</p>")));
    course.add(QStringLiteral("Большая лекция"), 1, QStringLiteral("big.html"));
    writeBigPage(course.pages.filePath(QStringLiteral("big.html")), 100);
    // Made before the program's window, so it notes dialogs from the start; the last line of the
    // test expects none of them.
    DialogRecorder dialogs;
    Textbook textbook;
    SearchIndex *index = DMDB->search();
    // The test asks for no refresh itself: the program starts one on opening the course. The spy
    // is set before events are handled by the test.
    QSignalSpy finished(index, &SearchIndex::finished);
    FRMMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(FRMMain));
    auto *field = FRMMain->findChild<QLineEdit *>(QStringLiteral("SearchEdit1"));
    auto *list = FRMMain->findChild<SearchList *>(QStringLiteral("SearchList1"));
    QVERIFY(field && list);
    field->setFocus();

    {
        // While the index reads the page, the small one read before it.
        QTRY_VERIFY_WITH_TIMEOUT(!index->search(QStringLiteral("указатели")).hits.isEmpty(), 60000);
        QVERIFY(index->isRefreshing());
        // Made after the waiting, so that only the typing and the search are measured, not the
        // start of the window.
        LoopWatch watch;
        typeSlowly(field, QStringLiteral("указател"));
        QTRY_VERIFY(listedTitles(list).contains(QStringLiteral("Малая лекция")));
        QVERIFY2(watch.longestGap() < 100, qPrintable(QString::number(watch.longestGap())));
    }
    do {
        // Up to ten minutes for each signal, as a page of 100 MB takes long to index.
        QVERIFY(finished.wait(600000));
    } while (index->isRefreshing());

    // The first word is another form of one that stands all through the page; the second stands
    // only at its very end. They are the two extremes for finding a passage in so long a text.
    for (const QString &word : {QStringLiteral("массивах"), QStringLiteral("финиш")}) {
        field->clear();
        LoopWatch watch;
        typeSlowly(field, word);
        QTRY_VERIFY(listedTitles(list).contains(QStringLiteral("Большая лекция")));
        QTest::qWait(200); // the list drawn
        // Read before the passage is asked for below, so that only the window's own work is
        // measured.
        QVERIFY2(watch.longestGap() < 100, qPrintable(word + QLatin1Char(' ') + QString::number(watch.longestGap())));
        const int row = int(listedTitles(list).indexOf(QStringLiteral("Большая лекция")));
        // The role under which the model gives the passage; the title is its display role.
        const QString passage = list->model()->index(row, 0).data(Qt::UserRole + 2).toString();
        // For "финиш" as well the passage comes from the start of the page, although the word is
        // at the end: it is not looked for through 100 MB while the window waits.
        QVERIFY2(passage.startsWith(QStringLiteral("Указатели и ")), qPrintable(passage));
        QVERIFY2(passage.size() < 400, qPrintable(passage));
    }
    QCOMPARE(dialogs.texts(), QStringList());
}

// The class is declared in this source file and not in a header, so moc's output has to be
// included here, after the class.
QTEST_MAIN(TestSearch)
#include "tst_search.moc"

// The student's own store of a course: bookmarks, highlights and notes,
// pages read; what is written for reading elsewhere, carried to another
// computer, and what a bad file gets.

#include "data/errors.h"
#include "data/studentnotes.h"

#include "support/files.h"
#include "support/fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <memory>
#include <optional>

namespace {

// No test creates anything at this path. It only goes to StudentNotes and fileFor(), which use it
// to tell which notes file is meant, and its Cyrillic folders make that work with names outside
// ASCII.
const QString course = QStringLiteral("/курсы/информатика/db.mdb");

// Where the user's own data goes, for this user: his home.
void useHome(const QString &home)
{
    // Both variables have to move together. By the XDG rules a set XDG_DATA_HOME wins over HOME,
    // so a value inherited from the session would send the store outside the given home.
    // encodeName() gives the bytes the file system uses for the name.
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
}

// Makes an annotation as a page would hand it over: no id, not lost, the default colour. `start`
// is the place in the page that orders annotations of one page, so tests about order pass
// different values.
Annotation annotation(const QString &page, const QString &exact, const QString &note = {}, int start = 0)
{
    Annotation made;
    made.page = page;
    // The page's path is part of the title, so the export tests can look for a page by its
    // heading.
    made.title = QStringLiteral("Лекция о ") + page;
    made.quote.exact = exact;
    made.quote.prefix = QStringLiteral("перед ");
    made.quote.suffix = QStringLiteral(" после");
    made.quote.start = start;
    made.note = note;
    // Local time with no zone named. The exports are expected to show it as 12.12.2026 14:05 in
    // whatever zone the test runs.
    made.created = QDateTime(QDate(2026, 12, 12), QTime(14, 5));
    return made;
}

// Takes the date from the caller because bookmarks are listed newest first, and two with one date
// would leave their order open.
Bookmark bookmark(const QString &page, const QString &heading, const QDateTime &created)
{
    Bookmark made;
    made.page = page;
    made.title = QStringLiteral("Заголовок ") + page;
    made.heading = heading;
    // The half pixel is deliberate: a store that rounded the position to a whole number would fail
    // the comparison with 420.5.
    made.scroll = QPointF(0, 420.5);
    made.created = created;
    return made;
}

// Keeps the order of the list, so comparing the result checks how the store sorts as well as what
// it holds.
QStringList quotes(const QList<Annotation> &annotations)
{
    QStringList texts;
    for (const Annotation &item : annotations)
        texts << item.quote.exact;
    return texts;
}

// An annotation as text, its id left out: two stores hold the same when
// these are equal.
QString described(const Annotation &item)
{
    // Dates go through UTC, so an item read back from text with an offset equals the one made in
    // local time when both name the same moment. The milliseconds stay in, so a store that cut
    // them off would show a difference.
    return QStringList{item.page, item.title, item.quote.exact, item.quote.prefix, item.quote.suffix, QString::number(item.quote.start),
                       QString::number(item.colour), item.note, item.created.toUTC().toString(Qt::ISODateWithMs),
                       item.changed.toUTC().toString(Qt::ISODateWithMs), item.lost ? QStringLiteral("lost") : QString()}
        .join(QLatin1Char('|'));
}

QStringList described(const QList<Annotation> &annotations)
{
    QStringList all;
    for (const Annotation &item : annotations)
        all << described(item);
    return all;
}

// As for annotations, the id is left out, since another store may number the same bookmark
// differently. The scroll position stays in, to show that it travels with the export.
QStringList described(const QList<Bookmark> &bookmarks)
{
    QStringList all;
    for (const Bookmark &item : bookmarks)
        all << QStringList{item.page, item.title, item.heading, QString::number(item.scroll.x()), QString::number(item.scroll.y()),
                           item.created.toUTC().toString(Qt::ISODateWithMs)}
                   .join(QLatin1Char('|'));
    return all;
}

// The message of the Error `action` throws; empty when it throws none.
QString thrown(const std::function<void()> &action)
{
    // Only Error is caught. An exception of another type passes through and fails the test instead
    // of being taken for a proper message.
    try {
        action();
    } catch (const Error &error) {
        return error.message();
    }
    return {};
}

// A store with something of everything.
void fill(StudentNotes &notes)
{
    // Two bookmarks, two annotations and one page read: the five items importJson() later reports.
    // The annotation of l2.html goes in before that of l1.html, so an export in page order can't
    // come from the order of adding.
    notes.addBookmark(bookmark(QStringLiteral("lectures/l1.html"), QStringLiteral("Введение"), QDateTime(QDate(2026, 12, 1), QTime(9, 0))));
    notes.addBookmark(bookmark(QStringLiteral("labs/lab1.html"), QStringLiteral("Задание"), QDateTime(QDate(2026, 12, 2), QTime(9, 0))));
    Annotation lost = annotation(QStringLiteral("lectures/l2.html"), QStringLiteral("Указатель хранит адрес"), QStringLiteral("Важно!"), 40);
    // Sets the fields annotation() leaves at their defaults, so a copy that dropped the colour or
    // the lost flag would not compare equal.
    lost.colour = 2;
    lost.lost = true;
    notes.addAnnotation(lost);
    // The quote has a line break and the note has tags, an ampersand and quotation marks: what
    // Markdown must keep as typed and HTML must escape.
    notes.addAnnotation(annotation(QStringLiteral("lectures/l1.html"), QStringLiteral("Первая строка\nвторая строка"),
                                   QStringLiteral("Моя <b>заметка</b> & «кавычки»"), 10));
    notes.markRead(QStringLiteral("lectures/l1.html"), QDateTime(QDate(2026, 12, 3), QTime(10, 30)));
}

} // namespace

// Qt Test runs each private slot as a test, and the slots ending in _data give the rows for the
// slot of the same name. init() and cleanup() run around every test and every row, so no store is
// carried over from one to the next.
class TestStudentNotes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readingWithoutAFileMakesNothing();
    void keptAcrossObjectsAddedRenamedRemoved();
    void lostFlagsFollowThePageDrawn();
    void search_data();
    void search();
    void longNoteKeptWhole();
    void pagesReadUntilANewTerm();
    void markdownReadsBack();
    void htmlReadsBackEscaped();
    void jsonCarriesEverythingToAnotherUser();
    void badJsonChangesNothing_data();
    void badJsonChangesNothing();
    void badFileLeftUntouched_data();
    void badFileLeftUntouched();
    void fullDiskStoresNothingOfAWrite();

private:
    // The home of the test now running; dropping the pointer deletes the folder and the store in
    // it. A test may call useHome() with another folder of its own, as the next init() sets the
    // variables again.
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestStudentNotes::init()
{
    // The folder has to be there before the variables name it, and both before a test asks for the
    // path of a store.
    m_home = std::make_unique<QTemporaryDir>();
    useHome(m_home->path());
}

void TestStudentNotes::cleanup()
{
    // The variables still name the deleted folder after this, until the next init() sets them.
    m_home.reset();
}

void TestStudentNotes::readingWithoutAFileMakesNothing()
{
    StudentNotes notes(course);
    // Checked before anything else: the store has to be under the temporary home, or the tests
    // would work on the real notes of the user who runs them.
    QVERIFY(notes.file().startsWith(m_home->path()));
    QVERIFY(notes.bookmarks().isEmpty());
    QVERIFY(notes.annotations().isEmpty());
    QVERIFY(notes.annotations(QStringLiteral("lectures/l1.html")).isEmpty());
    QVERIFY(notes.search(QStringLiteral("слово")).isEmpty());
    QVERIFY(notes.readPages().isEmpty());
    QVERIFY(!notes.termStart().isValid());
    // An empty store still exports its heading rather than an empty text.
    QVERIFY(notes.markdown().contains(QStringLiteral("Мои заметки")));
    // Looks for the folder, not just the file: constructing the object and reading through it must
    // leave no trace on disk at all.
    QVERIFY(!QFileInfo::exists(QFileInfo(notes.file()).path()));
}

void TestStudentNotes::keptAcrossObjectsAddedRenamedRemoved()
{
    // The ids are declared outside the block, as the bookmark's id is compared after the first
    // object is gone.
    qint64 renamed = 0;
    qint64 removedBookmark = 0;
    qint64 removedNote = 0;
    {
        // The block ends the first object's life before the second is made, so what the second
        // returns can only come from the file.
        StudentNotes notes(course);
        renamed = notes.addBookmark(bookmark(QStringLiteral("lectures/l1.html"), QStringLiteral("Введение"), QDateTime(QDate(2026, 12, 1), QTime(9, 0))));
        removedBookmark = notes.addBookmark(bookmark(QStringLiteral("lectures/l2.html"), QStringLiteral("Итоги"), QDateTime(QDate(2026, 12, 2), QTime(9, 0))));
        notes.addBookmark(bookmark(QStringLiteral("labs/lab1.html"), QStringLiteral("Задание"), QDateTime(QDate(2026, 12, 3), QTime(9, 0))));
        notes.renameBookmark(renamed, QStringLiteral("Начало курса"));
        notes.removeBookmark(removedBookmark);

        // Added out of order on purpose: l2.html at 5, then l1.html at 300, 100 and 20. Sorted by
        // place alone, the one at 5 would come first.
        notes.addAnnotation(annotation(QStringLiteral("lectures/l2.html"), QStringLiteral("вторая страница"), {}, 5));
        notes.addAnnotation(annotation(QStringLiteral("lectures/l1.html"), QStringLiteral("ниже"), {}, 300));
        removedNote = notes.addAnnotation(annotation(QStringLiteral("lectures/l1.html"), QStringLiteral("удалённая"), {}, 100));
        Annotation changed = annotation(QStringLiteral("lectures/l1.html"), QStringLiteral("выше"), QStringLiteral("сначала"), 20);
        // addAnnotation() returns the id and leaves the caller's copy as it was. The id has to be
        // put into the copy, as updateAnnotation() gets nothing else that tells which stored item
        // to change.
        changed.id = notes.addAnnotation(changed);
        changed.note = QStringLiteral("потом");
        changed.colour = 1;
        notes.updateAnnotation(changed);
        notes.removeAnnotation(removedNote);
    }
    StudentNotes again(course);
    // Bookmarks newest first; annotations by page, then by place.
    const QList<Bookmark> bookmarks = again.bookmarks();
    // Three were added and one removed. The renamed one is the older of the two left, so it comes
    // second.
    QCOMPARE(bookmarks.size(), 2);
    QCOMPARE(bookmarks.at(0).heading, QStringLiteral("Задание"));
    QCOMPARE(bookmarks.at(1).heading, QStringLiteral("Начало курса"));
    QCOMPARE(bookmarks.at(1).id, renamed);
    QCOMPARE(bookmarks.at(1).scroll, QPointF(0, 420.5));
    QCOMPARE(bookmarks.at(1).created, QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
    // The quote at 100 was removed, which leaves 20 and 300 on l1.html, then 5 on l2.html: page
    // first, place second.
    QCOMPARE(quotes(again.annotations()), (QStringList{QStringLiteral("выше"), QStringLiteral("ниже"), QStringLiteral("вторая страница")}));
    const QList<Annotation> first = again.annotations(QStringLiteral("lectures/l1.html"));
    QCOMPARE(quotes(first), (QStringList{QStringLiteral("выше"), QStringLiteral("ниже")}));
    QCOMPARE(first.at(0).note, QStringLiteral("потом"));
    QCOMPARE(first.at(0).colour, 1);
    QCOMPARE(first.at(0).quote.prefix, QStringLiteral("перед "));
    QCOMPARE(first.at(0).quote.suffix, QStringLiteral(" после"));
    QCOMPARE(first.at(0).created, QDateTime(QDate(2026, 12, 12), QTime(14, 5)));
    QVERIFY(first.at(0).changed > first.at(0).created);
    QVERIFY(qAbs(first.at(0).changed.secsTo(QDateTime::currentDateTime())) < 60);
}

void TestStudentNotes::lostFlagsFollowThePageDrawn()
{
    StudentNotes notes(course);
    const qint64 found = notes.addAnnotation(annotation(QStringLiteral("p.html"), QStringLiteral("есть")));
    const qint64 gone = notes.addAnnotation(annotation(QStringLiteral("p.html"), QStringLiteral("нет")));
    // Lost from the start and on another page, so it shows whether a call for p.html reaches
    // beyond its own page.
    Annotation elsewhere = annotation(QStringLiteral("q.html"), QStringLiteral("другая"));
    elsewhere.lost = true;
    const qint64 other = notes.addAnnotation(elsewhere);
    // Reads the store anew at each call and returns the ids in the order of annotations(), so
    // those of p.html come before the one of q.html.
    const auto lostOnes = [&notes] {
        QList<qint64> ids;
        for (const Annotation &item : notes.annotations())
            if (item.lost)
                ids << item.id;
        return ids;
    };
    // Another page's id among the lost changes nothing there.
    notes.setLost(QStringLiteral("p.html"), {gone, other});
    QCOMPARE(lostOnes(), (QList<qint64>{gone, other}));
    // The list replaces the page's flags instead of adding to them: `found` becomes lost and
    // `gone`, no longer named, is cleared.
    notes.setLost(QStringLiteral("p.html"), {found});
    QCOMPARE(lostOnes(), (QList<qint64>{found, other}));
    // An empty list means everything on the page was found. It clears p.html, while the flag on
    // q.html stays.
    notes.setLost(QStringLiteral("p.html"), {});
    QCOMPARE(lostOnes(), (QList<qint64>{other}));
}

// The expected quotes stand in page order: a.html has the tree, b.html the pointer and c.html the
// loop. The order of the words in a query, or of adding, has no part in it.
void TestStudentNotes::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");
    const QString pointer = QStringLiteral("Указатель хранит адрес");
    const QString tree = QStringLiteral("Ёлка растёт в лесу");
    const QString noted = QStringLiteral("Цикл for");
    QTest::newRow("one word") << QStringLiteral("адрес") << QStringList{pointer};
    QTest::newRow("words in any order") << QStringLiteral("адрес указатель") << QStringList{pointer};
    QTest::newRow("capitals") << QStringLiteral("УКАЗАТЕЛЬ") << QStringList{pointer};
    // The letters е and ё count as one, whichever of them the query or the stored text uses. This
    // row and the next check both directions.
    QTest::newRow("е finds ё") << QStringLiteral("елка растет") << QStringList{tree};
    QTest::newRow("ё finds е") << QStringLiteral("адрёс") << QStringList{pointer};
    QTest::newRow("a word of the note") << QStringLiteral("повторить") << QStringList{noted};
    QTest::newRow("quote and note together") << QStringLiteral("цикл повторить") << QStringList{noted};
    QTest::newRow("punctuation between words") << QStringLiteral("«хранит», адрес!") << QStringList{pointer};
    // A query word matches from the beginning of a stored word, so "указат" finds "Указатель".
    QTest::newRow("beginning of a word") << QStringLiteral("указат") << QStringList{pointer};
    // All words must be in the same annotation. "лес" begins a word of the tree's quote and
    // "указатель" is in the pointer's, but neither has both, so nothing is found.
    QTest::newRow("one word missing") << QStringLiteral("указатель лес") << QStringList{};
    // Punctuation alone leaves no word to look for, and the search then returns all annotations
    // rather than none.
    QTest::newRow("no word at all") << QStringLiteral(" , ") << QStringList{tree, pointer, noted};
}

void TestStudentNotes::search()
{
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    StudentNotes notes(course);
    // Added as b, a, c, so results in page order show that search() sorts them.
    notes.addAnnotation(annotation(QStringLiteral("b.html"), QStringLiteral("Указатель хранит адрес"), QStringLiteral("в памяти")));
    notes.addAnnotation(annotation(QStringLiteral("a.html"), QStringLiteral("Ёлка растёт в лесу")));
    notes.addAnnotation(annotation(QStringLiteral("c.html"), QStringLiteral("Цикл for"), QStringLiteral("Повторить к зачёту")));
    QCOMPARE(quotes(notes.search(query)), found);
    // What another object, or program, stores meanwhile is found too.
    StudentNotes other(course);
    // (It holds every word asked for but "лес".)
    other.addAnnotation(annotation(QStringLiteral("d.html"), QStringLiteral("Ёлка растёт; указатель хранит адрес; цикл: повторить")));
    // The annotation just added matches each query but the one with "лес". So "адрес" goes from 1
    // result to 2 and the query without words from 3 to 4, while "указатель лес" stays at 0. The
    // first object must see this without being made again.
    QCOMPARE(quotes(notes.search(query)).size(), found.size() + (query.contains(QStringLiteral("лес")) ? 0 : 1));
}

void TestStudentNotes::longNoteKeptWhole()
{
    QString note;
    for (int i = 0; note.size() < 100000; ++i)
        note += QStringLiteral("Строка %1 заметки 😀\n").arg(i);
    note.truncate(100000);
    {
        StudentNotes notes(course);
        notes.addAnnotation(annotation(QStringLiteral("p.html"), QStringLiteral("цитата"), note));
    }
    StudentNotes again(course);
    // value(0) gives an empty annotation if the store has none, so the test fails instead of
    // crashing. The sizes are compared first because two numbers tell more than two long texts.
    QCOMPARE(again.annotations().value(0).note.size(), note.size());
    QCOMPARE(again.annotations().value(0).note, note);
    QCOMPARE(again.search(QStringLiteral("строка 3210 заметки")).size(), 1);
}

void TestStudentNotes::pagesReadUntilANewTerm()
{
    StudentNotes notes(course);
    const QDateTime earlier(QDate(2026, 12, 1), QTime(8, 0));
    const QDateTime later(QDate(2026, 12, 5), QTime(8, 0));
    // The later date goes in first, so a store that simply kept the last call would end with the
    // earlier one and fail.
    notes.markRead(QStringLiteral("a.html"), later);
    notes.markRead(QStringLiteral("a.html"), earlier); // read again, kept at its last reading
    notes.markRead(QStringLiteral("b.html"), earlier);
    QCOMPARE(notes.readPages().value(QStringLiteral("a.html")), later);
    // Three calls but two pages: reading a page again changes its entry and adds none.
    QCOMPARE(notes.readPages().size(), 2);

    notes.startTerm();
    QVERIFY(notes.readPages().isEmpty());
    // A minute is the slack for a slow machine between startTerm() and this check.
    QVERIFY(qAbs(notes.termStart().secsTo(QDateTime::currentDateTime())) < 60);
    // Both the start of the term and the emptied list of pages have to come from the file, not
    // from the memory of the object that started the term.
    StudentNotes again(course);
    QVERIFY(again.termStart().isValid());
    QVERIFY(again.readPages().isEmpty());
}

void TestStudentNotes::markdownReadsBack()
{
    StudentNotes notes(course);
    fill(notes);
    const QString text = notes.markdown();
    // The page's title heads its notes; the quote's lines stay in the block.
    QVERIFY2(text.contains(QStringLiteral("## Лекция о lectures/l1.html\n")), qPrintable(text));
    // Every line of the quote needs its own mark, or the second would rely on the reader's
    // handling of unmarked lines.
    QVERIFY2(text.contains(QStringLiteral("> Первая строка\n> вторая строка\n")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("\nМоя <b>заметка</b> & «кавычки»\n")));
    // Shows the whole layout of an item: quote, empty line, note, empty line, then the date with
    // the remark that the quote is lost.
    QVERIFY(text.contains(QStringLiteral("> Указатель хранит адрес\n\nВажно!\n\n12.12.2026 14:05 (не найдено на странице)\n")));
    // Only one of the two annotations is lost, so the remark must not appear at the other.
    QCOMPARE(text.count(QStringLiteral("(не найдено на странице)")), 1);
    QVERIFY(text.indexOf(QStringLiteral("l1.html")) < text.indexOf(QStringLiteral("l2.html")));
}

void TestStudentNotes::htmlReadsBackEscaped()
{
    StudentNotes notes(course);
    fill(notes);
    const QString html = notes.html();
    QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
    // A file opened from disk comes with no header to name its encoding, so the page has to state
    // it itself or the Cyrillic text may be misread.
    QVERIFY(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    QVERIFY(html.contains(QStringLiteral("<title>Мои заметки</title>")));
    // The note's tag has to be escaped. Left as it is, it would turn the word bold and vanish from
    // the text.
    QVERIFY(!html.contains(QStringLiteral("<b>заметка")));
    QVERIFY(html.contains(QStringLiteral("<blockquote>")));
    // What a browser shows: the texts as they were written.
    QTextDocument shown;
    // QTextDocument stands in for a browser: it undoes the escaping and turns line breaks into
    // newlines, so its plain text can be compared with what was typed.
    shown.setHtml(html);
    const QString text = shown.toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Лекция о lectures/l1.html")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Первая строка\nвторая строка")));
    QVERIFY(text.contains(QStringLiteral("Моя <b>заметка</b> & «кавычки»")));
    QVERIFY(text.contains(QStringLiteral("12.12.2026 14:05 (не найдено на странице)")));
}

void TestStudentNotes::jsonCarriesEverythingToAnotherUser()
{
    // Text and dates are copied out of the first store, as the object is gone and the home changed
    // by the time they are compared.
    QByteArray exported;
    QStringList annotations;
    QStringList bookmarks;
    QHash<QString, QDateTime> read;
    {
        StudentNotes notes(course);
        fill(notes);
        exported = notes.exportJson();
        annotations = described(notes.annotations());
        bookmarks = described(notes.bookmarks());
        read = notes.readPages();
    }
    // The format's fields, its dates in ISO 8601 with their offset.
    const QJsonObject root = QJsonDocument::fromJson(exported).object();
    QCOMPARE(root.value(QStringLiteral("format")).toString(), QStringLiteral("textbook-notes"));
    QCOMPARE(root.value(QStringLiteral("version")).toInt(), 1);
    // Wants a numeric offset: 2026-12-12T14:05:00+03:00 matches, while the same with a final Z or
    // with no zone does not.
    const QRegularExpression withOffset(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?[+-]\\d\\d:\\d\\d$"));
    // A missing list or field gives an empty string here, which the pattern then refuses, so no
    // step needs a check of its own.
    const QString created = root.value(QStringLiteral("annotations")).toArray().at(0).toObject().value(QStringLiteral("created")).toString();
    QVERIFY2(withOffset.match(created).hasMatch(), qPrintable(created));
    QVERIFY(withOffset.match(root.value(QStringLiteral("read")).toArray().at(0).toObject().value(QStringLiteral("when")).toString()).hasMatch());
    QCOMPARE(root.value(QStringLiteral("bookmarks")).toArray().size(), 2);

    // Declared before the second store, so it is destroyed after it and the folder outlives the
    // object that uses it.
    QTemporaryDir otherHome;
    useHome(otherHome.path());
    StudentNotes other(course);
    // Empty under the same course path: the store follows the home, and what is found below can
    // only come from the import.
    QVERIFY(other.annotations().isEmpty());
    // The result counts what was added: 2 bookmarks, 2 annotations and 1 page read.
    QCOMPARE(other.importJson(exported), 5);
    QCOMPARE(described(other.annotations()), annotations);
    QCOMPARE(described(other.bookmarks()), bookmarks);
    QCOMPARE(other.readPages(), read);
    // Again: all of it is there already.
    QCOMPARE(other.importJson(exported), 0);
    QCOMPARE(described(other.annotations()), annotations);
    QCOMPARE(described(other.bookmarks()), bookmarks);

    // A page read later here keeps its later date.
    const QDateTime later = read.value(QStringLiteral("lectures/l1.html")).addDays(3);
    // The export says 3 December and this says 6 December. The import keeps the later date and
    // does not count the page as added.
    other.markRead(QStringLiteral("lectures/l1.html"), later);
    QCOMPARE(other.importJson(exported), 0);
    QCOMPARE(other.readPages().value(QStringLiteral("lectures/l1.html")), later);
}

void TestStudentNotes::badJsonChangesNothing_data()
{
    QTest::addColumn<QByteArray>("json");
    // A complete and valid item, so a row that uses it fails for the reason in its name and not
    // because of the item.
    const QByteArray note = R"({"page":"p.html","exact":"цитата","created":"2026-12-12T14:05:00+03:00"})";
    QTest::newRow("not JSON") << QByteArray("это не JSON");
    // The closing brackets are missing. What was read up to there is valid, yet none of it may be
    // stored.
    QTest::newRow("cut short") << QByteArray(R"({"format":"textbook-notes","version":1,"annotations":[)") + note;
    QTest::newRow("an array") << QByteArray("[") + note + "]";
    QTest::newRow("another format") << QByteArray(R"({"format":"other","version":1,"annotations":[)") + note + "]}";
    QTest::newRow("no format") << QByteArray(R"({"version":1,"annotations":[)") + note + "]}";
    // Everything else in this row is valid for version 1. A later version is refused whole rather
    // than read as far as it is understood.
    QTest::newRow("a later version") << QByteArray(R"({"format":"textbook-notes","version":2,"annotations":[)") + note + "]}";
    QTest::newRow("annotations not a list") << QByteArray(R"({"format":"textbook-notes","version":1,"annotations":{}})");
    QTest::newRow("page a number")
        << QByteArray(R"({"format":"textbook-notes","version":1,"annotations":[{"page":5,"exact":"x","created":"2026-12-12T14:05:00Z"}]})");
    QTest::newRow("no date")
        << QByteArray(R"({"format":"textbook-notes","version":1,"annotations":[{"page":"p.html","exact":"x"}]})");
    QTest::newRow("a date that is none")
        << QByteArray(R"({"format":"textbook-notes","version":1,"read":[{"page":"p.html","when":"вчера"}]})");
    // The first item good, the second bad: not even the first goes in.
    QTest::newRow("bad after good") << QByteArray(R"({"format":"textbook-notes","version":1,"annotations":[)") + note +
            R"(,{"page":"p.html","exact":"x","created":"2026-12-12T14:05:00Z","colour":"красный"}]})";
}

void TestStudentNotes::badJsonChangesNothing()
{
    QFETCH(QByteArray, json);
    StudentNotes notes(course);
    fill(notes);
    // Bytes are compared, not just items, so a change that the lists would not show is noticed
    // too.
    const QByteArray before = contentsOf(notes.file());
    // All rows expect the same message, whether the text is no JSON at all or has one wrong field.
    QCOMPARE(thrown([&] { notes.importJson(json); }), QStringLiteral("Файл не является экспортом заметок"));
    QCOMPARE(contentsOf(notes.file()), before);
    QCOMPARE(notes.annotations().size(), 2);
}

void TestStudentNotes::badFileLeftUntouched_data()
{
    // `error` is the beginning of the message where the file can't be read at all. For the
    // read-only row it is a part of the message, and only writing fails.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("not SQLite") << QStringLiteral("text") << QStringLiteral("Заметки не прочитаны: ");
    QTest::newRow("damaged SQLite") << QStringLiteral("damaged") << QStringLiteral("Заметки не прочитаны: ");
    QTest::newRow("symbolic link") << QStringLiteral("link") << QStringLiteral("Заметки не прочитаны: ");
    QTest::newRow("read-only") << QStringLiteral("read-only") << QStringLiteral("только для чтения");
}

void TestStudentNotes::badFileLeftUntouched()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    // Has a value only in the read-only row, and there only if a file system could be mounted. The
    // code below tests it to choose between remounting and changing permissions.
    std::optional<MountedCourse> mounted;
    if (kind == QLatin1String("read-only")) {
        // Root writes whatever the file's mode says: a read-only filesystem
        // then, where one can be mounted.
        mounted.emplace(QStringLiteral("8m"));
        if (mounted->unavailable().isEmpty())
            useHome(mounted->course().path());
        else
            mounted.reset();
    }
    // Has to come after useHome() above, since the path depends on the home set at the time of the
    // call.
    const QString path = StudentNotes::fileFor(course);
    QString checked = path; // the file whose bytes must stay
    {
        // The block ends this object before the file is spoiled, so the one under test has to open
        // the file as it then is.
        StudentNotes notes(course);
        fill(notes);
        // Each note is 4000 bytes in UTF-8, so 200 of them come to about 800000 bytes. The damage
        // below needs a file of more than 163840.
        for (int i = 0; i < 200; ++i)
            notes.addAnnotation(annotation(QStringLiteral("many.html"), QStringLiteral("цитата %1").arg(i), QString(2000, QChar(u'я'))));
    }
    if (kind == QLatin1String("text")) {
        writeFile(path, "Это не база данных, а письмо.\n");
    } else if (kind == QLatin1String("damaged")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 40 * 4096);
        // The first 4096 bytes stay, and with them SQLite's header. The file still passes for a
        // database, and the damage shows only when its contents are read.
        file.seek(4096);
        file.write(QByteArray(20 * 4096, '\x55'));
    } else if (kind == QLatin1String("link")) {
        // The real file moves aside and a link takes its place. The bytes to watch are now in the
        // file the link points to.
        checked = path + QStringLiteral(".real");
        QVERIFY(QFile::rename(path, checked));
        QVERIFY(QFile::link(checked, path));
    } else if (mounted) {
        QVERIFY(mounted->remount(QStringLiteral("ro")));
    } else {
        // Both the file and its folder lose their write permission, because SQLite makes its
        // journal beside the database. The folder keeps the right to enter it, without which the
        // file could not even be read.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        QVERIFY(QFile::setPermissions(QFileInfo(path).path(), QFile::ReadOwner | QFile::ExeOwner));
    }
    const QByteArray before = contentsOf(checked);
    // The names in the folder are kept as well, so a journal or copy left behind by a failed call
    // is noticed.
    const QStringList folder = QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::System);

    StudentNotes notes(course);
    QStringList errors;
    // Adds one message for each call. A call that does not throw adds an empty one, which fails
    // the check for the expected text.
    const auto write = [&](const std::function<void()> &action) { errors << thrown(action); };
    write([&] { notes.addBookmark(bookmark(QStringLiteral("x.html"), QStringLiteral("x"), QDateTime::currentDateTime())); });
    write([&] { notes.addAnnotation(annotation(QStringLiteral("x.html"), QStringLiteral("x"))); });
    write([&] { notes.markRead(QStringLiteral("x.html")); });
    write([&] { notes.startTerm(); });
    // A valid export with nothing in it: the error must come from the state of the file, not from
    // the JSON or from an item.
    write([&] { notes.importJson(R"({"format":"textbook-notes","version":1})"); });
    for (const QString &message : std::as_const(errors)) {
        QVERIFY2(message.contains(error), qPrintable(message));
        // The message also has to name the file, so the student knows which one is meant.
        QVERIFY2(message.contains(QFileInfo(path).fileName()), qPrintable(message));
    }
    if (kind == QLatin1String("read-only")) {
        // What is there is read as usual.
        QCOMPARE(notes.annotations().size(), 202);
        QCOMPARE(notes.bookmarks().size(), 2);
        QCOMPARE(notes.readPages().size(), 1);
        QCOMPARE(notes.search(QStringLiteral("указатель")).size(), 1);
    } else {
        // Every call says so, reading too.
        for (const QString &message : {thrown([&] { notes.annotations(); }), thrown([&] { notes.bookmarks(); }),
                                       thrown([&] { notes.readPages(); }), thrown([&] { notes.search(QStringLiteral("x")); }),
                                       thrown([&] { notes.exportJson(); })})
            QVERIFY2(message.startsWith(error), qPrintable(message));
    }
    QCOMPARE(contentsOf(checked), before);
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::System), folder);
    // The folder has to be writable again before cleanup() can delete what is in it.
    if (mounted)
        mounted->remount(QStringLiteral("rw"));
    else if (kind == QLatin1String("read-only"))
        QFile::setPermissions(QFileInfo(path).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestStudentNotes::fullDiskStoresNothingOfAWrite()
{
    // A small file system of its own can be filled without harm to the rest of the machine. Where
    // none can be mounted the test is skipped, with the reason given.
    MountedCourse mounted(QStringLiteral("4m"));
    if (!mounted.unavailable().isEmpty())
        QSKIP(qPrintable(mounted.unavailable()));
    useHome(mounted.course().path());
    StudentNotes notes(course);
    fill(notes);
    const QStringList before = described(notes.annotations());
    mounted.fill();
    QString note;
    // Over three million characters, about 3 MB, far more than could fit into space the store's
    // file already has.
    for (int i = 0; note.size() < 3000000; ++i)
        note += QString::number(i) + QLatin1Char(' ');
    const QString error = thrown([&] { notes.addAnnotation(annotation(QStringLiteral("big.html"), QStringLiteral("большая"), note)); });
    // Room is made before the checks, so reading the store again can't fail for want of space.
    mounted.free();
    QVERIFY2(error.startsWith(QStringLiteral("Заметки не сохранены в файле ") + notes.file()), qPrintable(error));
    // The failed write must leave nothing behind, neither the annotation without its note nor a
    // change to the two older ones.
    QCOMPARE(described(notes.annotations()), before);
    // Written on once there is room, the store whole.
    notes.addAnnotation(annotation(QStringLiteral("small.html"), QStringLiteral("маленькая")));
    StudentNotes again(course);
    // Two from fill() and the small one: the failed write neither counts nor stops the same object
    // from writing later.
    QCOMPARE(again.annotations().size(), before.size() + 1);
}

QTEST_MAIN(TestStudentNotes)
#include "tst_studentnotes.moc"

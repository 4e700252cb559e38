#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <memory>

// Where a highlight or a note stands in a page: the quoted text with some
// text before and after it, and where it started in the page's text, as
// the W3C Web Annotation model's TextQuoteSelector and TextPositionSelector
// say. The quote finds it again after the page is edited around it; the
// position chooses between equal quotes.
struct TextQuote
{
    QString exact;
    QString prefix; // up to 32 characters before it
    QString suffix; // up to 32 characters after it
    int start = -1; // the offset of `exact` in the page's text, a hint
};

// A place the student marked: a page, where it was scrolled to and the
// heading nearest above that place.
struct Bookmark
{
    qint64 id = 0;
    QString page;  // the page's name inside the html folder
    QString title; // the entry's title when it was made
    QString heading;
    QPointF scroll;
    QDateTime created;
};

// A highlight, with a note or without one, or a note on a quote.
struct Annotation
{
    qint64 id = 0;
    QString page;
    QString title;   // the entry's title when it was made
    TextQuote quote;
    int colour = 0;  // 0 yellow, 1 green, 2 pink
    QString note;    // plain text, any length; empty for a bare highlight
    QDateTime created;
    QDateTime changed;
    // The quote was not found the last time its page was drawn.
    bool lost = false;
};

// What the student keeps of a course for himself: bookmarks, highlights
// and notes, the entries read and when the term started. Kept per system
// user and course in the user's own data folder
// (~/.local/share/textbook/notes/<course key>.sqlite), never in the course,
// which may be read-only or on a server. The file is SQLite, each change
// one transaction, so a change is stored whole or not at all. A file that is
// not SQLite or is damaged is left as it is, and every call then throws an
// Error saying so; a file that is a symbolic link is never opened.
//
// The file is opened on the first call, never before: a course starts
// without reading it.
class StudentNotes
{
public:
    // `course`: the course's name, TDMDB::course().
    explicit StudentNotes(const QString &course);
    ~StudentNotes();
    StudentNotes(const StudentNotes &) = delete;
    StudentNotes &operator=(const StudentNotes &) = delete;

    static QString fileFor(const QString &course);
    QString file() const;

    // Newest first.
    QList<Bookmark> bookmarks();
    qint64 addBookmark(const Bookmark &bookmark);
    // A bookmark's name is its heading; renaming changes it.
    void renameBookmark(qint64 id, const QString &heading);
    void removeBookmark(qint64 id);

    // Every highlight and note, by page then by place in it; or those of one
    // page.
    QList<Annotation> annotations();
    QList<Annotation> annotations(const QString &page);
    qint64 addAnnotation(const Annotation &annotation);
    // Keeps the note and colour given; `changed` is set to now.
    void updateAnnotation(const Annotation &annotation);
    void removeAnnotation(qint64 id);
    // After a page was drawn: which of its annotations were not found.
    void setLost(const QString &page, const QList<qint64> &lost);
    // The annotations whose quote or note holds every word of `query`
    // (case and ё/е alike), by page.
    QList<Annotation> search(const QString &query);

    // Pages read, and when, since the term started.
    QHash<QString, QDateTime> readPages();
    void markRead(const QString &page, const QDateTime &when = QDateTime::currentDateTime());
    // "Сбросить": no page is read any more, and test results before now no
    // longer count (they stay in the results file).
    void startTerm();
    // When the term started; invalid when never.
    QDateTime termStart();

    // Written for reading without the program: the notes by page with the
    // page's title, the quote, the note and the date.
    QString markdown();
    QString html();
    // Everything kept (bookmarks, annotations, pages read), to carry to
    // another computer, and back: read merges, an item already there (same
    // page, quote and date) is not added twice. Returns how many were
    // added; throws an Error for a file that is not such an export.
    QByteArray exportJson();
    int importJson(const QByteArray &json);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

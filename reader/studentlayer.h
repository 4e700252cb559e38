#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class BrowserPane;
class StudentNotes;
struct Annotation;
struct TextQuote;
struct Bookmark;
struct SearchHit;
class QWidget;

// The student's own marks on the pages a window's pane shows: bookmarks,
// highlights and notes, drawn in each page as it opens, and the pages he
// has read. What is marked is kept by StudentNotes (TDMDB::notes()).
class StudentLayer : public QObject
{
    Q_OBJECT

public:
    // `window` owns the boxes this asks in.
    StudentLayer(BrowserPane *pane, QWidget *window);

    // Ctrl+D: the page shown, at the place read.
    void addBookmark();
    // The selection highlighted in `colour`, or given a note.
    void highlight(int colour);
    void writeNote();
    void showBookmarks();
    void showNotes();
    void openBookmark(const Bookmark &bookmark);
    void openAnnotation(const Annotation &annotation);
    // A note found by the course search: opened at its place.
    void openAnnotation(qint64 id);

    // The highlights and notes holding every word of `query`, as hits of
    // the course search ("в заметках"); none for an empty query.
    static QList<SearchHit> searchHits(StudentNotes *notes, const QString &query);

signals:
    // The page was read to its end, or kept open for a minute.
    void pageRead(const QString &page);
    // A bookmark was added: what the reader is told.
    void bookmarked(const QString &text);

private:
    StudentNotes *notes() const;
    void drawHighlights();
    void checkRead();
    void withSelection(std::function<void(const TextQuote &quote)> act);
    void addAnnotation(Annotation annotation);
    // The catalogue's title of the entry whose page is `page`.
    static QString entryTitle(const QString &page);

    QPointer<BrowserPane> m_pane;
    QWidget *m_window;
    // A highlight to scroll to once its page has drawn its marks.
    qint64 m_showHighlight = 0;
    // The page that is told read once it has been open for a minute.
    QTimer m_reading;
    // The page shown has been told read.
    bool m_told = false;
};

#pragma once

#include "data/snippet.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

// One entry a search found.
struct SearchHit
{
    int id = 0; // the catalogue row
    QString title;
    int type = 0; // its category: 1 lectures, 2 labs, 3 miscellaneous
    QString page; // the catalogue's file name
    // The passage of the page that matches best; the title when the page has
    // no text. Empty when search() was asked for fewer snippets.
    Snippet snippet;
    // What to mark in the page: the matched words, or their stems, which the
    // page's find bar matches as part of every form of the word; none
    // contains another.
    QStringList words;
    // Found in the student's own notes: the highlight or note's id (its
    // page and category as above); 0 for an entry found by the index.
    qint64 annotation = 0;
};

struct SearchResults
{
    QList<SearchHit> hits; // best first
    // Nothing found: the query with a close spelling the course knows, if any.
    QString suggestion;
};

struct SearchIndexPrivate;

// The course's search index: the visible catalogue entries (types 1 to 3),
// each with its title and its page's text, found by any Russian or English
// form of a word. Kept in the user's cache folder, one per course; never in
// the course, which may be read-only. A damaged or outdated index is deleted
// and built anew; when the folder cannot be written the index lives in memory
// for the run and notice() says so.
//
// Keeping it current runs on a thread of its own; searching works all the
// while, on what has been indexed so far. Of each page the first 1 MB of its
// text is kept, for passages and "quoted words" (64 KB of it for these in an
// index in memory); the rest is indexed for its words alone. A test (a GIFT page) is indexed by its title and the text of
// its questions, never their answers or feedback.
class SearchIndex : public QObject
{
    Q_OBJECT

public:
    // The index of the course whose database is `databaseFile` (or a
    // server's URI), kept in `folder`. Opens what is there already; refresh()
    // brings it up to date.
    explicit SearchIndex(const QString &databaseFile, const QString &folder, QObject *parent = nullptr);
    // Returns within moments: a page being read is left behind, not stored,
    // and a refresh under way stops there.
    ~SearchIndex() override;

    // Where a course's index is kept: <cache folder>/search/<course key>;
    // `course` as TDMDB::course() names it.
    static QString folderFor(const QString &course);

    // Compares the index with the catalogue and each page's size and time
    // and reads again only what changed: entries added, deleted, made hidden,
    // retitled, moved to another category or page, pages edited. Returns at
    // once; progress() and finished() tell how it goes. Asked while one runs,
    // it runs once more after it.
    void refresh();
    bool isRefreshing() const;

    // Every word must match, in any of its forms and in any letter case;
    // "quoted words" match as they are written, next to each other; a word
    // with a minus before it must not match; the last word also matches as
    // the beginning of a word, for results while typing. There are no
    // operators: AND, OR and NOT are words. Any text gives results or none,
    // never an error. Safe to call from any thread, during a refresh too.
    // Only the best `snippets` hits get their snippet (all when negative);
    // snippet() gives the others' when they are shown.
    SearchResults search(const QString &text, int limit = 50, int snippets = -1) const;
    // The snippet of a hit search() left without one; its title when the
    // entry is no longer in the index.
    Snippet snippet(const SearchHit &hit) const;

    // Searches as search() does, snippets included, on a thread of its own,
    // and answers with found(). Returns at once; a newer ask() supersedes
    // the ones before, whose results are never given. An empty text only
    // supersedes.
    void ask(const QString &text, int limit = 50);

    // Empty, or one line for the user when the index cannot be kept on disk.
    // Known once the first refresh has finished.
    QString notice() const;
    // Entries in the index whose page is missing, unreadable or not HTML
    // (they are found by their titles).
    int unreadablePages() const;

signals:
    // `done` of `total` entries to read again have been indexed.
    void progress(int done, int total);
    // The index is up to date; no refresh is waiting.
    void finished();
    // What the newest ask() found.
    void found(const SearchResults &results);

private:
    std::unique_ptr<SearchIndexPrivate> d;
};

/*
 * Ties a browser pane to the store of the student's marks and tells when a page counts as read.
 * The pane's signals drive it: a page shown starts a timer, a finished load draws the stored
 * highlights, scrolling checks for the page's end, and leaving resets the reading state. Commands
 * ask the pane for a selection or a place, get the answer in a callback, write to StudentNotes and
 * redraw from there. Those callbacks first test a QPointer to the layer, which may be gone by
 * then. A mark on another page waits in m_showHighlight until that page is drawn.
 */
#include "reader/studentlayer.h"

#include "controls/browserpane.h"
#include "controls/guard.h"
#include "controls/messagedlg.h"
#include "data/categories.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/pages.h"
#include "data/searchindex.h"
#include "data/studentnotes.h"
#include "reader/bookmarks.h"
#include "reader/note.h"
#include "reader/notes.h"

#include <QRegularExpression>
#include <QWidget>

namespace {

// A page kept open this long counts as read.
constexpr int readingTime = 60 * 1000;

const QString noSelection = QStringLiteral("Выделите текст на странице.");
const QString noPage = QStringLiteral("Откройте страницу учебника.");

// A passage of `text` around the first of `words` found in it, the words
// matched, as the course search gives its passages.
Snippet snippet(const QString &text, const QStringList &words)
{
    constexpr int around = 60;
    const QString line = text.simplified();
    // The line's length stands for "nothing found": the passage then starts at 0. Otherwise it is
    // the earliest place of any word, whichever order the words come in.
    qsizetype first = line.size();
    for (const QString &word : words) {
        if (const qsizetype at = line.indexOf(word, 0, Qt::CaseInsensitive); at >= 0)
            first = std::min(first, at);
    }
    // The passage is 180 characters, starting 60 before the first match. A match at 100 gives
    // start 40 and the characters 40 to 219; a match at 50 gives start 0 and no leading ellipsis.
    const qsizetype start = first < line.size() && first > around ? first - around : 0;
    const QString passage = line.mid(start, 3 * around);
    Snippet found;
    found.text = (start > 0 ? QStringLiteral("…") : QString()) + passage;
    // The leading ellipsis moves the passage by one character, so a word at 60 in the passage is
    // reported at 61 in found.text.
    const int offset = start > 0 ? 1 : 0;
    static const QRegularExpression any(QStringLiteral("\\w+"), QRegularExpression::UseUnicodePropertiesOption);
    for (QRegularExpressionMatchIterator match = any.globalMatch(passage); match.hasNext();) {
        const QRegularExpressionMatch word = match.next();
        // One letter replaces one letter here, and the range comes from the original capture. The
        // words must come folded the same way, as searchHits() makes them; a word matches by its
        // beginning, but is marked whole.
        const QString lower = word.captured().toLower().replace(u'ё', u'е');
        if (std::any_of(words.cbegin(), words.cend(), [&](const QString &w) { return lower.startsWith(w); }))
            found.matches.append({offset + int(word.capturedStart()), int(word.capturedLength())});
    }
    // Appended last, so the ranges already collected stay true.
    if (start + passage.size() < line.size())
        found.text += QStringLiteral("…");
    return found;
}

// The category code (1 to 3) of the entry whose page is `page`, and its
// title; 0 when the catalogue has none.
std::pair<int, QString> entryOf(const QString &page)
{
    if (!DMDB)
        return {0, QString()};
    for (const Category &category : allCategories()) {
        Dataset *dataset = DMDB->categoryDataset(category.code);
        if (!dataset || !dataset->isActive())
            continue;
        const int file = dataset->fieldIndex(filenameField);
        const int title = dataset->fieldIndex(titleField);
        for (int row = 0; row < dataset->recordCount(); ++row) {
            const QString name = dataset->value(row, file).toString();
            // The catalogue's name may be the page's path itself or a name that findPage()
            // resolves to it; the lookup is skipped when the plain comparison succeeds. The first
            // row that fits wins, in the order of the categories.
            if (name == page || findPage(name).path == page)
                return {category.code, Dataset::displayText(dataset->value(row, title).toString())};
        }
    }
    return {0, QString()};
}

} // namespace

// The window is the parent, so the layer dies with it. The timer and m_told together make pageRead
// come once per stay on a page, whether the minute or the page's end is first.
StudentLayer::StudentLayer(BrowserPane *pane, QWidget *window)
    : QObject(window)
    , m_pane(pane)
    , m_window(window)
{
    m_reading.setSingleShot(true);
    m_reading.setInterval(readingTime);
    connect(&m_reading, &QTimer::timeout, this, [this] {
        // The exchange stands last in the condition: m_told is set only when there is a page to
        // report.
        if (m_pane && !m_pane->shownPage().isEmpty() && !std::exchange(m_told, true))
            emit pageRead(m_pane->shownPage());
    });
    connect(pane, &BrowserPane::pageLeft, this, [this] {
        m_reading.stop();
        m_told = false;
    });
    connect(pane, &BrowserPane::pageShown, this, [this] {
        // A further pageShown during the same stay neither restarts the minute nor starts it again
        // after the page was told read.
        if (!m_reading.isActive() && !m_told)
            m_reading.start();
    });
    connect(pane, &BrowserPane::loadFinished, this, [this] { guarded([this] { drawHighlights(); }); });
    connect(pane, &BrowserPane::scrolled, this, &StudentLayer::checkRead);
    connect(pane, &BrowserPane::highlightRequested, this, [this](int colour) { guarded([&] { highlight(colour); }); });
    connect(pane, &BrowserPane::noteRequested, this, [this] { guarded([this] { writeNote(); }); });
}

// DMDB must be set by the time this is called; unlike entryOf(), there is no test for null here.
StudentNotes *StudentLayer::notes() const
{
    return DMDB->notes();
}

QString StudentLayer::entryTitle(const QString &page)
{
    const QString title = entryOf(page).second;
    return title.isEmpty() ? page : title;
}

// The marks of the page that came in; those whose text it no longer holds
// are listed as lost.
void StudentLayer::drawHighlights()
{
    const QString page = m_pane ? m_pane->shownPage() : QString();
    if (page.isEmpty())
        return;
    const QList<Annotation> marks = notes()->annotations(page);
    // A highlight waiting to be scrolled to keeps the drawing going even without marks, so that
    // the callback below clears the request.
    if (marks.isEmpty() && !m_showHighlight)
        return;
    m_pane->showHighlights(marks, [this, page, alive = QPointer<StudentLayer>(this)](const QList<qint64> &lost) {
        if (!alive)
            return;
        guarded([&] { notes()->setLost(page, lost); });
        // Taken and zeroed in one step, so a later redraw of the page does not scroll again. A
        // lost mark has no place to scroll to, but its request is cleared too.
        if (const qint64 id = std::exchange(m_showHighlight, 0); id && !lost.contains(id))
            m_pane->scrollToHighlight(id);
    });
}

// Scrolled to the page's end: read.
void StudentLayer::checkRead()
{
    // Scrolling calls this often; once the page is told read, the pane is no longer asked.
    if (m_told || !m_pane || m_pane->shownPage().isEmpty())
        return;
    m_pane->readingPlace([this, page = m_pane->shownPage(), alive = QPointer<StudentLayer>(this)](int, bool atEnd) {
        // Everything is tested again because the answer may come after the timer has fired or
        // another page has been opened; without the page comparison the end of one page could mark
        // the next.
        if (alive && atEnd && !m_told && m_pane && m_pane->shownPage() == page) {
            m_told = true;
            emit pageRead(page);
        }
    });
}

void StudentLayer::addBookmark()
{
    const QString page = m_pane->shownPage();
    if (page.isEmpty()) {
        MessageDlg::information(noPage);
        return;
    }
    // The page and the scroll position are taken before the two requests, so the bookmark keeps
    // the moment of the command. readingPlace() then gives the heading's index, and outline() the
    // list that index points into.
    const QPointF scroll = m_pane->scrollPosition();
    m_pane->readingPlace([this, page, scroll, alive = QPointer<StudentLayer>(this)](int heading, bool) {
        if (!alive)
            return;
        m_pane->outline([this, page, scroll, heading, alive](const QList<BrowserPane::Heading> &headings) {
            if (!alive)
                return;
            guarded([&] {
                Bookmark bookmark;
                bookmark.page = page;
                bookmark.title = entryTitle(page);
                // An index outside the outline, such as a negative one or any index when there are
                // no headings, falls back to the page's title.
                bookmark.heading = heading >= 0 && heading < headings.size() ? headings.at(heading).text : bookmark.title;
                bookmark.scroll = scroll;
                bookmark.created = QDateTime::currentDateTime();
                notes()->addBookmark(bookmark);
                emit bookmarked(QStringLiteral("Закладка добавлена: %1").arg(bookmark.heading));
            });
        });
    });
}

void StudentLayer::highlight(int colour)
{
    withSelection([this, colour](const TextQuote &quote) {
        Annotation annotation;
        annotation.quote = quote;
        annotation.colour = colour;
        addAnnotation(annotation);
    });
}

// A note on the selection; on a highlight already there, that one's note.
void StudentLayer::writeNote()
{
    withSelection([this](const TextQuote &quote) {
        Annotation annotation;
        annotation.quote = quote;
        for (const Annotation &kept : notes()->annotations(m_pane->shownPage())) {
            // The same words may occur several times on a page, so the start must agree as well.
            // The kept annotation is copied whole, its id included, and that id decides below
            // between updating and adding.
            if (kept.quote.exact == quote.exact && kept.quote.start == quote.start)
                annotation = kept;
        }
        // No value means the box was left without a note to store, and nothing changes. An empty
        // string is a value, and is stored.
        const std::optional<QString> note = TFRMNote::ask(m_window, quote.exact, annotation.note);
        if (!note)
            return;
        annotation.note = *note;
        if (annotation.id) {
            notes()->updateAnnotation(annotation);
            drawHighlights();
        } else {
            addAnnotation(annotation);
        }
    });
}

// The page's selection to `act` on; without a page or a selection the
// reader is told what to do first.
void StudentLayer::withSelection(std::function<void(const TextQuote &quote)> act)
{
    if (m_pane->shownPage().isEmpty()) {
        MessageDlg::information(noPage);
        return;
    }
    m_pane->selectionQuote([act = std::move(act), alive = QPointer<StudentLayer>(this)](const TextQuote &quote) {
        if (!alive)
            return;
        guarded([&] {
            // Trimmed for the test only: `act` gets the quote as the pane gave it.
            if (quote.exact.trimmed().isEmpty())
                MessageDlg::information(noSelection);
            else
                act(quote);
        });
    });
}

void StudentLayer::addAnnotation(Annotation annotation)
{
    annotation.page = m_pane->shownPage();
    annotation.title = entryTitle(annotation.page);
    annotation.created = annotation.changed = QDateTime::currentDateTime();
    // Stored before drawing, since drawHighlights() reads the marks back from the store.
    notes()->addAnnotation(annotation);
    drawHighlights();
}

void StudentLayer::showBookmarks()
{
    TFRMBookmarks window(notes(), m_window);
    connect(&window, &TFRMBookmarks::openRequested, this, &StudentLayer::openBookmark);
    window.exec();
}

void StudentLayer::showNotes()
{
    TFRMNotes window(notes(), m_window);
    connect(&window, &TFRMNotes::openRequested, this, qOverload<const Annotation &>(&StudentLayer::openAnnotation));
    connect(&window, &TFRMNotes::notesChanged, this, [this] { guarded([this] { drawHighlights(); }); });
    window.exec();
}

void StudentLayer::openBookmark(const Bookmark &bookmark)
{
    if (m_pane->shownPage() != bookmark.page)
        m_pane->navigate(pagePath(bookmark.page));
    m_pane->scrollTo(bookmark.scroll);
}

void StudentLayer::openAnnotation(const Annotation &annotation)
{
    if (m_pane->shownPage() == annotation.page) {
        m_pane->scrollToHighlight(annotation.id);
        return;
    }
    // Set before navigating: the load that follows ends in drawHighlights(), which picks the id
    // up.
    m_showHighlight = annotation.id;
    m_pane->navigate(pagePath(annotation.page));
}

void StudentLayer::openAnnotation(qint64 id)
{
    for (const Annotation &annotation : notes()->annotations()) {
        if (annotation.id == id) {
            openAnnotation(annotation);
            return;
        }
    }
}

QList<SearchHit> StudentLayer::searchHits(StudentNotes *notes, const QString &query)
{
    QList<SearchHit> hits;
    if (query.trimmed().isEmpty())
        return hits;
    static const QRegularExpression word(QStringLiteral("\\w+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList words;
    // Lower case with ё as е, the form snippet() compares with. A query of punctuation alone
    // leaves no words, and a snippet then shows the text's beginning with nothing marked.
    for (QRegularExpressionMatchIterator match = word.globalMatch(query); match.hasNext();)
        words << match.next().captured().toLower().replace(u'ё', u'е');
    for (const Annotation &annotation : notes->search(query)) {
        SearchHit hit;
        hit.annotation = annotation.id;
        hit.page = annotation.page;
        const auto [type, title] = entryOf(annotation.page);
        hit.type = type;
        // When the catalogue no longer has the page, the title stored with the annotation is shown
        // and the type is 0.
        hit.title = title.isEmpty() ? annotation.title : title;
        const QString text = annotation.note.isEmpty() ? annotation.quote.exact : annotation.quote.exact + QStringLiteral(" — ") + annotation.note;
        hit.snippet = snippet(text, words);
        hits << hit;
    }
    return hits;
}

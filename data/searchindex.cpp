// clang-format off
// Xapian names a member "slots", which Qt's keyword macro would rewrite:
// the macro is set aside around its header.
#undef slots
#include <xapian.h>
#define slots Q_SLOTS
// clang-format on

#include "data/searchindex.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/pages.h"
#include "data/pagetext.h"
#include "data/serveruri.h"
#include "data/reading.h"
#include "data/snippet.h"
#include "data/testresults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>
#include "data/logging.h"

namespace {

// Stored in the index; an index of another format is built anew.
const std::string formatKey = "textbook-format";
const std::string formatVersion = "2";
// Term prefixes: the catalogue row (one term a document) and title words.
const std::string idPrefix = "Q";
const std::string titlePrefix = "S";
// A title word counts as this many words of the body.
constexpr Xapian::termcount titleWeight = 5;
// Bytes of page text a snippet shows at most: about 160 letters of Russian,
// three lines of the results list.
constexpr size_t snippetLength = 320;
// Indexed pages become searchable at least this often while a refresh runs.
constexpr qint64 commitEveryMs = 1000;
// The niceness of the thread that brings the index up to date.
constexpr int backgroundNice = 10;
// Bytes of a page's text kept for its passages and indexed with the words'
// places, for "quoted words"; the rest of a longer page is indexed for its
// words alone, in pieces of pieceBytes.
constexpr size_t storedTextBytes = size_t(1) << 20;
constexpr size_t pieceBytes = size_t(1) << 20;
// An index in memory takes time that grows with the square of a word's
// places in a page: there the places of less text are kept.
constexpr size_t memoryPlacesBytes = size_t(64) << 10;
// How often the indexer looks whether it is to stop while a page is read.
constexpr auto stopCheck = std::chrono::milliseconds(50);

enum Slot : Xapian::valueno { IdSlot, TypeSlot, PageSlot, SizeSlot, TimeSlot, TitleSlot, VerdictSlot };

const QString unsavedNotice = QStringLiteral("Папка для указателя поиска недоступна: поиск работает, но указатель не сохраняется");

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// Russian words stemmed as Russian, all others as English; one stemmer for
// the index and the queries, so both agree on every word.
class ScriptStem : public Xapian::StemImplementation
{
public:
    std::string operator()(const std::string &word) override
    {
        // Cyrillic letters (U+0400 to U+04FF) start with these bytes in UTF-8.
        for (const unsigned char byte : word) {
            if (byte >= 0xD0 && byte <= 0xD3)
                return m_russian(word);
        }
        return m_english(word);
    }
    std::string get_description() const override { return "russian and english"; }

private:
    Xapian::Stem m_russian{"russian"};
    Xapian::Stem m_english{"english"};
};

// A stemmer is not shared between threads: each use makes its own.
Xapian::Stem courseStemmer()
{
    return Xapian::Stem(new ScriptStem);
}

std::string idTerm(int id)
{
    return idPrefix + std::to_string(id);
}

// A catalogue entry and what its page was when it was read: the document is
// read again when any of it changes.
struct Entry
{
    int id = 0;
    QString title;
    int type = 0;
    QString page;
    qint64 size = -1;
    qint64 time = -1;
    PageText::Verdict verdict = PageText::Missing;

    bool sameAs(const Entry &other) const
    {
        return title == other.title && type == other.type && page == other.page && size == other.size && time == other.time;
    }
};

// Values this program did not write mean a damaged index.
qint64 number(const Xapian::Document &doc, Slot slot)
{
    bool ok = false;
    const qint64 value = QByteArray::fromStdString(doc.get_value(slot)).toLongLong(&ok);
    if (!ok)
        throw Xapian::DatabaseCorruptError("search index: a document without its values");
    return value;
}

Entry entryOf(const Xapian::Document &doc)
{
    Entry entry;
    entry.id = int(number(doc, IdSlot));
    entry.title = fromUtf8(doc.get_value(TitleSlot));
    entry.type = int(number(doc, TypeSlot));
    entry.page = fromUtf8(doc.get_value(PageSlot));
    entry.size = number(doc, SizeSlot);
    entry.time = number(doc, TimeSlot);
    entry.verdict = PageText::Verdict(number(doc, VerdictSlot));
    return entry;
}

// Words that never make a query fail: letters and digits.
QString plainWords(const QString &text)
{
    QString plain = text;
    for (QChar &c : plain) {
        if (!c.isLetterOrNumber())
            c = QLatin1Char(' ');
    }
    return plain;
}

// The query with close spellings the course knows, for a query that found
// nothing; empty when none. The parser corrects no word it takes as
// unfinished (the last, with no space after it), so the query is asked again
// as if that word were finished: "указатли" gets "указатели" while it is
// typed. `parser` has just parsed `query`.
QString suggestion(Xapian::QueryParser &parser, const QString &query, unsigned flags)
{
    if (!query.isEmpty() && query.back().isLetterOrNumber()) {
        try {
            parser.parse_query(utf8(query + QLatin1Char(' ')), flags & ~unsigned(Xapian::QueryParser::FLAG_PARTIAL));
        } catch (const Xapian::QueryParserError &) {
            return {}; // a query the parser refuses has no spelling to offer
        }
    }
    return fromUtf8(parser.get_corrected_query_string()).trimmed();
}

// The words to mark in the pages a query finds: each word it must match
// (not one with a minus before it) cut to what it shares with its stem, the
// part every form of the word begins with; none contains another. Asking
// each document which terms it matched would walk its whole term list.
QStringList wordsToMark(const QString &query, const Xapian::Stem &stemmer)
{
    QStringList words;
    qsizetype at = 0;
    while (at < query.size()) {
        if (!query.at(at).isLetterOrNumber()) {
            ++at;
            continue;
        }
        const qsizetype start = at;
        while (at < query.size() && query.at(at).isLetterOrNumber())
            ++at;
        if (start > 0 && query.at(start - 1) == QLatin1Char('-'))
            continue;
        const QString word = query.mid(start, at - start);
        const QString stem = fromUtf8(stemmer(utf8(word)));
        qsizetype shared = 0;
        while (shared < word.size() && shared < stem.size() && word.at(shared) == stem.at(shared))
            ++shared;
        const QString mark = shared > 0 ? word.left(shared) : word;
        if (!words.contains(mark))
            words << mark;
    }
    QStringList shortest;
    for (const QString &word : std::as_const(words)) {
        const bool coversNone =
            std::none_of(words.begin(), words.end(), [&](const QString &other) { return other != word && word.contains(other); });
        if (coversNone)
            shortest << word;
    }
    return shortest;
}

// Where the piece of `text` from `from` of at most `bytes` ends: between
// words, or between characters in a longer word.
size_t pieceEnd(std::string_view text, size_t from, size_t bytes)
{
    size_t end = std::min(text.size(), from + bytes);
    if (end == text.size())
        return end;
    size_t space = end;
    while (space > from && !std::isspace(static_cast<unsigned char>(text[space])))
        --space;
    if (space > from)
        return space;
    while (end > from && continuationByte(text, end))
        --end;
    return end;
}

// A document's snippet: its page text's, or its title's when it has none.
Snippet snippetOf(const Xapian::Document &doc, const QString &title, const QStringList &words)
{
    const std::string text = doc.get_data();
    return ::snippetOf(text.empty() ? utf8(title) : text, words, snippetLength);
}

// A page read and indexed on a thread of its own, so that the indexer can
// leave a slow one behind when it is to stop: the page is then not stored.
struct PageJob
{
    PageJob(const Entry &entry, size_t placesBytes)
        : entry(entry)
        , placesBytes(placesBytes)
    {
    }
    Entry entry; // its verdict is set once read
    const size_t placesBytes;
    Xapian::Document doc;
    bool failed = false;
    std::mutex lock;
    std::condition_variable ready;
    bool done = false;
    std::atomic<bool> abandoned{false};
};

// What a test is found by: the text of its questions, never their answers
// or feedback.
QString questionTexts(const GiftTest &test)
{
    QStringList texts;
    for (const GiftQuestion &question : test.questions) {
        for (const QString &text : {question.text, question.textAfter}) {
            if (!text.isEmpty())
                texts << (question.format == GiftQuestion::Html ? PageText::fromBytes(text.toUtf8()).body
                                                                : PageText::withoutFormulas(text));
        }
    }
    return texts.join(QLatin1Char(' '));
}

// A test's text is its questions'; a page whose reading fails (out of
// memory) has none and is found by its title.
PageText pageText(const Entry &entry)
{
    PageText text;
    try {
        const Page page = findPage(entry.page);
        if (page.verdict == Page::Found && isTestPage(entry.page)) {
            const GiftTest test = readCourseTest(entry.page);
            text.verdict = test.ok() ? PageText::Read : PageText::Unreadable;
            text.body = questionTexts(test);
        } else if (page.verdict == Page::Found) {
            text = PageText::fromFile(page.file);
        }
    } catch (const std::exception &) {
        text = PageText();
        text.verdict = PageText::Unreadable;
    }
    return text;
}

void buildDocument(PageJob &job)
{
    Entry &entry = job.entry;
    PageText text = pageText(entry);
    entry.verdict = text.verdict;
    if (job.abandoned)
        return;

    Xapian::Document &doc = job.doc;
    Xapian::TermGenerator terms;
    terms.set_stemmer(courseStemmer());
    terms.set_stemming_strategy(Xapian::TermGenerator::STEM_SOME);
    terms.set_document(doc);
    QStringList titles{entry.title};
    if (!text.title.isEmpty() && text.title.compare(entry.title, Qt::CaseInsensitive) != 0)
        titles << text.title;
    for (const QString &title : std::as_const(titles)) {
        terms.index_text(utf8(title), titleWeight);
        terms.index_text(utf8(title), 1, titlePrefix);
        terms.increase_termpos();
    }
    const std::string body = utf8(text.body);
    text = PageText();
    const size_t places = pieceEnd(body, 0, job.placesBytes);
    terms.index_text(Xapian::Utf8Iterator(body.data(), places));
    for (size_t from = places; from < body.size() && !job.abandoned;) {
        const size_t end = pieceEnd(body, from, pieceBytes);
        terms.index_text_without_positions(Xapian::Utf8Iterator(body.data() + from, end - from));
        from = end;
    }
    doc.set_data(body.substr(0, pieceEnd(body, 0, storedTextBytes)));
    doc.add_boolean_term(idTerm(entry.id));
    doc.add_value(IdSlot, std::to_string(entry.id));
    doc.add_value(TypeSlot, std::to_string(entry.type));
    doc.add_value(PageSlot, utf8(entry.page));
    doc.add_value(SizeSlot, std::to_string(entry.size));
    doc.add_value(TimeSlot, std::to_string(entry.time));
    doc.add_value(TitleSlot, utf8(entry.title));
    doc.add_value(VerdictSlot, std::to_string(int(entry.verdict)));
}

} // namespace

struct SearchIndexPrivate
{
    SearchIndex *q = nullptr;
    QString databaseFile;
    QString folder;
    QString connectionName;

    QThread thread;
    QObject *worker = nullptr; // lives in `thread`; refreshes run there
    QThread asking;
    QObject *asker = nullptr; // lives in `asking`; ask() runs there

    // Guards the reader and the writer while it lives in memory (the reader
    // is then the writer itself). Xapian objects are not thread-safe. The
    // window never takes it.
    mutable QMutex lock;
    Xapian::Database reader;
    bool readerOpened = false; // on first use, off the window's thread
    mutable QMutex noticeLock;
    QString notice;

    // The newest ask(): its number (counted in the window's thread), and the
    // one waiting for the asker, if any.
    std::atomic<quint64> asked{0};
    QMutex askLock;
    QString askText;
    int askLimit = 0;
    quint64 askWaiting = 0;
    bool askRunning = false;

    // The worker thread's own.
    Xapian::WritableDatabase writer;
    bool writerOpen = false;
    bool inMemory = false;

    // The refresh queue: one runs, at most one more waits.
    mutable QMutex queueLock;
    bool running = false;
    bool again = false;
    std::atomic<bool> stopping{false};
    std::atomic<int> unreadable{0};

    void runQueue();
    void runAsks();
    void refreshOnce();
    void openWriter();
    void useMemory();
    void discard();
    void update();
    bool readCatalogue(QList<Entry> &entries);
    bool documentOf(Entry &entry, Xapian::Document &doc, const std::function<void()> &whileWaiting);
    void commitAndPublish();
    template <typename Write> void write(Write write)
    {
        if (inMemory) {
            QMutexLocker locked(&lock);
            write();
        } else {
            write();
        }
    }
    void emitProgress(int done, int total)
    {
        QMetaObject::invokeMethod(
            q, [this, done, total] { emit q->progress(done, total); }, Qt::QueuedConnection);
    }
};

SearchIndex::SearchIndex(const QString &databaseFile, const QString &folder, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<SearchIndexPrivate>())
{
    d->q = this;
    d->databaseFile = ServerUri::isServer(databaseFile) ? databaseFile : QFileInfo(databaseFile).absoluteFilePath();
    d->folder = folder;
    d->connectionName = QStringLiteral("search-%1").arg(quintptr(this), 0, 16);
    d->worker = new QObject;
    d->worker->moveToThread(&d->thread);
    d->thread.start();
    // Bringing the index up to date is background work: on a machine with
    // one free CPU the window comes first (the pages' threads inherit it).
    QMetaObject::invokeMethod(d->worker, [] { setpriority(PRIO_PROCESS, pid_t(gettid()), backgroundNice); }, Qt::QueuedConnection);
    d->asker = new QObject;
    d->asker->moveToThread(&d->asking);
    d->asking.start();
}

// A page being read is left to its own thread; what the indexer and the
// asker do between pages takes moments.
SearchIndex::~SearchIndex()
{
    d->stopping = true;
    d->thread.quit();
    d->asking.quit();
    d->thread.wait();
    d->asking.wait();
    delete d->worker;
    delete d->asker;
}

QString SearchIndex::folderFor(const QString &course)
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/search/") +
        courseKey(ServerUri::isServer(course) ? course : QFileInfo(course).absoluteFilePath());
}

void SearchIndex::refresh()
{
    QMutexLocker queued(&d->queueLock);
    if (d->running) {
        d->again = true;
        return;
    }
    d->running = true;
    QMetaObject::invokeMethod(
        d->worker, [this] { d->runQueue(); }, Qt::QueuedConnection);
}

bool SearchIndex::isRefreshing() const
{
    QMutexLocker queued(&d->queueLock);
    return d->running;
}

QString SearchIndex::notice() const
{
    QMutexLocker locked(&d->noticeLock);
    return d->notice;
}

void SearchIndex::ask(const QString &text, int limit)
{
    const quint64 serial = ++d->asked;
    if (text.trimmed().isEmpty() || limit <= 0)
        return;
    QMutexLocker locked(&d->askLock);
    d->askText = text;
    d->askLimit = limit;
    d->askWaiting = serial;
    if (d->askRunning)
        return; // taken when the query running now is done
    d->askRunning = true;
    QMetaObject::invokeMethod(
        d->asker, [this] { d->runAsks(); }, Qt::QueuedConnection);
}

void SearchIndexPrivate::runAsks()
{
    for (;;) {
        QString text;
        int limit = 0;
        quint64 serial = 0;
        {
            QMutexLocker locked(&askLock);
            if (askWaiting == 0 || stopping) {
                askRunning = false;
                return;
            }
            text = askText;
            limit = askLimit;
            serial = std::exchange(askWaiting, 0);
        }
        const SearchResults results = q->search(text, limit);
        // Superseded ones are dropped here and, if overtaken on their way,
        // when they arrive.
        if (serial != asked)
            continue;
        QMetaObject::invokeMethod(
            q,
            [this, results, serial] {
                if (serial == asked)
                    emit q->found(results);
            },
            Qt::QueuedConnection);
    }
}

int SearchIndex::unreadablePages() const
{
    return d->unreadable;
}

void SearchIndexPrivate::runQueue()
{
    for (;;) {
        try {
            refreshOnce();
        } catch (const std::exception &error) {
            qCWarning(lcSearch, "%s", error.what());
        }
        QMutexLocker queued(&queueLock);
        if (!again || stopping) {
            running = false;
            break;
        }
        again = false;
    }
    QMetaObject::invokeMethod(
        q, [this] { emit q->finished(); }, Qt::QueuedConnection);
}

// An index that fails as it is read is damaged: it is deleted and built
// anew, once; one that still fails cannot be kept on disk.
void SearchIndexPrivate::refreshOnce()
{
    for (int attempt = 0; attempt < 3 && !stopping; ++attempt) {
        try {
            if (!writerOpen)
                openWriter();
            update();
            return;
        } catch (const Xapian::DatabaseLockError &) {
            // Another copy of the program keeps this course's index.
            useMemory();
        } catch (const Xapian::Error &) {
            if (attempt == 0 && !inMemory)
                discard();
            else
                useMemory();
        }
    }
}

void SearchIndexPrivate::openWriter()
{
    if (!inMemory && !QDir().mkpath(folder))
        useMemory();
    if (inMemory) {
        Xapian::WritableDatabase memory(std::string(), Xapian::DB_BACKEND_INMEMORY);
        QMutexLocker locked(&lock);
        writer = memory;
        reader = memory;
        readerOpened = true;
        writerOpen = true;
        return;
    }
    writer = Xapian::WritableDatabase(utf8(folder), Xapian::DB_CREATE_OR_OPEN);
    writerOpen = true;
    const std::string format = writer.get_metadata(formatKey);
    if (format != formatVersion) {
        if (!format.empty() || writer.get_doccount() != 0)
            throw Xapian::DatabaseVersionError("search index of another format");
        writer.set_metadata(formatKey, formatVersion);
        commitAndPublish();
    }
}

// The writer in memory is the reader too: it is closed under the reader's
// lock, as searches use it.
void SearchIndexPrivate::useMemory()
{
    {
        QMutexLocker locked(&lock);
        if (writerOpen)
            writer.close();
    }
    writerOpen = false;
    inMemory = true;
    QMutexLocker locked(&noticeLock);
    notice = unsavedNotice;
}

void SearchIndexPrivate::discard()
{
    {
        QMutexLocker locked(&lock);
        if (writerOpen)
            writer.close();
        reader = Xapian::Database();
        readerOpened = true;
    }
    writerOpen = false;
    QDir(folder).removeRecursively();
}

// Through the program's read-only open, so that a course the program can
// read (read-only media included) is searched.
bool SearchIndexPrivate::readCatalogue(QList<Entry> &entries)
{
    Connection connection(connectionName, databaseFile);
    try {
        connection.openReadOnly();
    } catch (const Error &error) {
        qCWarning(lcSearch, "%s", qPrintable(error.message()));
        return false;
    }
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    const bool read = query.exec(QStringLiteral("SELECT id, title, filename, type FROM files WHERE type IN (1, 2, 3)"));
    while (read && query.next()) {
        Entry entry;
        entry.id = query.value(0).toInt();
        entry.title = query.value(1).toString();
        entry.page = query.value(2).toString();
        entry.type = query.value(3).toInt();
        entries << entry;
    }
    return read;
}

void SearchIndexPrivate::update()
{
    QList<Entry> catalogue;
    // A catalogue that cannot be read now leaves the index as it is.
    if (!readCatalogue(catalogue))
        return;

    QHash<int, Entry> indexed;
    write([&] {
        for (auto it = writer.postlist_begin(std::string()); it != writer.postlist_end(std::string()); ++it) {
            const Entry entry = entryOf(writer.get_document(*it));
            indexed.insert(entry.id, entry);
        }
    });

    QList<Entry> changed;
    QHash<int, PageText::Verdict> verdicts;
    for (Entry &entry : catalogue) {
        const Page page = findPage(entry.page);
        if (page.verdict == Page::Found) {
            const QFileInfo info(page.file);
            entry.size = info.size();
            entry.time = info.lastModified().toMSecsSinceEpoch();
        }
        const auto known = indexed.constFind(entry.id);
        if (known == indexed.cend() || !known->sameAs(entry))
            changed << entry;
        else
            verdicts.insert(entry.id, known->verdict);
        indexed.remove(entry.id);
    }
    // Deleted or hidden since.
    for (const Entry &gone : std::as_const(indexed))
        write([&] { writer.delete_document(idTerm(gone.id)); });

    emitProgress(0, int(changed.size()));
    QElapsedTimer sinceCommit;
    sinceCommit.start();
    bool pending = !indexed.isEmpty();
    // Also while a slow page is read, so that the pages before it are found.
    const auto commitWhenDue = [&] {
        if (pending && sinceCommit.elapsed() >= commitEveryMs) {
            commitAndPublish();
            sinceCommit.restart();
            pending = false;
        }
    };
    int done = 0;
    for (Entry &entry : changed) {
        Xapian::Document doc;
        if (stopping || !documentOf(entry, doc, commitWhenDue))
            return; // left uncommitted, read again next time
        write([&] { writer.replace_document(idTerm(entry.id), doc); });
        pending = true;
        verdicts.insert(entry.id, entry.verdict);
        emitProgress(++done, int(changed.size()));
        commitWhenDue();
    }
    commitAndPublish();
    unreadable =
        int(std::count_if(verdicts.cbegin(), verdicts.cend(), [](PageText::Verdict verdict) { return verdict != PageText::Read; }));
}

// False when the indexer is to stop before the page has been read.
// `whileWaiting` runs every little while the page takes.
bool SearchIndexPrivate::documentOf(Entry &entry, Xapian::Document &doc, const std::function<void()> &whileWaiting)
{
    const auto job = std::make_shared<PageJob>(entry, inMemory ? memoryPlacesBytes : storedTextBytes);
    std::thread([job] {
        try {
            buildDocument(*job);
        } catch (...) {
            job->failed = true;
        }
        const std::lock_guard<std::mutex> locked(job->lock);
        job->done = true;
        job->ready.notify_all();
    }).detach();
    for (;;) {
        {
            std::unique_lock<std::mutex> waiting(job->lock);
            if (!job->done && !stopping)
                job->ready.wait_for(waiting, stopCheck);
            if (job->done)
                break;
        }
        if (stopping) {
            job->abandoned = true;
            return false;
        }
        whileWaiting();
    }
    if (job->failed)
        throw std::runtime_error("a page could not be indexed: " + utf8(entry.page));
    entry.verdict = job->entry.verdict;
    doc = job->doc;
    if (!inMemory) {
        // Spelling data is kept by the on-disk index only: the words as
        // written, not stems nor prefixed terms.
        for (auto term = doc.termlist_begin(); term != doc.termlist_end(); ++term) {
            const std::string word = *term;
            if (!word.empty() && !(word.front() >= 'A' && word.front() <= 'Z'))
                writer.add_spelling(word, term.get_wdf());
        }
    }
    return true;
}

void SearchIndexPrivate::commitAndPublish()
{
    if (inMemory) {
        write([&] { writer.commit(); });
        return;
    }
    writer.commit();
    Xapian::Database fresh(utf8(folder));
    QMutexLocker locked(&lock);
    reader = fresh;
    readerOpened = true;
}

SearchResults SearchIndex::search(const QString &text, int limit, int snippets) const
{
    SearchResults results;
    if (text.trimmed().isEmpty() || limit <= 0)
        return results;
    QMutexLocker locked(&d->lock);
    if (!d->readerOpened) {
        d->readerOpened = true;
        try {
            d->reader = Xapian::Database(utf8(d->folder));
        } catch (const Xapian::Error &) {
            // None yet, or damaged: the first refresh builds it.
        }
    }
    // A reader overtaken by the writer's commits reopens and asks again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            const Xapian::Stem stemmer = courseStemmer();
            Xapian::QueryParser parser;
            parser.set_database(d->reader);
            parser.set_stemmer(stemmer);
            parser.set_stemming_strategy(Xapian::QueryParser::STEM_SOME);
            parser.set_default_op(Xapian::Query::OP_AND);
            // No boolean operators: AND, OR and NOT are words, and capitals do
            // not matter (the parser would not stem a word that has them).
            const unsigned flags = Xapian::QueryParser::FLAG_PHRASE | Xapian::QueryParser::FLAG_LOVEHATE |
                Xapian::QueryParser::FLAG_PARTIAL | Xapian::QueryParser::FLAG_SPELLING_CORRECTION;
            const QString lower = text.toLower();
            auto parse = [&](const std::string &prefix) {
                try {
                    return parser.parse_query(utf8(lower), flags, prefix);
                } catch (const Xapian::QueryParserError &) {
                    return parser.parse_query(utf8(plainWords(lower)), Xapian::QueryParser::FLAG_PARTIAL, prefix);
                }
            };
            // Entries whose title has the words come first.
            const Xapian::Query inTitle = parse(titlePrefix);
            const Xapian::Query query(Xapian::Query::OP_AND_MAYBE, parse(std::string()), inTitle);

            Xapian::Enquire enquire(d->reader);
            enquire.set_query(query);
            const Xapian::MSet found = enquire.get_mset(0, Xapian::doccount(limit));
            const QStringList words = wordsToMark(lower, stemmer);
            for (auto hit = found.begin(); hit != found.end(); ++hit) {
                const Xapian::Document doc = hit.get_document();
                // What the list shows, without the values kept for refresh.
                SearchHit found{int(number(doc, IdSlot)),
                                fromUtf8(doc.get_value(TitleSlot)),
                                int(number(doc, TypeSlot)),
                                fromUtf8(doc.get_value(PageSlot)),
                                Snippet(),
                                words};
                if (snippets < 0 || results.hits.size() < snippets)
                    found.snippet = snippetOf(doc, found.title, words);
                results.hits << found;
            }
            if (results.hits.isEmpty())
                results.suggestion = suggestion(parser, lower, flags);
            return results;
        } catch (const Xapian::DatabaseModifiedError &) {
            results = {};
            try {
                d->reader.reopen();
            } catch (const Xapian::Error &) {
                return results;
            }
        } catch (const Xapian::Error &) {
            return {};
        } catch (const std::exception &) {
            return {};
        }
    }
    return results;
}

Snippet SearchIndex::snippet(const SearchHit &hit) const
{
    QMutexLocker locked(&d->lock);
    try {
        const Xapian::PostingIterator found = d->reader.postlist_begin(idTerm(hit.id));
        if (found != d->reader.postlist_end(idTerm(hit.id)))
            return snippetOf(d->reader.get_document(*found), hit.title, hit.words);
    } catch (const Xapian::Error &) {
        // changed under it, or damaged: the title will do
    }
    return Snippet{hit.title, {}};
}

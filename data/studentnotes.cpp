/*
 * Keeps one student's bookmarks, highlights with notes, and read pages for a course in an SQLite
 * file, and exports, imports and searches them. The public methods first call Private::use(),
 * which opens the file on demand; reads accept that there is none, writes create it. Changes then
 * go through Private::write(), which wraps them in a transaction and drops the search cache, while
 * statements go through prepare() and exec(), which turn SQL failures into exceptions. The exports
 * are built from the same reading methods as the rest, and importJson() checks a whole file before
 * it opens the store.
 */
#include "data/studentnotes.h"

#include "data/errors.h"
#include "data/reading.h"
#include "data/testresults.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <optional>

namespace {

// Written to `meta` when the tables are made; openFile() refuses a file that carries a higher
// number. makeTables() leaves a file that has `meta` alone, so a change to `schema` does not by
// itself reach files that exist already.
constexpr int schemaVersion = 1;
const QString exportFormat = QStringLiteral("textbook-notes");

// annotations_by_page serves the order in which annotations are read, and annotations_alike the
// duplicate check of importJson(). `folded` is derived from `exact` and `note`, so whatever writes
// either of these must write it as well.
const char *const schema[] = {
    "CREATE TABLE IF NOT EXISTS bookmarks (id INTEGER PRIMARY KEY, page TEXT NOT NULL, title TEXT NOT NULL DEFAULT '', "
    "heading TEXT NOT NULL DEFAULT '', scroll_x REAL NOT NULL DEFAULT 0, scroll_y REAL NOT NULL DEFAULT 0, created INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS annotations (id INTEGER PRIMARY KEY, page TEXT NOT NULL, title TEXT NOT NULL DEFAULT '', "
    "exact TEXT NOT NULL, prefix TEXT NOT NULL DEFAULT '', suffix TEXT NOT NULL DEFAULT '', start INTEGER NOT NULL DEFAULT -1, "
    "colour INTEGER NOT NULL DEFAULT 0, note TEXT NOT NULL DEFAULT '', created INTEGER NOT NULL, changed INTEGER NOT NULL, "
    "lost INTEGER NOT NULL DEFAULT 0, folded TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX IF NOT EXISTS annotations_by_page ON annotations (page, start)",
    "CREATE INDEX IF NOT EXISTS annotations_alike ON annotations (page, created, exact)",
    "CREATE TABLE IF NOT EXISTS reads (page TEXT PRIMARY KEY, read_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT)",
};

// annotationOf() reads these columns by position: a change of order here must be made there too.
const QString annotationColumns =
    QStringLiteral("id, page, title, exact, prefix, suffix, start, colour, note, created, changed, lost");
// Its twelve placeholders are filled by insertValues(), in this order.
const QString insertAnnotation = QStringLiteral(
    "INSERT INTO annotations (page, title, exact, prefix, suffix, start, colour, note, created, changed, lost, folded) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// Dates are kept as milliseconds since the epoch: they sort and compare as
// numbers, and an export writes them with the local offset.
qint64 stored(const QDateTime &date)
{
    // An invalid date becomes 0, which fromStored() turns into the epoch, a valid date, and not
    // back into an invalid one. Callers that need "no date" must test before storing.
    return date.isValid() ? date.toMSecsSinceEpoch() : 0;
}

QDateTime fromStored(const QVariant &value)
{
    return QDateTime::fromMSecsSinceEpoch(value.toLongLong());
}

// ISO 8601 with the local offset written out, "+00:00" too (Qt writes "Z").
QString isoDate(const QDateTime &date)
{
    const QDateTime local = date.toLocalTime();
    // The sign is written apart and the parts come from the absolute value, or a negative offset
    // would put a minus into both. For 19800 seconds, 19800 / 3600 is 5 and 1800 / 60 is 30,
    // giving "+05:30"; -12600 gives "-03:30".
    const int offset = local.offsetFromUtc();
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
        QStringLiteral("%1:%2").arg(qAbs(offset) / 3600, 2, 10, QLatin1Char('0')).arg(qAbs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
}

QString shownDate(const QDateTime &date)
{
    // The pattern is fixed and the locale given, so exported notes look the same whatever the
    // system's language; the time is local.
    return QLocale(QLocale::Russian, QLocale::Russia).toString(date.toLocalTime(), QStringLiteral("dd.MM.yyyy HH:mm"));
}

Annotation annotationOf(const QSqlQuery &query)
{
    // Expects a query over annotationColumns that stands on a row.
    Annotation annotation;
    annotation.id = query.value(0).toLongLong();
    annotation.page = query.value(1).toString();
    annotation.title = query.value(2).toString();
    annotation.quote.exact = query.value(3).toString();
    annotation.quote.prefix = query.value(4).toString();
    annotation.quote.suffix = query.value(5).toString();
    annotation.quote.start = query.value(6).toInt();
    annotation.colour = query.value(7).toInt();
    annotation.note = query.value(8).toString();
    annotation.created = fromStored(query.value(9));
    annotation.changed = fromStored(query.value(10));
    annotation.lost = query.value(11).toBool();
    return annotation;
}

// Lower case with ё as е, so a search finds either spelling.
QString searchable(const QString &text)
{
    // Folding comes first, as it also turns a capital Ё into ё; the replacement then needs to
    // handle the small letter alone. "Ёлка" becomes "елка".
    QString folded = text.toCaseFolded();
    folded.replace(QChar(0x0451), QChar(0x0435));
    return folded;
}

// Lower case with ё as е, so a search finds either spelling: kept beside
// each annotation, for its quote and note.
QString folded(const QString &exact, const QString &note)
{
    // The line break keeps the two texts apart: search words hold letters and digits only, so none
    // can match across the end of the quote and the start of the note.
    return searchable(exact + QLatin1Char('\n') + note);
}

// The values of insertAnnotation for `annotation`, its dates given.
QVariantList insertValues(const Annotation &annotation, const QDateTime &created, const QDateTime &changed)
{
    // The dates are parameters because the callers fill in missing ones differently. `folded` is
    // computed here, so a new row cannot be stored without its search text.
    return {annotation.page,         annotation.title,  annotation.quote.exact, annotation.quote.prefix,
            annotation.quote.suffix, annotation.quote.start, annotation.colour, annotation.note,
            stored(created),         stored(changed),   int(annotation.lost),   folded(annotation.quote.exact, annotation.note)};
}

// The notes' annotations by page, each page's title the one it was last
// given.
QList<QPair<QString, QList<Annotation>>> byPage(const QList<Annotation> &annotations)
{
    // Relies on the input being sorted by page, as annotations() returns it: a new group starts
    // whenever the page differs from the previous one, so an unsorted list would give a page
    // several groups.
    QList<QPair<QString, QList<Annotation>>> pages;
    for (const Annotation &annotation : annotations) {
        // A group gets its first annotation in the same step that makes it, so first() on the last
        // group has something to return. The page's name stands in as the heading until a title is
        // found.
        if (pages.isEmpty() || pages.last().second.first().page != annotation.page)
            pages.append({annotation.page, {}});
        pages.last().second.append(annotation);
        // Empty titles are passed over: the titles "A", "" and "B" in one group leave "B".
        if (!annotation.title.isEmpty())
            pages.last().first = annotation.title;
    }
    return pages;
}

QDateTime noteDate(const Annotation &annotation)
{
    // The later of the two dates; a missing change date, or one no later than the creation, gives
    // the creation date.
    return annotation.changed.isValid() && annotation.changed > annotation.created ? annotation.changed : annotation.created;
}

[[noreturn]] void notAnExport()
{
    // The one answer to any malformed import. It never returns, so the helpers below can use it as
    // the end of a failed check.
    throw Error(QStringLiteral("Файл не является экспортом заметок"));
}

QString requiredText(const QJsonObject &item, const QString &name, bool mayBeEmpty = true)
{
    // A field that may be empty may also be absent, but a value of another type, null included, is
    // refused. With `mayBeEmpty` false, absent and empty are refused as well.
    const QJsonValue value = item.value(name);
    if (value.isUndefined() && mayBeEmpty)
        return {};
    if (!value.isString() || (!mayBeEmpty && value.toString().isEmpty()))
        notAnExport();
    return value.toString();
}

double requiredNumber(const QJsonObject &item, const QString &name, double fallback)
{
    // The fallback is for an absent field only; a number written as a string is refused.
    const QJsonValue value = item.value(name);
    if (value.isUndefined())
        return fallback;
    if (!value.isDouble())
        notAnExport();
    return value.toDouble();
}

QDateTime requiredDate(const QJsonObject &item, const QString &name, bool mayBeMissing = false)
{
    // Only absence is excused: a date that is present but empty or unparsable is refused even when
    // it may be missing.
    if (mayBeMissing && item.value(name).isUndefined())
        return {};
    const QDateTime date = QDateTime::fromString(requiredText(item, name, false), Qt::ISODateWithMs);
    if (!date.isValid())
        notAnExport();
    return date;
}

QJsonArray requiredArray(const QJsonObject &root, const QString &name)
{
    // A section left out counts as empty, so an export holding only bookmarks can be imported.
    const QJsonValue value = root.value(name);
    if (value.isUndefined())
        return {};
    if (!value.isArray())
        notAnExport();
    return value.toArray();
}

QJsonObject requiredObject(const QJsonValue &value)
{
    if (!value.isObject())
        notAnExport();
    return value.toObject();
}

} // namespace

// The state behind the public class: where the file is, the name of its database connection, how
// it was opened, and the texts a search compares. The connection is looked up by name when needed
// and not held as a member, since Qt wants no handle left when a connection is removed.
struct StudentNotes::Private
{
    QString course;
    QString path;
    QString connection;
    // Set once the file has passed the checks of openFile(); from then on use() no longer looks at
    // the file.
    bool open = false;
    // Decided at opening and kept for the life of the object: a file made writable later is still
    // refused until a new object opens it.
    bool readOnly = false;
    // Each annotation's folded quote and note by id, in the order of
    // annotations(): read at the first search, dropped at every write here
    // and read again after a write by any other connection (SQLite's
    // data_version), so that a search while typing compares in memory.
    std::optional<QList<QPair<qint64, QString>>> searched;
    // The data_version that `searched` was read under; it has a meaning only while `searched`
    // holds a value.
    qint64 searchedVersion = -1;

    // False keeps Qt from opening the connection by itself: opening belongs to openFile(), which
    // checks the file.
    QSqlDatabase database() const { return QSqlDatabase::database(connection, false); }

    // The store, opened on the first call. Reading needs no file: false
    // when there is none yet, and none is made. Writing makes it.
    bool use(bool writing);
    // `create` permits making the file; without it a file that has vanished since the check is an
    // error.
    void openFile(bool create);
    void makeTables();
    [[noreturn]] void unreadable(const QString &why);
    [[noreturn]] void failed(const QSqlError &error) const;

    // One statement, its values bound in order; a failure throws.
    QSqlQuery run(const QString &sql, const QVariantList &values = {}) const;
    // The same in two steps, for a statement run many times.
    QSqlQuery prepare(const QString &sql) const;
    // The query must come from prepare(); values go to its placeholders from the first on.
    void exec(QSqlQuery &query, const QVariantList &values) const;
    // Every write is one transaction, stored whole or not at all.
    void write(const std::function<void()> &writes);
    // `where` is put into the SQL as it stands and must be text from the code; anything from
    // outside belongs in `values`, which are bound.
    QList<Annotation> annotations(const QString &where, const QVariantList &values);
};

void StudentNotes::Private::unreadable(const QString &why)
{
    throw Error(QStringLiteral("Заметки не прочитаны: %1").arg(why));
}

void StudentNotes::Private::failed(const QSqlError &error) const
{
    // SQLite's primary result codes, in the words of this program.
    QString why;
    // The low byte is the primary code, the higher ones refine it: 261, a kind of busy, has 261 &
    // 0xff = 5 and gets the busy text. A code that is not a number counts as 0 and gets the
    // general text.
    switch (error.nativeErrorCode().toInt() & 0xff) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        why = QStringLiteral("файл занят другой программой, повторите позже");
        break;
    case 8: // SQLITE_READONLY
        why = QStringLiteral("файл доступен только для чтения");
        break;
    case 13: // SQLITE_FULL
        why = QStringLiteral("недостаточно места на диске");
        break;
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        why = QStringLiteral("файл повреждён");
        break;
    default:
        why = QStringLiteral("ошибка записи");
    }
    const QString detail = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    // The three texts are inserted in one arg() call, so a "%2" inside the path is not taken for a
    // placeholder.
    throw Error(QStringLiteral("Заметки не сохранены в файле %1: %2 (%3)").arg(path, why, detail));
}

bool StudentNotes::Private::use(bool writing)
{
    // Asked at both ways out: for a store already open and for one just opened, since only
    // openFile() finds out whether it can be written.
    const auto refuseWriting = [this, writing] {
        if (writing && readOnly)
            throw Error(QStringLiteral("Заметки не сохранены: файл %1 или его папка доступны только для чтения").arg(path));
    };
    if (open) {
        refuseWriting();
        return true;
    }
    // A link put in the file's place is never followed, nor is anything
    // but a plain file opened.
    QFile probe;
    const QString refused = TestResults::openUnfollowed(probe, path, O_RDONLY);
    // exists() follows links and says no for a link to nothing; isSymLink() catches that case, so
    // a dangling link is refused and not taken for a store that has yet to be made.
    const bool exists = QFileInfo(path).exists() || QFileInfo(path).isSymLink();
    // A failed opening matters only when something is there; without a file it is the normal state
    // before the first note. The reason may already begin with the path, which is then not
    // repeated.
    if (!refused.isEmpty() && exists)
        unreadable(refused.startsWith(path) ? refused : QStringLiteral("%1 (%2)").arg(path, refused));
    if (!exists) {
        if (!writing)
            return false;
        // SQLite makes the file but not its folder.
        if (!QDir().mkpath(QFileInfo(path).path()))
            throw Error(QStringLiteral("Заметки не сохранены: не удаётся создать папку %1").arg(QFileInfo(path).path()));
        openFile(true);
        return true;
    }
    // The first sixteen bytes of an SQLite 3 file are this text with its closing zero byte. An
    // empty file passes, as SQLite takes it for an empty database, and openFile() then makes the
    // tables.
    const QByteArray header = probe.read(16);
    probe.close();
    if (!header.isEmpty() && header != QByteArrayLiteral("SQLite format 3\0"))
        unreadable(QStringLiteral("файл %1 не является файлом заметок").arg(path));
    openFile(false);
    // The file stays open for reading even when the writing is refused here, so later reads work.
    refuseWriting();
    return true;
}

void StudentNotes::Private::openFile(bool create)
{
    // An earlier attempt that failed leaves the connection registered under its name; it is taken
    // up again, as adding the name twice would replace it.
    QSqlDatabase db = QSqlDatabase::contains(connection) ? QSqlDatabase::database(connection, false)
                                                         : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    // The journal is made beside the file: both must be writable to write.
    const QFileInfo file(path);
    readOnly = !create && (!file.isWritable() || !QFileInfo(file.path()).isWritable());
    // "rw" does not create a file and "ro" does not write one; only "rwc" may make it.
    const QString mode = create ? QStringLiteral("rwc") : readOnly ? QStringLiteral("ro") : QStringLiteral("rw");
    // The name is read as a URI, so characters such as "?", "#" and "%" in the path are encoded;
    // otherwise a "?" would start the parameters. Slashes stay, to keep the path a path.
    db.setDatabaseName(QStringLiteral("file:") + QString::fromUtf8(QUrl::toPercentEncoding(path, "/")) + QStringLiteral("?mode=") + mode);
    // The first option makes SQLite accept the URI form; with the second, a statement waits up to
    // 5000 ms for another program's lock before it fails as busy.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        unreadable(QStringLiteral("%1 (%2)").arg(path, db.lastError().text()));
    // A damaged file is left as it is: every call says so.
    {
        // The check reads through the file, so it costs time once per object, at opening. The
        // query lives in a block of its own and is finished before close(), as an active statement
        // would hold the database.
        QSqlQuery check(db);
        if (!check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next() || check.value(0).toString() != QLatin1String("ok")) {
            check.finish();
            db.close();
            unreadable(QStringLiteral("файл %1 повреждён или не является файлом заметок").arg(path));
        }
    }
    {
        QSqlQuery pragma(db);
        // SQLite then syncs to the disk when it commits, which makes writes slower but keeps a
        // stored note through a power cut.
        pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        QSqlQuery version(db);
        // In a new file there is no `meta` and the statement fails; that is no error here and
        // simply means there is no version to compare.
        const bool hasMeta = version.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'schema'"));
        if (hasMeta && version.next() && version.value(0).toInt() > schemaVersion) {
            version.finish();
            db.close();
            unreadable(QStringLiteral("файл %1 записан более новой версией программы").arg(path));
        }
    }
    // Set before the tables are made. A read-only file gets none, which is why the reading methods
    // ask whether their table exists before they select from it.
    open = true;
    if (!readOnly)
        makeTables();
}

void StudentNotes::Private::makeTables()
{
    // `meta` is made in the same transaction as the other tables, so its presence means that all
    // of them were made.
    if (database().tables().contains(QStringLiteral("meta")))
        return;
    write([this] {
        for (const char *statement : schema)
            run(QLatin1String(statement));
        run(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES ('schema', ?)"), {QString::number(schemaVersion)});
    });
}

QSqlQuery StudentNotes::Private::prepare(const QString &sql) const
{
    QSqlQuery query(database());
    // Rows are only ever walked with next(), so Qt need not keep those already passed.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        failed(query.lastError());
    return query;
}

void StudentNotes::Private::exec(QSqlQuery &query, const QVariantList &values) const
{
    // A text not given is an empty one, never NULL.
    for (int i = 0; i < int(values.size()); ++i) {
        const QVariant &value = values.at(i);
        // The columns are NOT NULL, and their default does not help when an INSERT names the
        // column: a null QString, such as a heading never set, would be bound as NULL and the row
        // refused. Numbers pass unchanged.
        query.bindValue(i, value.typeId() == QMetaType::QString && value.toString().isNull() ? QVariant(QStringLiteral("")) : value);
    }
    if (!query.exec())
        failed(query.lastError());
}

QSqlQuery StudentNotes::Private::run(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query = prepare(sql);
    exec(query, values);
    return query;
}

void StudentNotes::Private::write(const std::function<void()> &writes)
{
    // SQLite's data_version does not change for writes of the same connection, so search() could
    // not notice this one; the cache is dropped here, even if the write fails later.
    searched.reset();
    QSqlDatabase db = database();
    // Transactions do not nest: `writes` must use run(), prepare() and exec(), and not a public
    // method that calls write() again.
    if (!db.transaction())
        failed(db.lastError());
    try {
        writes();
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        // The error is taken before the rollback, which may overwrite it.
        const QSqlError error = db.lastError();
        db.rollback();
        failed(error);
    }
}

QList<Annotation> StudentNotes::Private::annotations(const QString &where, const QVariantList &values)
{
    QList<Annotation> found;
    if (!use(false) || !database().tables().contains(QStringLiteral("annotations")))
        return found;
    // Sorted by page and then by place in the page, which byPage() and the exports depend on; the
    // id settles equal places, so the order is the same at each call.
    QSqlQuery query = run(QStringLiteral("SELECT %1 FROM annotations %2 ORDER BY page, start, id").arg(annotationColumns, where), values);
    while (query.next())
        found.append(annotationOf(query));
    return found;
}

StudentNotes::StudentNotes(const QString &course)
    : d(std::make_unique<Private>())
{
    // Connection names are global to the program. The counter gives each object its own, so two
    // objects for one course do not share or close each other's connection; it is atomic for
    // objects made on different threads.
    static QAtomicInt made;
    d->course = course;
    d->path = fileFor(course);
    d->connection = QStringLiteral("StudentNotes%1").arg(made.fetchAndAddRelaxed(1));
}

StudentNotes::~StudentNotes()
{
    // An object that was never used for reading or writing an existing store has no connection to
    // remove.
    if (!QSqlDatabase::contains(d->connection))
        return;
    // The handle is a temporary, gone at the end of this statement, so none is alive when the name
    // is removed.
    QSqlDatabase::database(d->connection, false).close();
    QSqlDatabase::removeDatabase(d->connection);
}

QString StudentNotes::fileFor(const QString &course)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/notes/") + courseKey(course) +
        QStringLiteral(".sqlite");
}

QString StudentNotes::file() const
{
    return d->path;
}

QList<Bookmark> StudentNotes::bookmarks()
{
    QList<Bookmark> found;
    if (!d->use(false) || !d->database().tables().contains(QStringLiteral("bookmarks")))
        return found;
    // Newest first; of bookmarks made in the same millisecond, the one with the higher id comes
    // first.
    QSqlQuery query =
        d->run(QStringLiteral("SELECT id, page, title, heading, scroll_x, scroll_y, created FROM bookmarks ORDER BY created DESC, id DESC"));
    while (query.next()) {
        Bookmark bookmark;
        bookmark.id = query.value(0).toLongLong();
        bookmark.page = query.value(1).toString();
        bookmark.title = query.value(2).toString();
        bookmark.heading = query.value(3).toString();
        bookmark.scroll = QPointF(query.value(4).toDouble(), query.value(5).toDouble());
        bookmark.created = fromStored(query.value(6));
        found.append(bookmark);
    }
    return found;
}

qint64 StudentNotes::addBookmark(const Bookmark &bookmark)
{
    // Must precede write(), which needs an open connection and the tables. The same holds for the
    // writing methods below.
    d->use(true);
    qint64 id = 0;
    d->write([&] {
        // A given date is kept; a bookmark without one gets the present time.
        const QDateTime created = bookmark.created.isValid() ? bookmark.created : QDateTime::currentDateTime();
        id = d->run(QStringLiteral("INSERT INTO bookmarks (page, title, heading, scroll_x, scroll_y, created) VALUES (?, ?, ?, ?, ?, ?)"),
                    {bookmark.page, bookmark.title, bookmark.heading, bookmark.scroll.x(), bookmark.scroll.y(), stored(created)})
                 .lastInsertId()
                 .toLongLong();
    });
    return id;
}

void StudentNotes::renameBookmark(qint64 id, const QString &heading)
{
    d->use(true);
    // An id that does not exist changes no row and is not reported; removal behaves alike.
    d->write([&] { d->run(QStringLiteral("UPDATE bookmarks SET heading = ? WHERE id = ?"), {heading, id}); });
}

void StudentNotes::removeBookmark(qint64 id)
{
    d->use(true);
    d->write([&] { d->run(QStringLiteral("DELETE FROM bookmarks WHERE id = ?"), {id}); });
}

QList<Annotation> StudentNotes::annotations()
{
    return d->annotations({}, {});
}

QList<Annotation> StudentNotes::annotations(const QString &page)
{
    return d->annotations(QStringLiteral("WHERE page = ?"), {page});
}

qint64 StudentNotes::addAnnotation(const Annotation &annotation)
{
    d->use(true);
    qint64 id = 0;
    d->write([&] {
        const QDateTime created = annotation.created.isValid() ? annotation.created : QDateTime::currentDateTime();
        // A new annotation without a change date counts as changed when it was created, so both
        // columns hold the same value.
        const QDateTime changed = annotation.changed.isValid() ? annotation.changed : created;
        id = d->run(insertAnnotation, insertValues(annotation, created, changed)).lastInsertId().toLongLong();
    });
    return id;
}

void StudentNotes::updateAnnotation(const Annotation &annotation)
{
    d->use(true);
    d->write([&] {
        // The quote cannot be changed here, so it is read from the row and not from the argument:
        // `folded` must match what is stored. Reading and updating share the transaction, so no
        // other program can write between them once the update is under way.
        QSqlQuery quote = d->run(QStringLiteral("SELECT exact FROM annotations WHERE id = ?"), {annotation.id});
        const QString exact = quote.next() ? quote.value(0).toString() : QString();
        // Releases the read statement before the row it stands on is updated.
        quote.finish();
        // Only the colour and the note are taken from `annotation`, and the change date is the
        // present time whatever it holds.
        d->run(QStringLiteral("UPDATE annotations SET colour = ?, note = ?, changed = ?, folded = ? WHERE id = ?"),
               {annotation.colour, annotation.note, stored(QDateTime::currentDateTime()), folded(exact, annotation.note), annotation.id});
    });
}

void StudentNotes::removeAnnotation(qint64 id)
{
    d->use(true);
    d->write([&] { d->run(QStringLiteral("DELETE FROM annotations WHERE id = ?"), {id}); });
}

void StudentNotes::setLost(const QString &page, const QList<qint64> &lost)
{
    d->use(true);
    d->write([&] {
        // The page's marks are cleared first, so annotations found again lose theirs, and an empty
        // list clears the page. Both steps share one transaction, so a failure leaves the old
        // marks.
        d->run(QStringLiteral("UPDATE annotations SET lost = 0 WHERE page = ?"), {page});
        for (const qint64 id : lost)
            d->run(QStringLiteral("UPDATE annotations SET lost = 1 WHERE page = ? AND id = ?"), {page, id});
    });
}

QList<Annotation> StudentNotes::search(const QString &query)
{
    static const QRegularExpression between(QStringLiteral("[^\\p{L}\\p{N}]+"));
    // Anything but letters and digits separates words: "Ёлка, 5" gives "елка" and "5". The words
    // are folded exactly as the stored texts are, or the comparison below would miss them.
    const QStringList words = searchable(query).split(between, Qt::SkipEmptyParts);
    QList<Annotation> found;
    if (!d->use(false) || !d->database().tables().contains(QStringLiteral("annotations")))
        return found;
    // The texts are kept folded beside each annotation (SQLite folds the
    // case of Latin letters only) and compared here.
    QSqlQuery version = d->run(QStringLiteral("PRAGMA data_version"));
    // Read before the rows: if another program writes in between, the number kept is the older
    // one, and the next search reads the rows again instead of trusting them.
    const qint64 dataVersion = version.next() ? version.value(0).toLongLong() : -1;
    version.finish();
    if (!d->searched || dataVersion != d->searchedVersion) {
        d->searched.emplace();
        d->searchedVersion = dataVersion;
        // The same order as in annotations(), which the lots below rely on.
        QSqlQuery rows = d->run(QStringLiteral("SELECT id, folded FROM annotations ORDER BY page, start, id"));
        while (rows.next())
            d->searched->append({rows.value(0).toLongLong(), rows.value(1).toString()});
    }
    QList<qint64> matching;
    for (const auto &[id, text] : std::as_const(*d->searched)) {
        // Each word must occur, anywhere in the text and inside longer words too. A query without
        // words matches everything, as all_of() is true for an empty list.
        if (std::all_of(words.cbegin(), words.cend(), [&text](const QString &word) { return text.contains(word); }))
            matching.append(id);
    }
    // Everything matches, as for an empty query: one plain read replaces the lists of ids.
    if (matching.size() == d->searched->size())
        return annotations();
    // Read whole a few hundred at a time; each lot is in order, and follows
    // the one before.
    constexpr qsizetype lot = 500;
    for (qsizetype first = 0; first < matching.size(); first += lot) {
        const QList<qint64> ids = matching.mid(first, lot);
        const QStringList marks(ids.size(), QStringLiteral("?"));
        QVariantList values;
        for (const qint64 id : ids)
            values << id;
        // One placeholder per id. IN keeps no order of its own, so each lot is sorted again.
        QSqlQuery rows = d->run(
            QStringLiteral("SELECT %1 FROM annotations WHERE id IN (%2) ORDER BY page, start, id").arg(annotationColumns, marks.join(u',')),
            values);
        while (rows.next())
            found.append(annotationOf(rows));
    }
    return found;
}

QHash<QString, QDateTime> StudentNotes::readPages()
{
    QHash<QString, QDateTime> read;
    if (!d->use(false) || !d->database().tables().contains(QStringLiteral("reads")))
        return read;
    // Without a term start, stored() gives 0 and all dates from the epoch on pass. startTerm()
    // deletes earlier reads, but an import can bring them back; this condition keeps those out of
    // the result.
    QSqlQuery query = d->run(QStringLiteral("SELECT page, read_at FROM reads WHERE read_at >= ?"), {stored(termStart())});
    while (query.next())
        read.insert(query.value(0).toString(), fromStored(query.value(1)));
    return read;
}

void StudentNotes::markRead(const QString &page, const QDateTime &when)
{
    d->use(true);
    d->write([&] {
        // A page has one row. If it was read before, the later date wins, so an older `when` does
        // not move it back.
        d->run(QStringLiteral("INSERT INTO reads (page, read_at) VALUES (?, ?) "
                              "ON CONFLICT (page) DO UPDATE SET read_at = max(read_at, excluded.read_at)"),
               {page, stored(when)});
    });
}

void StudentNotes::startTerm()
{
    d->use(true);
    d->write([&] {
        // Deleting the reads and noting the new start happen together: after a failure the old
        // term is intact. Bookmarks and annotations are not touched.
        d->run(QStringLiteral("DELETE FROM reads"));
        d->run(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES ('term', ?)"),
               {QString::number(stored(QDateTime::currentDateTime()))});
    });
}

QDateTime StudentNotes::termStart()
{
    if (!d->use(false) || !d->database().tables().contains(QStringLiteral("meta")))
        return {};
    QSqlQuery query = d->run(QStringLiteral("SELECT value FROM meta WHERE key = 'term'"));
    // An invalid date when no term was ever started.
    return query.next() ? fromStored(query.value(0)) : QDateTime();
}

QString StudentNotes::markdown()
{
    QString text = QStringLiteral("# Мои заметки\n");
    for (const auto &[title, items] : byPage(annotations())) {
        // The page's name serves as the heading when the group has no title.
        text += QStringLiteral("\n## %1\n").arg(title.isEmpty() ? items.first().page : title);
        for (const Annotation &annotation : items) {
            // Every line of the quote inside the block, blank ones too.
            text += QLatin1Char('\n');
            // A blank line gets a bare ">", since a line without it would end the quote: "a", ""
            // and "b" become "> a", ">" and "> b".
            for (const QString &line : annotation.quote.exact.split(QLatin1Char('\n')))
                text += line.isEmpty() ? QStringLiteral(">\n") : QStringLiteral("> ") + line + QLatin1Char('\n');
            if (!annotation.note.isEmpty())
                text += QLatin1Char('\n') + annotation.note + QLatin1Char('\n');
            text += QLatin1Char('\n') + shownDate(noteDate(annotation));
            if (annotation.lost)
                text += QStringLiteral(" (не найдено на странице)");
            text += QLatin1Char('\n');
        }
    }
    return text;
}

QString StudentNotes::html()
{
    // Escaping comes before the line breaks are replaced; the other way round, the inserted break
    // tags would be escaped and shown as text.
    const auto escaped = [](const QString &text) { return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>\n")); };
    QString text = QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>Мои заметки</title>\n"
                                  "<style>blockquote{border-left:3px solid #ccc;margin-left:0;padding-left:1em}.lost{color:#a00}</style>\n"
                                  "</head>\n<body>\n<h1>Мои заметки</h1>\n");
    for (const auto &[title, items] : byPage(annotations())) {
        text += QStringLiteral("<h2>%1</h2>\n").arg(escaped(title.isEmpty() ? items.first().page : title));
        for (const Annotation &annotation : items) {
            text += QStringLiteral("<div class=\"note\">\n<blockquote>%1</blockquote>\n").arg(escaped(annotation.quote.exact));
            if (!annotation.note.isEmpty())
                text += QStringLiteral("<p>%1</p>\n").arg(escaped(annotation.note));
            text += QStringLiteral("<p class=\"date\">%1").arg(shownDate(noteDate(annotation)));
            if (annotation.lost)
                text += QStringLiteral(" <span class=\"lost\">(не найдено на странице)</span>");
            text += QStringLiteral("</p>\n</div>\n");
        }
    }
    return text + QStringLiteral("</body>\n</html>\n");
}

QByteArray StudentNotes::exportJson()
{
    QJsonArray bookmarkItems;
    // The key names here and below are those importJson() looks for, and must change together with
    // it. Ids are left out, as the importing store assigns its own; so is the folded text, which
    // is computed anew.
    for (const Bookmark &bookmark : bookmarks())
        bookmarkItems.append(QJsonObject{{QStringLiteral("page"), bookmark.page},
                                         {QStringLiteral("title"), bookmark.title},
                                         {QStringLiteral("heading"), bookmark.heading},
                                         {QStringLiteral("scrollX"), bookmark.scroll.x()},
                                         {QStringLiteral("scrollY"), bookmark.scroll.y()},
                                         {QStringLiteral("created"), isoDate(bookmark.created)}});
    QJsonArray annotationItems;
    for (const Annotation &annotation : annotations())
        annotationItems.append(QJsonObject{{QStringLiteral("page"), annotation.page},
                                           {QStringLiteral("title"), annotation.title},
                                           {QStringLiteral("exact"), annotation.quote.exact},
                                           {QStringLiteral("prefix"), annotation.quote.prefix},
                                           {QStringLiteral("suffix"), annotation.quote.suffix},
                                           {QStringLiteral("start"), annotation.quote.start},
                                           {QStringLiteral("colour"), annotation.colour},
                                           {QStringLiteral("note"), annotation.note},
                                           {QStringLiteral("created"), isoDate(annotation.created)},
                                           {QStringLiteral("changed"), isoDate(annotation.changed)},
                                           {QStringLiteral("lost"), annotation.lost}});
    QJsonArray readItems;
    // Only the reads of the current term are exported. A QHash has no fixed order, so these items
    // may come in a different order each time.
    const QHash<QString, QDateTime> read = readPages();
    for (auto page = read.cbegin(); page != read.cend(); ++page)
        readItems.append(QJsonObject{{QStringLiteral("page"), page.key()}, {QStringLiteral("when"), isoDate(page.value())}});
    const QJsonObject root{{QStringLiteral("format"), exportFormat},      {QStringLiteral("version"), 1},
                           {QStringLiteral("bookmarks"), bookmarkItems}, {QStringLiteral("annotations"), annotationItems},
                           {QStringLiteral("read"), readItems}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

int StudentNotes::importJson(const QByteArray &json)
{
    // Everything is read and checked first: a file that is not such an
    // export changes nothing.
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parsed);
    // Valid JSON that is an array at the top is refused too.
    if (parsed.error != QJsonParseError::NoError || !document.isObject())
        notAnExport();
    const QJsonObject root = document.object();
    // The version must be exactly the number 1, the one exportJson() writes.
    if (root.value(QStringLiteral("format")).toString() != exportFormat || root.value(QStringLiteral("version")) != QJsonValue(1))
        notAnExport();

    QList<Bookmark> newBookmarks;
    for (const QJsonValue &value : requiredArray(root, QStringLiteral("bookmarks"))) {
        const QJsonObject item = requiredObject(value);
        Bookmark bookmark;
        bookmark.page = requiredText(item, QStringLiteral("page"), false);
        bookmark.title = requiredText(item, QStringLiteral("title"));
        bookmark.heading = requiredText(item, QStringLiteral("heading"));
        bookmark.scroll = QPointF(requiredNumber(item, QStringLiteral("scrollX"), 0), requiredNumber(item, QStringLiteral("scrollY"), 0));
        bookmark.created = requiredDate(item, QStringLiteral("created"));
        newBookmarks.append(bookmark);
    }
    QList<Annotation> newAnnotations;
    for (const QJsonValue &value : requiredArray(root, QStringLiteral("annotations"))) {
        const QJsonObject item = requiredObject(value);
        Annotation annotation;
        annotation.page = requiredText(item, QStringLiteral("page"), false);
        annotation.title = requiredText(item, QStringLiteral("title"));
        annotation.quote.exact = requiredText(item, QStringLiteral("exact"));
        annotation.quote.prefix = requiredText(item, QStringLiteral("prefix"));
        annotation.quote.suffix = requiredText(item, QStringLiteral("suffix"));
        annotation.quote.start = int(requiredNumber(item, QStringLiteral("start"), -1));
        // A colour outside 0 to 2 is brought to the nearer end and not refused: 7 becomes 2, -1
        // becomes 0.
        annotation.colour = std::clamp(int(requiredNumber(item, QStringLiteral("colour"), 0)), 0, 2);
        annotation.note = requiredText(item, QStringLiteral("note"));
        annotation.created = requiredDate(item, QStringLiteral("created"));
        annotation.changed = requiredDate(item, QStringLiteral("changed"), true);
        const QJsonValue lost = item.value(QStringLiteral("lost"));
        // Absent means false; any other type is refused, as toBool() would quietly turn it into
        // false.
        if (!lost.isUndefined() && !lost.isBool())
            notAnExport();
        annotation.lost = lost.toBool();
        newAnnotations.append(annotation);
    }
    QList<QPair<QString, QDateTime>> newReads;
    for (const QJsonValue &value : requiredArray(root, QStringLiteral("read"))) {
        const QJsonObject item = requiredObject(value);
        newReads.append({requiredText(item, QStringLiteral("page"), false), requiredDate(item, QStringLiteral("when"))});
    }

    // Reached only when the whole file has passed, so a refused import does not even create the
    // store.
    d->use(true);
    int added = 0;
    d->write([&] {
        // The lookups run inside the transaction and see rows inserted a moment ago, so an entry
        // that occurs twice in the file is added once.
        QSqlQuery bookmarkThere =
            d->prepare(QStringLiteral("SELECT 1 FROM bookmarks WHERE page = ? AND scroll_x = ? AND scroll_y = ? AND created = ?"));
        QSqlQuery addBookmark =
            d->prepare(QStringLiteral("INSERT INTO bookmarks (page, title, heading, scroll_x, scroll_y, created) VALUES (?, ?, ?, ?, ?, ?)"));
        for (const Bookmark &bookmark : std::as_const(newBookmarks)) {
            // Title and heading are not compared: a bookmark renamed since the export is
            // recognised and keeps its new name.
            d->exec(bookmarkThere, {bookmark.page, bookmark.scroll.x(), bookmark.scroll.y(), stored(bookmark.created)});
            if (bookmarkThere.next())
                continue;
            d->exec(addBookmark,
                    {bookmark.page, bookmark.title, bookmark.heading, bookmark.scroll.x(), bookmark.scroll.y(), stored(bookmark.created)});
            ++added;
        }
        QSqlQuery annotationThere = d->prepare(
            QStringLiteral("SELECT 1 FROM annotations WHERE page = ? AND created = ? AND exact = ? AND prefix = ? AND suffix = ?"));
        QSqlQuery addAnnotation = d->prepare(insertAnnotation);
        for (const Annotation &annotation : std::as_const(newAnnotations)) {
            // Colour and note are not compared either. An annotation already here stays as it is,
            // even if the file holds a newer note for it.
            d->exec(annotationThere,
                    {annotation.page, stored(annotation.created), annotation.quote.exact, annotation.quote.prefix, annotation.quote.suffix});
            if (annotationThere.next())
                continue;
            // Without a change date the creation date is stored for both, as in addAnnotation().
            d->exec(addAnnotation,
                    insertValues(annotation, annotation.created, annotation.changed.isValid() ? annotation.changed : annotation.created));
            ++added;
        }
        QSqlQuery readThere = d->prepare(QStringLiteral("SELECT 1 FROM reads WHERE page = ?"));
        QSqlQuery addRead = d->prepare(QStringLiteral("INSERT INTO reads (page, read_at) VALUES (?, ?) "
                                                      "ON CONFLICT (page) DO UPDATE SET read_at = max(read_at, excluded.read_at)"));
        for (const auto &[page, when] : std::as_const(newReads)) {
            // Asked first only for the count, since the insert below also succeeds for a page
            // already there. Such a page may get a later date but is not counted as added.
            d->exec(readThere, {page});
            if (!readThere.next())
                ++added;
            d->exec(addRead, {page, stored(when)});
        }
    });
    // For a file with two bookmarks, one of them known, and a read of a new page, this is 2;
    // importing the same file again gives 0.
    return added;
}

/*
 * Moves a course between a folder (a catalogue file and html/) and a PostgreSQL server, in both
 * directions. Publishing compares catalogue rows by id and pages by SHA-256, then writes the
 * differences in one server transaction. Exporting writes the pages first and the catalogue last.
 * The local copy is refreshed in two independent halves: updateCopy brings the pages up to date
 * through a manifest and a shared store, while CatalogueCopy rewrites the catalogue on a
 * background thread. Failures travel as exceptions up to the caller, or up to CatalogueCopy::run,
 * which logs them.
 */
#include "data/publish.h"

#include "data/connection.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/files.h"
#include "data/reading.h"
#include "data/serverschema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>
#include "data/logging.h"

namespace Publish {
namespace {

const QString component = QStringLiteral("Публикация учебника");

// The UUID keeps operations running at the same time, such as a page update and the catalogue
// thread, from using one connection name twice.
QString uniqueName(const QString &what)
{
    return what + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QSqlQuery run(const Connection &connection, const QString &sql, const QVariantList &values = {})
{
    return connection.execute(component, sql, values);
}

// A table's rows by id: the columns after the id, as stored.
using Rows = QHash<qint64, QVariantList>;

Rows readRows(const Connection &connection, const QString &table, const QStringList &columns)
{
    Rows rows;
    // Identifiers cannot be bound as values, so table and column names are spliced into the SQL;
    // they have to be constants of the program, not input. The id is column 0, which is why the
    // values start at 1.
    QSqlQuery query = run(connection, QStringLiteral("SELECT id, %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table));
    while (query.next()) {
        QVariantList values;
        for (int i = 1; i <= columns.size(); ++i)
            values << query.value(i);
        rows.insert(query.value(0).toLongLong(), values);
    }
    return rows;
}

// An odd course may keep the category as text; the server's column is a
// number, and a text that is none makes the entry hidden.
QVariant asNumber(const QVariant &value)
{
    // Blanks around the number are accepted: " 2 " gives 2, while "2a" or an empty text gives a
    // null of type Int.
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? QVariant(number) : QVariant(QMetaType(QMetaType::Int));
}

// Values are compared as text because two database drivers may return the same number in different
// types. Null is checked apart, since a null and an empty string both turn into an empty text.
bool sameRow(const QVariantList &a, const QVariantList &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).isNull() != b.at(i).isNull() || a.at(i).toString() != b.at(i).toString())
            return false;
    }
    return true;
}

// Makes the server's table hold the folder's rows, by id; answers the rows
// written and removed.
std::pair<int, int> syncTable(const Connection &from, const Connection &to, const QString &table, const QStringList &columns, bool numericLast)
{
    Rows wanted = readRows(from, table, columns);
    // Converted before the comparison below, so that a category kept as " 2 " equals the server's
    // 2 and its row is not written again at each publish.
    if (numericLast) {
        for (QVariantList &values : wanted)
            values.last() = asNumber(values.last());
    }
    // Both the deletions and the check for unchanged rows rely on this one snapshot, so the table
    // must already be locked against other writers, as toServer does.
    const Rows there = readRows(to, table, columns);
    int gone = 0;
    for (auto row = there.cbegin(); row != there.cend(); ++row) {
        if (!wanted.contains(row.key())) {
            run(to, QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table), {row.key()});
            ++gone;
        }
    }
    QStringList marks, updates;
    for (const QString &column : columns) {
        marks << QStringLiteral("?");
        updates << QStringLiteral("%1 = EXCLUDED.%1").arg(column);
    }
    // For setup this gives INSERT INTO setup (id, title, value) VALUES (?, ?, ?) ON CONFLICT (id)
    // DO UPDATE SET title = EXCLUDED.title, value = EXCLUDED.value. One statement thus serves new
    // and changed rows alike.
    const QString upsert = QStringLiteral("INSERT INTO %1 (id, %2) VALUES (?, %3) ON CONFLICT (id) DO UPDATE SET %4")
                               .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), updates.join(QStringLiteral(", ")));
    int written = 0;
    for (auto row = wanted.cbegin(); row != wanted.cend(); ++row) {
        if (there.contains(row.key()) && sameRow(there.value(row.key()), row.value()))
            continue;
        run(to, upsert, QVariantList{row.key()} + row.value());
        ++written;
    }
    // New rows made on the server go on after the highest id.
    run(to, QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), COALESCE((SELECT max(id) FROM %1), 0) + 1, false)").arg(table));
    return {written, gone};
}

// The same hexadecimal text is compared with the hash column of pages and names the file in the
// store, so its form must not change on one side alone.
QString hashOf(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Every regular file inside `html`, by its path there; links that lead out
// of the folder are not followed.
QStringList filesIn(const QString &html)
{
    QStringList paths;
    // The canonical path of a missing folder is empty, and the list is then empty too.
    const QString root = QFileInfo(html).canonicalFilePath();
    if (root.isEmpty())
        return paths;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString canonical = QFileInfo(path).canonicalFilePath();
        // The slash after the root matters: without it a link into "/c/html2" would pass for one
        // inside "/c/html". A link to a file within the folder is kept, under the link's own path.
        if (canonical.startsWith(root + QLatin1Char('/')) && QFileInfo(canonical).isFile())
            paths << QDir(root).relativeFilePath(path);
    }
    return paths;
}

void syncPages(const QString &html, const Connection &to, Summary &summary)
{
    // Only paths and hashes are fetched, so finding out what changed does not download the stored
    // pages.
    QHash<QString, QString> there;
    QSqlQuery stored = run(to, QStringLiteral("SELECT path, hash FROM pages"));
    while (stored.next())
        there.insert(stored.value(0).toString(), stored.value(1).toString());
    const QStringList paths = filesIn(html);
    for (const QString &path : paths) {
        QFile file(QDir(html).filePath(path));
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Файл «%1» не прочитан: %2").arg(file.fileName(), file.errorString()));
        const QByteArray bytes = file.readAll();
        const QString hash = hashOf(bytes);
        // A path the server lacks gives an empty string here, which equals no hash, so new files
        // go on to the upsert with the changed ones.
        if (there.value(path) == hash) {
            ++summary.pagesKept;
            continue;
        }
        run(to, QStringLiteral("INSERT INTO pages (path, bytes, hash) VALUES (?, ?, ?)"
                               " ON CONFLICT (path) DO UPDATE SET bytes = EXCLUDED.bytes, hash = EXCLUDED.hash"),
            {path, bytes, hash});
        ++summary.pagesSent;
    }
    const QSet<QString> present(paths.cbegin(), paths.cend());
    for (auto page = there.cbegin(); page != there.cend(); ++page) {
        if (!present.contains(page.key())) {
            run(to, QStringLiteral("DELETE FROM pages WHERE path = ?"), {page.key()});
            ++summary.pagesGone;
        }
    }
}

// "type" has to stay last, because syncTable converts the last column when numericLast is set.
// writeCatalogue uses both lists as well, so its CREATE TABLE statements must name the same
// columns.
const QStringList fileColumns{QStringLiteral("title"), QStringLiteral("filename"), QStringLiteral("type")};
const QStringList setupColumns{QStringLiteral("title"), QStringLiteral("value")};

} // namespace

Summary toServer(const QString &folder, const QString &uri)
{
    const QString database = QDir(folder).filePath(QString::fromLatin1(TDMDB::databaseFile));
    if (!QFileInfo(database).isFile())
        throw Error(QStringLiteral("В папке «%1» нет файла базы данных %2").arg(QDir::toNativeSeparators(folder), QString::fromLatin1(TDMDB::databaseFile)));
    return toServer(database, QDir(folder).filePath(QStringLiteral("html")), uri);
}

Summary toServer(const QString &database, const QString &html, const QString &uri)
{
    Connection from(uniqueName(QStringLiteral("publish-from")), QFileInfo(database).absoluteFilePath());
    from.open();
    Connection to(uniqueName(QStringLiteral("publish-to")), uri);
    to.openToPublish();
    Summary summary;
    to.inTransaction(component, [&] {
        // Comes before the lock because a new database has no tables to lock until this has made
        // them. It works on the connection whose transaction is open, so the tables belong to the
        // same all-or-nothing step as the rows.
        ServerSchema::migrateWithin(to.database());
        // Teachers' edits wait for the publish; students go on reading.
        run(to, QStringLiteral("LOCK TABLE files, setup, pages IN EXCLUSIVE MODE"));
        std::tie(summary.entries, summary.entriesGone) = syncTable(from, to, QStringLiteral("files"), fileColumns, true);
        // Settings gone from the folder are deleted as well, but Summary has no count for them, so
        // only the first number of the pair is used.
        summary.settings = syncTable(from, to, QStringLiteral("setup"), setupColumns, false).first;
        syncPages(html, to, summary);
    });
    return summary;
}

namespace {

// Thrown inside the catalogue's transaction when the copy is to stop.
struct Stopped
{
};

// The catalogue and settings read from `from` written into a new SQLite
// file at `database`, beside it first and renamed into place once whole.
// `stop`, when given, is looked at before each row: set, the file at
// `database` is left as it was and Stopped thrown.
void writeCatalogue(const Connection &from, const QString &database, const std::atomic<bool> *stop = nullptr)
{
    const QString partial = database + QStringLiteral(".part");
    // A partial file left by a killed run would already hold the tables, and CREATE TABLE would
    // fail on it.
    QFile::remove(partial);
    try {
        // Declared inside the try block so that it is destroyed before the file is renamed below
        // or removed in the handler.
        Connection to(uniqueName(QStringLiteral("copy-to")), partial);
        to.create();
        to.inTransaction(component, [&] {
            run(to, QStringLiteral("CREATE TABLE files (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, filename TEXT, type INTEGER)"));
            run(to, QStringLiteral("CREATE TABLE setup (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, value TEXT)"));
            for (const QString &table : {QStringLiteral("files"), QStringLiteral("setup")}) {
                const QStringList &columns = table == QLatin1String("files") ? fileColumns : setupColumns;
                const QString names = columns.join(QStringLiteral(", "));
                QSqlQuery rows = run(from, QStringLiteral("SELECT id, %1 FROM %2 ORDER BY id").arg(names, table));
                // One mark more than there are columns, for the id: files has three columns and
                // gets four marks.
                const QStringList marks(columns.size() + 1, QStringLiteral("?"));
                // Prepared once: a large catalogue is many rows.
                QSqlQuery insert(to.database());
                if (!insert.prepare(QStringLiteral("INSERT INTO %1 (id, %2) VALUES (%3)").arg(table, names, marks.join(QStringLiteral(", ")))))
                    to.fail(component, insert.lastError());
                while (rows.next()) {
                    // An exception rather than a return: it leaves inTransaction as a failure and
                    // passes the handler below, which removes the partial file. writeCatalogueCopy
                    // turns it into false.
                    if (stop && *stop)
                        throw Stopped();
                    // SELECT and INSERT both name the id first and then the same columns, so one
                    // index serves both.
                    for (int i = 0; i <= columns.size(); ++i)
                        insert.bindValue(i, rows.value(i));
                    if (!insert.exec())
                        to.fail(component, insert.lastError());
                }
            }
        });
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    // The first step to touch `database`; up to here all writing went to the partial file. A
    // non-empty answer from replaceFile means failure.
    if (!replaceFile(partial, database).isEmpty()) {
        QFile::remove(partial);
        throw Error(QStringLiteral("Файл «%1» не записан").arg(database));
    }
}

// The file `path` of html/ as a path inside `html`; a path from the server
// never leaves the folder.
QString pageTarget(const QString &html, const QString &path)
{
    // Cleaning comes first so that inner steps are folded before the test: "a/../x" becomes "x"
    // and is accepted, "a/../../x" becomes "../x" and is refused. A name that merely begins with
    // dots, such as "..x", still passes.
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty() || clean == QLatin1String(".") || QDir::isAbsolutePath(clean) || clean == QLatin1String("..")
        || clean.startsWith(QLatin1String("../")))
        throw Error(QStringLiteral("Путь «%1» на сервере ведёт за пределы папки учебника; ничего не записано").arg(path));
    return QDir(html).filePath(clean);
}

void writeFile(const QString &target, const QByteArray &bytes)
{
    // The result is not checked here: if the folder could not be made, opening the file fails just
    // below. QSaveFile writes to a temporary file, and the target keeps its old content until
    // commit succeeds.
    QDir().mkpath(QFileInfo(target).path());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Файл «%1» не записан: %2").arg(target, file.errorString()));
}

} // namespace

void toFolder(const QString &uri, const QString &folder)
{
    Connection from(uniqueName(QStringLiteral("export-from")), uri);
    // Opened before anything is made on disk, so a server that cannot be reached leaves no empty
    // folder behind.
    from.openReadOnly();
    const QString database = QDir(folder).absoluteFilePath(QString::fromLatin1(TDMDB::databaseFile));
    if (QFileInfo::exists(database))
        throw Error(QStringLiteral("В папке «%1» уже есть учебник (%2); ничего не записано")
                        .arg(QDir::toNativeSeparators(folder), QString::fromLatin1(TDMDB::databaseFile)));
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Папка «%1» не создана").arg(QDir::toNativeSeparators(folder)));
    // The files to take back if a later step throws. The catalogue is not listed, as
    // writeCatalogue removes its own partial file.
    QStringList written;
    try {
        const QString html = QDir(folder).absoluteFilePath(QStringLiteral("html"));
        QSqlQuery pages = run(from, QStringLiteral("SELECT path, bytes FROM pages ORDER BY path"));
        while (pages.next()) {
            const QString target = pageTarget(html, pages.value(0).toString());
            writeFile(target, pages.value(1).toByteArray());
            written << target;
        }
        // Last: a folder with its db.mdb is a whole course.
        writeCatalogue(from, database);
    } catch (...) {
        for (const QString &file : std::as_const(written))
            QFile::remove(file);
        throw;
    }
}

QString copyFolderFor(const QString &course)
{
    // A course's text may hold slashes and colons, so its hash from courseKey names the folder.
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/courses/") + courseKey(course);
}

QString storeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pages");
}

CopyUpdate updateCopy(const QString &uri, const QString &folder)
{
    Connection from(uniqueName(QStringLiteral("copy-from")), uri);
    from.openReadOnly();
    return updateCopy(from, folder);
}

CopyUpdate updateCopy(const Connection &from, const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Папка «%1» не создана").arg(QDir::toNativeSeparators(folder)));
    const QString html = QDir(folder).filePath(QStringLiteral("html"));
    const QString manifestPath = QDir(folder).filePath(QStringLiteral("pages.json"));
    // Page path to the hash last written there. A missing or malformed pages.json leaves this
    // empty, which is no error: each page is then written anew, from the store where it can be.
    QJsonObject manifest;
    {
        QFile file(manifestPath);
        if (file.open(QIODevice::ReadOnly))
            manifest = QJsonDocument::fromJson(file.readAll()).object();
    }
    QHash<QString, QString> wanted;
    QSqlQuery list = run(from, QStringLiteral("SELECT path, hash FROM pages"));
    while (list.next())
        wanted.insert(list.value(0).toString(), list.value(1).toString());

    CopyUpdate update;
    // Becomes the next manifest, so it takes a page only once its file is known to be in place.
    QJsonObject kept;
    const QDir store(storeFolder());
    for (auto page = wanted.cbegin(); page != wanted.cend(); ++page) {
        const QString target = pageTarget(html, page.key());
        const QString hash = page.value();
        // The manifest tells which content was written, and the file check catches a page deleted
        // since. The file's own bytes are not hashed again here.
        if (manifest.value(page.key()).toString() == hash && QFileInfo(target).isFile()) {
            kept.insert(page.key(), hash);
            continue;
        }
        // The store keeps each file once by what it holds; a file the
        // server sent for another page or course is not fetched again.
        const QString stored = store.filePath(hash);
        QByteArray bytes;
        QFile cached(stored);
        if (cached.open(QIODevice::ReadOnly)) {
            bytes = cached.readAll();
            cached.close();
        }
        // One test covers a file missing from the store (the bytes are empty) and one damaged
        // there. An empty page matches even without a stored file, and so needs no fetch.
        if (hashOf(bytes) != hash) {
            QSqlQuery one = run(from, QStringLiteral("SELECT bytes FROM pages WHERE path = ?"), {page.key()});
            if (!one.next())
                continue; // gone meanwhile
            bytes = one.value(0).toByteArray();
            // Checked before either write, so damaged bytes reach neither the store nor the copy.
            if (hashOf(bytes) != hash)
                throw Error(QStringLiteral("Файл «%1» пришёл с сервера повреждённым; копия учебника не обновлена").arg(page.key()));
            writeFile(stored, bytes);
            ++update.fetched;
        }
        writeFile(target, bytes);
        kept.insert(page.key(), hash);
    }
    // Goes by the old manifest, not by what lies in the folder, so files that updateCopy did not
    // record are left alone.
    for (auto page = manifest.constBegin(); page != manifest.constEnd(); ++page) {
        if (!wanted.contains(page.key())) {
            QFile::remove(pageTarget(html, page.key()));
            ++update.removed;
        }
    }
    // Written last. If a step above throws, the old manifest stays: a page recorded with hash A
    // but already replaced by B no longer matches, and the next run writes it again from the store
    // without fetching it.
    writeFile(manifestPath, QJsonDocument(kept).toJson(QJsonDocument::Compact));
    return update;
}

bool writeCatalogueCopy(const QString &uri, const QString &folder, const std::atomic<bool> &stop)
{
    Connection from(uniqueName(QStringLiteral("copy-from")), uri);
    // Has to precede the open. This function also runs on CatalogueCopy's thread, with nobody
    // there to answer a question.
    from.askNoPassword();
    from.openReadOnly();
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Папка «%1» не создана").arg(QDir::toNativeSeparators(folder)));
    try {
        writeCatalogue(from, QDir(folder).filePath(QString::fromLatin1(TDMDB::databaseFile)), &stop);
    } catch (const Stopped &) {
        return false;
    }
    return true;
}

CatalogueCopy::CatalogueCopy(const QString &uri, const QString &folder)
    : m_uri(uri)
    , m_folder(folder)
{
}

CatalogueCopy::~CatalogueCopy()
{
    // The flag must be set before the wait, or the wait would last for the whole copy. The thread
    // uses this object's members, so it has to end before they are destroyed. m_lock is not held
    // here, because run() needs it to finish.
    m_stop = true;
    if (m_thread)
        m_thread->wait();
}

void CatalogueCopy::start()
{
    const std::lock_guard<std::mutex> locked(m_lock);
    // Requests during a copy only raise a flag, so three calls while one is being written lead to
    // a single further copy.
    if (m_running) {
        m_again = true;
        return;
    }
    // Waiting with m_lock held cannot deadlock: m_running is cleared in run() under the same lock
    // just before it returns, so by now the thread needs the lock no more.
    if (m_thread)
        m_thread->wait(); // done: it only waits to be joined
    // Set under the lock before the thread exists, so another start() cannot make a second one.
    m_running = true;
    m_thread.reset(QThread::create([this] { run(); }));
    // Idle time only (SCHED_IDLE): the window and its lists come first.
    m_thread->start(QThread::IdlePriority);
}

bool CatalogueCopy::isRunning() const
{
    const std::lock_guard<std::mutex> locked(m_lock);
    return m_running;
}

void CatalogueCopy::run()
{
    for (;;) {
        // An exception leaving the thread's function would end the program. Stopped does not get
        // this far, as writeCatalogueCopy has already turned it into false.
        try {
            writeCatalogueCopy(m_uri, m_folder, m_stop);
        } catch (const std::exception &error) {
            // The copy is kept as it was; the next change or start tries again.
            qCWarning(lcServer, "the course's copy: %s", error.what());
        }
        // Taken only after the copy, so start() and isRunning() do not wait for one. Looking at
        // m_again and clearing m_running under one lock loses no request: start() either raises
        // the flag in time to be seen here, or finds m_running false and makes a new thread.
        const std::lock_guard<std::mutex> locked(m_lock);
        if (!m_again || m_stop) {
            m_running = false;
            return;
        }
        // Cleared before the next copy begins, so a request arriving during that copy counts
        // again.
        m_again = false;
    }
}

QString describe(const Summary &summary)
{
    // Each arg() fills the lowest number left, so the calls have to follow the order of %1 to %6.
    return QStringLiteral("Записей каталога изменено: %1, удалено: %2; настроек: %3; файлов отправлено: %4, без изменений: %5, удалено: %6")
        .arg(summary.entries)
        .arg(summary.entriesGone)
        .arg(summary.settings)
        .arg(summary.pagesSent)
        .arg(summary.pagesKept)
        .arg(summary.pagesGone);
}

} // namespace Publish

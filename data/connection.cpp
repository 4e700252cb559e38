/*
 * Gives the program a named Qt SQL connection to a course kept in an SQLite file, an Access file
 * or a PostgreSQL database. Opening picks the driver and the mode, checks that the course's tables
 * are there and settles whether writing is allowed; inTransaction() asks that flag before it
 * begins. Statements get their handle from database(), which reopens a server connection that
 * fail() has marked as lost. Failures leave as DatabaseError with a text chosen by SQLite code or
 * SQLSTATE. Passwords, the questions to the user and the lock timeout are shared by the whole
 * process.
 */
#include "data/connection.h"

#include "data/accessimport.h"
#include "data/errors.h"
#include "data/serverschema.h"
#include "data/serveruri.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QMutex>
#include <QThread>
#include <QCoreApplication>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <unistd.h>

namespace {

// SQLite's primary result codes that deserve words of their own.
enum SqliteCode { Busy = 5, Locked = 6, ReadOnly = 8, Corrupt = 11, Full = 13, CantOpen = 14, NotADb = 26 };

const QString readOnlyText = QStringLiteral("База данных доступна только для чтения");

// Milliseconds, for SQLite's busy wait and the server's lock_timeout alike. Read when a connection
// opens, so a new value does not reach those already open.
std::chrono::milliseconds busyTimeoutSetting{5000};

// One question for all connections. While none is set, an Access file is not converted but read
// through a copy.
std::function<bool()> &accessQuestion()
{
    static std::function<bool()> question;
    return question;
}

std::function<QString(const QString &)> &passwordQuestion()
{
    static std::function<QString(const QString &)> question;
    return question;
}

// Passwords given for server courses this run, by URI, for every connection
// to the same course (the search reads on a thread of its own). Never written
// anywhere.
struct Passwords
{
    // Guards both collections below. It is held for a lookup or an insertion, not while the user
    // is being asked or a server is awaited.
    QMutex mutex;
    QHash<QString, QString> byUri;
    // Asked for and not given: not asked for again this run.
    QSet<QString> declined;
};

Passwords &passwords()
{
    static Passwords kept;
    return kept;
}

// A value in libpq's keyword='value' form.
QString conninfoValue(const QString &value)
{
    QString text = value;
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

int sqliteCode(const QSqlError &error)
{
    // Extended codes keep the primary one in their low byte: 1032 & 0xff is 8, ReadOnly. An error
    // without a number gives 0, which matches none of the named codes.
    return error.nativeErrorCode().toInt() & 0xff;
}

QString providerText(const QSqlError &error)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    return text;
}

bool canWrite(const QString &path)
{
    // Asks the system itself, so a file on a volume mounted read-only counts as not writable
    // whatever its permission bits say.
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// What every session on a server starts with: a write waits for another's
// lock as long as on a file, then fails with a clear error, never hangs.
QString sessionSettings()
{
    return QStringLiteral("SET lock_timeout = %1").arg(Connection::busyTimeout().count());
}

// The statement failed because the server went away, not for what it asked.
bool connectionLost(const QString &state)
{
    // A failed connection has no SQLSTATE at all; class 08 is connection trouble, and 57P covers a
    // server that is shutting down or starting up.
    return state.isEmpty() || state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P"));
}

// The header's read and write versions are 2 in a file kept in WAL mode.
bool isWal(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The two versions are the bytes at 18 and 19, hence 20 bytes. A shorter file, an empty one
    // included, does not count as WAL.
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.at(18) == 2 && header.at(19) == 2;
}

} // namespace

QString quotedIdentifier(const QString &identifier)
{
    QString text = identifier;
    // A quote inside the name is doubled, as SQL asks: a"b becomes "a""b".
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

Connection::Connection(const QString &name, const QString &course)
    : m_name(name)
    , m_fileName(course)
    , m_server(ServerUri::isServer(course))
{
}

Connection::~Connection()
{
    if (QSqlDatabase::contains(m_name)) {
        // The handle is a temporary that is gone by the end of this line; Qt wants none left in
        // use when the connection is removed.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
}

QString Connection::absolutePath() const
{
    // A relative path is resolved against the current folder at each call; a server's address
    // passes through as it is.
    return m_server ? m_fileName : QDir::current().absoluteFilePath(m_fileName);
}

QString Connection::shownName() const
{
    return m_server ? ServerUri::withoutPassword(m_fileName) : absolutePath();
}

void Connection::setAccessQuestion(std::function<bool()> question)
{
    accessQuestion() = std::move(question);
}

void Connection::setPasswordQuestion(std::function<QString(const QString &)> question)
{
    passwordQuestion() = std::move(question);
}

QString Connection::openedPath() const
{
    // m_copy is set only while an Access file is read through its copy. Error texts still name the
    // course's own file, by absolutePath().
    return m_copy.isEmpty() ? absolutePath() : m_copy;
}

// Returns the same path when the file was converted in place, or the path of a copy; open() tells
// the two cases apart by comparing. An Access file without the course's tables is refused before
// the user is asked and before anything is converted.
QString Connection::fromAccess(const QString &path)
{
    try {
        // Read whole before anything is asked or written.
        const QStringList tables = AccessImport::tablesOf(path);
        for (const char *table : {"files", "setup"}) {
            if (!tables.contains(QLatin1String(table)))
                throw DatabaseError(m_name,
                                    QStringLiteral("В файле «%1» (формат Access) нет таблицы «%2»: это не база данных учебника")
                                        .arg(path, QLatin1String(table)));
        }
        if (canWrite(path) && canWrite(QFileInfo(path).absolutePath())) {
            // The answer is kept in the connection, so opening again does not repeat the question.
            // It is asked only when both the file and its folder can be written, as the conversion
            // replaces the file where it lies.
            if (!m_convertAccess)
                m_convertAccess = accessQuestion() && accessQuestion()();
            if (*m_convertAccess) {
                AccessImport::convertInPlace(path);
                return path;
            }
        }
        return AccessImport::cachedCopy(path);
    } catch (const DatabaseError &) {
        throw;
    } catch (const Error &error) {
        // Other errors are given this connection's name, so that callers of open() meet the same
        // type for an Access file as for any other.
        throw DatabaseError(m_name, error.message());
    }
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Connection::database() const
{
    // False keeps Qt from opening the connection by itself: reopening is decided below, and only
    // for a lost server.
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    // Once the server is back, the next statement finds it.
    if (m_lost && db.open()) {
        m_lost = false;
        // The new session starts with the server's defaults, so the lock timeout has to be set
        // again.
        QSqlQuery(db).exec(sessionSettings());
    }
    return db;
}

void Connection::close()
{
    // A connection closed on purpose must stay closed; with the mark left on, database() would
    // open it again.
    m_lost = false;
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::database(m_name, false).close();
}

QString Connection::checkedPath() const
{
    const QString path = absolutePath();
    const QFileInfo info(path);
    if (!info.exists())
        throw DatabaseError(m_name, QStringLiteral("Файл базы данных «%1» не найден").arg(path));
    if (!info.isFile())
        throw DatabaseError(m_name, QStringLiteral("«%1» не является файлом базы данных").arg(path));
    if (!info.isReadable())
        throw DatabaseError(m_name, QStringLiteral("Нет доступа на чтение к файлу базы данных «%1»").arg(path));
    return path;
}

void Connection::open()
{
    if (isOpen())
        return;
    if (m_server) {
        openServer(false, true);
        return;
    }
    const QString path = checkedPath();
    m_copy.clear();
    if (AccessImport::formatOf(path) != AccessImport::Format::None) {
        // A different path means a copy. m_copy has to be set before openAs(), which finds the
        // file through openedPath(). The copy is read-only because changes to it would not reach
        // the Access file. The same path means the file is SQLite by now and goes on below like
        // any other.
        if (const QString copy = fromAccess(path); copy != path) {
            m_copy = copy;
            openAs(QStringLiteral("mode=ro"));
            m_readOnly = true;
            return;
        }
    }

    // A write needs the file and, for its journal, the folder. Where either
    // cannot be written the file is opened read-only, so nothing is created
    // beside it.
    bool readOnly = !canWrite(path) || !canWrite(QFileInfo(path).absolutePath());
    if (!readOnly) {
        // mode=rw: open an existing file only, never create one.
        QStringList tables;
        const QSqlError error = tryOpen(QStringLiteral("mode=rw"), tables);
        // Two codes are not final, since such a file may still open for reading: with 14,
        // CantOpen, the code goes on to openUnwritable(), while 26, NotADb, fails here.
        const int code = sqliteCode(error);
        if (error.isValid() && code != ReadOnly && code != CantOpen)
            fail(m_name, error);
        readOnly = error.isValid();
        if (!readOnly)
            requireTables(tables, QStringLiteral("В файле «%1»").arg(path));
    }
    if (readOnly)
        openUnwritable(path);
    m_readOnly = readOnly;
}

bool Connection::serves(const QString &uri, int seconds)
{
    // The random name keeps the probe apart from other connections, and its destructor removes it
    // again. It may not ask for a password, so no window appears during the check.
    Connection probe(QStringLiteral("probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces), uri);
    probe.m_connectTimeout = seconds;
    probe.m_asksPassword = false;
    try {
        // The course's tables are required too: a server that answers but holds no course does not
        // pass.
        probe.openReadOnly();
        return true;
    } catch (const Error &) {
        // A server that asks for a password answers.
        return probe.m_passwordWanted;
    }
}

bool Connection::passwordDeclined(const QString &uri)
{
    Passwords &kept = passwords();
    QMutexLocker lock(&kept.mutex);
    return kept.declined.contains(uri);
}

void Connection::reopen(const QString &course)
{
    const QString before = m_fileName;
    // Remembered because opening overwrites it: if the new course fails, the former one comes back
    // in the mode it had, and the caller still gets the new course's error.
    const bool readOnly = m_readOnly;
    // Another engine is another driver under the same name.
    close();
    QSqlDatabase::removeDatabase(m_name);
    m_fileName = course;
    m_server = ServerUri::isServer(course);
    m_copy.clear();
    m_readOnly = false;
    try {
        open();
    } catch (...) {
        close();
        QSqlDatabase::removeDatabase(m_name);
        m_fileName = before;
        m_server = ServerUri::isServer(before);
        if (readOnly)
            openReadOnly();
        else
            open();
        throw;
    }
}

void Connection::openToPublish()
{
    if (!m_server)
        throw DatabaseError(m_name, QStringLiteral("«%1» не является адресом учебника на сервере (postgresql://…)").arg(m_fileName));
    // The course's tables are not required here, as the database may still be empty before a first
    // publishing.
    if (!isOpen())
        openServer(false, false);
}

void Connection::openReadOnly()
{
    if (isOpen())
        return;
    if (m_server) {
        openServer(true, true);
        return;
    }
    const QString path = checkedPath();
    m_copy.clear();
    m_readOnly = true;
    if (!canWrite(path) || !canWrite(QFileInfo(path).absolutePath())) {
        openUnwritable(path);
        return;
    }
    openAs(QStringLiteral("mode=ro"));
}

void Connection::openUnwritable(const QString &path)
{
    // A WAL file is read through its -shm index; where there is none, one
    // would have to be made beside the file: it is read as unchanging.
    const bool withoutIndex = isWal(path) && !QFileInfo::exists(path + QStringLiteral("-shm"));
    // With immutable=1 SQLite takes no locks and does not look for changes, so it is kept for this
    // one case; elsewhere another program may be writing to the file.
    openAs(withoutIndex ? QStringLiteral("mode=ro&immutable=1") : QStringLiteral("mode=ro"));
}

void Connection::openAs(const QString &mode)
{
    QStringList tables;
    if (const QSqlError error = tryOpen(mode, tables); error.isValid())
        fail(m_name, error);
    requireTables(tables, QStringLiteral("В файле «%1»").arg(openedPath()));
}

// Returns the error instead of throwing, so that open() can fall back to reading; an invalid
// QSqlError means success. On success the names of the file's tables are added to the list.
QSqlError Connection::tryOpen(const QString &mode, QStringList &tables)
{
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    const QString path = openedPath();
    if (!openFile(db, path, mode))
        return db.lastError();

    // Opening is lazy in SQLite: read the schema now so that a file of
    // another format is refused here, before anything uses it.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        const QSqlError error = query.lastError();
        // Finished before the close, so that no statement still holds the database.
        query.finish();
        db.close();
        return error;
    }
    while (query.next())
        tables << query.value(0).toString();
    query.finish();
    return {};
}

void Connection::requireTables(const QStringList &tables, const QString &where)
{
    for (const char *table : {"files", "setup"}) {
        if (!tables.contains(QLatin1String(table))) {
            // Closed before the throw: left open, the connection would make the next open() return
            // at once, as if the course were there.
            database().close();
            throw DatabaseError(m_name, QStringLiteral("%1 нет таблицы «%2»: это не база данных учебника").arg(where, QLatin1String(table)));
        }
    }
}

void Connection::openServer(bool readOnly, bool courseRequired)
{
    QList<std::pair<QString, QString>> parameters;
    try {
        parameters = ServerUri::parameters(m_fileName);
    } catch (const Error &error) {
        throw DatabaseError(m_name, error.message());
    }
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    if (!db.isValid())
        throw DatabaseError(m_name, QStringLiteral("Не установлен драйвер PostgreSQL для Qt (пакет libqt6sql6-psql): учебник на сервере открыть нельзя"));

    // Qt hands the options to libpq with every ";" made a space.
    QStringList options;
    bool timeout = false;
    bool named = false;
    for (const auto &[key, value] : std::as_const(parameters)) {
        if (value.contains(QLatin1Char(';')))
            throw DatabaseError(m_name, QStringLiteral("Адрес учебника на сервере «%1» содержит знак «;»: такой адрес не поддерживается").arg(shownName()));
        options << key + QLatin1Char('=') + conninfoValue(value);
        if (key == QLatin1String("dbname"))
            db.setDatabaseName(value); // named in messages
        // A value given in the address wins over the default added below.
        timeout = timeout || key == QLatin1String("connect_timeout");
        named = named || key == QLatin1String("application_name");
    }
    // A server that does not answer is reported, not waited for.
    if (!timeout)
        options << QStringLiteral("connect_timeout='%1'").arg(m_connectTimeout);
    if (!named)
        options << QStringLiteral("application_name='textbook'");
    db.setConnectOptions(options.join(QLatin1Char(' ')));

    Passwords &kept = passwords();
    {
        QMutexLocker lock(&kept.mutex);
        // A course with no password kept gets a null one, and the server's answer then shows
        // whether it wants any.
        db.setPassword(kept.byUri.value(m_fileName));
    }
    // A password is asked for only where the server wants one and only on
    // the window's thread; a wrong one is asked for again, three times.
    const bool mayAsk = m_asksPassword && passwordQuestion() && QCoreApplication::instance()
                        && QThread::currentThread() == QCoreApplication::instance()->thread() && !passwordDeclined(m_fileName);
    // The first failure leads to a question only when the message says that no password was
    // supplied; later ones when it mentions a password at all. With asked at 0, 1 and 2 the user
    // is asked; at 3 the error goes out, so there are three questions and at most four attempts.
    for (int asked = 0; !db.open(); ++asked) {
        const QSqlError error = db.lastError();
        const bool wantsPassword = providerText(error).contains(QLatin1String("no password supplied"))
                                   || (asked > 0 && providerText(error).contains(QLatin1String("password")));
        m_passwordWanted = wantsPassword;
        if (!wantsPassword || !mayAsk || asked == 3)
            fail(m_name, error);
        const QString password = passwordQuestion()(shownName());
        // Null means the user cancelled; an empty string is an answer and is tried. The refusal is
        // remembered, so the next opening of this address does not ask.
        if (password.isNull()) {
            QMutexLocker lock(&kept.mutex);
            kept.declined.insert(m_fileName);
            throw DatabaseError(m_name, QStringLiteral("Подключение к серверу учебника «%1» отменено").arg(shownName()));
        }
        db.setPassword(password);
        // Released at the end of this pass, before the next attempt waits for the server.
        QMutexLocker lock(&kept.mutex);
        kept.byUri.insert(m_fileName, password);
    }
    if (QSqlQuery query(db); !query.exec(sessionSettings()))
        fail(m_name, query.lastError());
    // Publishing skips this check. The role is looked at only where the table files exists, so an
    // empty database is not taken for a student's.
    if (courseRequired)
        requireTables(db.tables(), QStringLiteral("В базе данных «%1»").arg(shownName()));

    // A role that may not change the catalogue reads only.
    m_readOnly = readOnly || (db.tables().contains(QStringLiteral("files")) && ServerSchema::isStudent(db));
}

std::chrono::milliseconds Connection::busyTimeout()
{
    return busyTimeoutSetting;
}

void Connection::setBusyTimeout(std::chrono::milliseconds timeout)
{
    busyTimeoutSetting = timeout;
}

bool Connection::openFile(QSqlDatabase &db, const QString &path, const QString &mode)
{
    // The path is percent-encoded because a ? or # in a name would end it within the URI: "/a
    // b?.db" with mode=ro gives "file:/a%20b%3F.db?mode=ro". Slashes stay as they are.
    const QString uri = QStringLiteral("file:") + QString::fromUtf8(QUrl::toPercentEncoding(path, "/")) + QLatin1Char('?') + mode;
    db.setDatabaseName(uri);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout().count()));
    return db.open();
}

void Connection::create()
{
    const QString path = absolutePath();
    if (m_server || QFileInfo::exists(path))
        throw DatabaseError(m_name, QStringLiteral("Файл «%1» уже существует: новая база данных не создана").arg(path));
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    // rwc lets SQLite create the file. No tables are made here, so a later opening is refused
    // until files and setup are in it.
    if (!openFile(db, path, QStringLiteral("mode=rwc")))
        fail(m_name, db.lastError());
    m_copy.clear();
    m_readOnly = false;
}

// Does nothing on a writable connection. The reason for being read-only picks the text: a role on
// the server, a copy of an Access file, or the file itself.
void Connection::requireWritable(const QString &component) const
{
    if (m_readOnly && m_server)
        throw DatabaseError(component, studentReadOnlyText);
    if (m_readOnly && isAccessCopy())
        throw DatabaseError(component, accessReadOnlyText + QStringLiteral("; изменения не сохранены"));
    if (m_readOnly)
        throw DatabaseError(component, QStringLiteral("%1 («%2»); изменения не сохранены").arg(readOnlyText, absolutePath()));
}

// Either all of the writes take effect or none do, and an exception from them reaches the caller
// after the rollback. The writes must not start another transaction on this connection: SQLite
// refuses a BEGIN inside one.
void Connection::inTransaction(const QString &component, const std::function<void()> &writes) const
{
    requireWritable(component);
    QSqlDatabase db = database();
    const auto run = [&db](const QString &statement) {
        QSqlQuery query(db);
        return query.exec(statement) ? QSqlError() : query.lastError();
    };
    // IMMEDIATE: the write lock is taken, or waited for, before the first
    // write. A server locks the rows written as they are written.
    if (const QSqlError error = run(m_server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")); error.isValid())
        fail(component, error);
    try {
        writes();
        // A COMMIT that fails, for instance on a busy file, can leave the transaction open. The
        // throw from fail() leads to the rollback below, which ends it.
        if (const QSqlError error = run(QStringLiteral("COMMIT")); error.isValid())
            fail(component, error);
    } catch (...) {
        // Its own result is ignored, so that the first error is the one reported.
        run(QStringLiteral("ROLLBACK"));
        throw;
    }
}

QString Connection::fileText(const QSqlError &error) const
{
    const QString path = absolutePath();
    switch (sqliteCode(error)) {
    // Reached only after SQLite has waited for the busy timeout.
    case Busy:
    case Locked:
        return QStringLiteral("База данных «%1» занята другой программой; операция не выполнена, повторите попытку позже").arg(path);
    case ReadOnly:
        return QStringLiteral("%1 («%2»); изменения не сохранены").arg(readOnlyText, path);
    case Corrupt:
    case NotADb:
        return QStringLiteral("Файл «%1» повреждён или не является базой данных учебника").arg(path);
    case Full:
        return QStringLiteral("Недостаточно места на диске для записи в базу данных «%1»").arg(path);
    case CantOpen:
        return QStringLiteral("Не удаётся открыть файл базы данных «%1»").arg(path);
    default:
        return QStringLiteral("Ошибка базы данных «%1»").arg(path);
    }
}

// By the statement's SQLSTATE; a connection that failed has none.
QString Connection::serverText(const QSqlError &error) const
{
    const QString state = error.nativeErrorCode();
    const QString course = shownName();
    if (state == QLatin1String("42501"))
        return studentReadOnlyText;
    // A serialization failure, a deadlock, and a lock not granted within lock_timeout: each may
    // pass on another try.
    if (state == QLatin1String("40001") || state == QLatin1String("40P01") || state == QLatin1String("55P03"))
        return QStringLiteral("Учебник «%1» сейчас изменяет другой пользователь; операция не выполнена, повторите попытку позже").arg(course);
    if (state == QLatin1String("25006"))
        return QStringLiteral("%1 («%2»); изменения не сохранены").arg(readOnlyText, course);
    if (state == QLatin1String("53100"))
        return QStringLiteral("Недостаточно места на сервере для записи в учебник «%1»").arg(course);
    if (state.startsWith(QLatin1String("28")))
        return QStringLiteral("Сервер учебника «%1» не принял имя пользователя или пароль").arg(course);
    if (state == QLatin1String("3D000"))
        return QStringLiteral("На сервере нет базы данных учебника «%1»").arg(course);
    if (connectionLost(state))
        return QStringLiteral("Нет связи с сервером учебника «%1»; операция не выполнена, повторите попытку позже").arg(course);
    return QStringLiteral("Ошибка базы данных «%1»").arg(course);
}

QSqlQuery Connection::execute(const QString &component, const QString &statement, const QVariantList &values) const
{
    QSqlQuery query(database());
    // Rows can be read once, from first to last; in return Qt need not keep those already passed.
    query.setForwardOnly(true);
    // Without values the statement goes out unprepared, so a ? in it is not taken for a
    // placeholder.
    if (values.isEmpty()) {
        if (!query.exec(statement))
            fail(component, query.lastError());
        return query;
    }
    if (!query.prepare(statement))
        fail(component, query.lastError());
    // Bound by position: the first value goes to the first ?, and so on.
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        fail(component, query.lastError());
    return query;
}

// Never returns, and callers rely on that: they go on after an error check without a return of
// their own. The program's text comes first, then the driver's in brackets when there is one.
void Connection::fail(const QString &component, const QSqlError &error) const
{
    // A connection the server dropped stays dead: closed, it is opened again
    // on next use (database()).
    if (m_server && connectionLost(error.nativeErrorCode()) && isOpen()) {
        // Closed before the mark is set: with m_lost already true, database() could open the
        // connection anew inside this very call.
        database().close();
        m_lost = true;
    }
    QString text = m_server ? serverText(error) : fileText(error);
    const QString detail = providerText(error);
    if (!detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(detail);
    throw DatabaseError(component, text);
}

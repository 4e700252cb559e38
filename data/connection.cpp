#include "data/connection.h"

#include "data/accessimport.h"
#include "data/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QUrl>
#include <unistd.h>

namespace {

// SQLite's primary result codes that deserve words of their own.
enum SqliteCode { Busy = 5, Locked = 6, ReadOnly = 8, Corrupt = 11, Full = 13, CantOpen = 14, NotADb = 26 };

const QString readOnlyText = QStringLiteral("База данных доступна только для чтения");

std::function<bool()> &accessQuestion()
{
    static std::function<bool()> question;
    return question;
}

int sqliteCode(const QSqlError &error)
{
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
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// The header's read and write versions are 2 in a file kept in WAL mode.
bool isWal(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.at(18) == 2 && header.at(19) == 2;
}

} // namespace

Connection::Connection(const QString &name, const QString &fileName)
    : m_name(name)
    , m_fileName(fileName)
{
}

Connection::~Connection()
{
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
}

QString Connection::absolutePath() const
{
    return QDir::current().absoluteFilePath(m_fileName);
}

void Connection::setAccessQuestion(std::function<bool()> question)
{
    accessQuestion() = std::move(question);
}

QString Connection::openedPath() const
{
    return m_copy.isEmpty() ? absolutePath() : m_copy;
}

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
        throw DatabaseError(m_name, error.message());
    }
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

void Connection::close()
{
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
    const QString path = checkedPath();
    m_copy.clear();
    if (AccessImport::formatOf(path) != AccessImport::Format::None) {
        if (const QString copy = fromAccess(path); copy != path) {
            m_copy = copy;
            if (const QSqlError error = tryOpen(QStringLiteral("mode=ro")); error.isValid())
                fail(m_name, error);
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
        const QSqlError error = tryOpen(QStringLiteral("mode=rw"));
        const int code = sqliteCode(error);
        if (error.isValid() && code != ReadOnly && code != CantOpen)
            fail(m_name, error);
        readOnly = error.isValid();
    }
    if (readOnly)
        openUnwritable(path);
    m_readOnly = readOnly;
}

void Connection::openReadOnly()
{
    if (isOpen())
        return;
    const QString path = checkedPath();
    m_copy.clear();
    m_readOnly = true;
    if (!canWrite(path) || !canWrite(QFileInfo(path).absolutePath())) {
        openUnwritable(path);
        return;
    }
    if (const QSqlError error = tryOpen(QStringLiteral("mode=ro")); error.isValid())
        fail(m_name, error);
}

void Connection::openUnwritable(const QString &path)
{
    // A WAL file is read through its -shm index; where there is none, one
    // would have to be made beside the file: it is read as unchanging.
    const bool withoutIndex = isWal(path) && !QFileInfo::exists(path + QStringLiteral("-shm"));
    if (const QSqlError error = tryOpen(withoutIndex ? QStringLiteral("mode=ro&immutable=1") : QStringLiteral("mode=ro")); error.isValid())
        fail(m_name, error);
}

QSqlError Connection::tryOpen(const QString &mode)
{
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    const QString path = openedPath();
    const QString uri = QStringLiteral("file:") + QString::fromUtf8(QUrl::toPercentEncoding(path, "/")) + QLatin1Char('?') + mode;
    db.setDatabaseName(uri);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open())
        return db.lastError();

    // Opening is lazy in SQLite: read the schema now so that a file of
    // another format is refused here, before anything uses it.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        const QSqlError error = query.lastError();
        query.finish();
        db.close();
        return error;
    }
    QStringList tables;
    while (query.next())
        tables << query.value(0).toString();
    query.finish();
    for (const char *table : {"files", "setup"}) {
        if (!tables.contains(QLatin1String(table))) {
            db.close();
            throw DatabaseError(
                m_name, QStringLiteral("В файле «%1» нет таблицы «%2»: это не база данных учебника").arg(path, QLatin1String(table)));
        }
    }
    return {};
}

void Connection::requireWritable(const QString &component) const
{
    if (m_readOnly && isAccessCopy())
        throw DatabaseError(component, accessReadOnlyText + QStringLiteral("; изменения не сохранены"));
    if (m_readOnly)
        throw DatabaseError(component, QStringLiteral("%1 («%2»); изменения не сохранены").arg(readOnlyText, absolutePath()));
}

void Connection::inTransaction(const QString &component, const std::function<void()> &writes) const
{
    requireWritable(component);
    QSqlDatabase db = database();
    const auto run = [&db](const QString &statement) {
        QSqlQuery query(db);
        return query.exec(statement) ? QSqlError() : query.lastError();
    };
    // IMMEDIATE: the write lock is taken, or waited for, before the first write.
    if (const QSqlError error = run(QStringLiteral("BEGIN IMMEDIATE")); error.isValid())
        fail(component, error);
    try {
        writes();
        if (const QSqlError error = run(QStringLiteral("COMMIT")); error.isValid())
            fail(component, error);
    } catch (...) {
        run(QStringLiteral("ROLLBACK"));
        throw;
    }
}

void Connection::fail(const QString &component, const QSqlError &error) const
{
    const QString path = absolutePath();
    QString text;
    switch (sqliteCode(error)) {
    case Busy:
    case Locked:
        text = QStringLiteral("База данных «%1» занята другой программой; операция не выполнена, повторите попытку позже").arg(path);
        break;
    case ReadOnly:
        text = QStringLiteral("%1 («%2»); изменения не сохранены").arg(readOnlyText, path);
        break;
    case Corrupt:
    case NotADb:
        text = QStringLiteral("Файл «%1» повреждён или не является базой данных учебника").arg(path);
        break;
    case Full:
        text = QStringLiteral("Недостаточно места на диске для записи в базу данных «%1»").arg(path);
        break;
    case CantOpen:
        text = QStringLiteral("Не удаётся открыть файл базы данных «%1»").arg(path);
        break;
    default:
        text = QStringLiteral("Ошибка базы данных «%1»").arg(path);
        break;
    }
    const QString detail = providerText(error);
    if (!detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(detail);
    throw DatabaseError(component, text);
}

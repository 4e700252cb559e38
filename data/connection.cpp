#include "data/connection.h"

#include "data/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QUrl>

namespace {

// SQLite's primary result codes that deserve words of their own.
enum SqliteCode { Busy = 5, Locked = 6, ReadOnly = 8, Corrupt = 11, Full = 13, CantOpen = 14, NotADb = 26 };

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

void Connection::open()
{
    if (isOpen())
        return;
    const QString path = absolutePath();
    const QFileInfo info(path);
    if (!info.exists())
        throw DatabaseError(m_name, QStringLiteral("Файл базы данных «%1» не найден").arg(path));
    if (!info.isFile())
        throw DatabaseError(m_name, QStringLiteral("«%1» не является файлом базы данных").arg(path));
    if (!info.isReadable())
        throw DatabaseError(m_name, QStringLiteral("Нет доступа на чтение к файлу базы данных «%1»").arg(path));

    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    // mode=rw: open an existing file only, never create one.
    const QString uri = QStringLiteral("file:") + QString::fromUtf8(QUrl::toPercentEncoding(path, "/")) + QStringLiteral("?mode=rw");
    db.setDatabaseName(uri);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open())
        fail(m_name, db.lastError());

    // Opening is lazy in SQLite: read the schema now so that a file of
    // another format is refused here, before anything uses it.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        const QSqlError error = query.lastError();
        query.finish();
        db.close();
        fail(m_name, error);
    }
    QStringList tables;
    while (query.next())
        tables << query.value(0).toString();
    query.finish();
    for (const char *table : {"files", "setup"}) {
        if (!tables.contains(QLatin1String(table))) {
            db.close();
            throw DatabaseError(m_name, QStringLiteral("В файле «%1» нет таблицы «%2»: это не база данных учебника").arg(path, QLatin1String(table)));
        }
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
        text = QStringLiteral("База данных «%1» доступна только для чтения; изменения не сохранены").arg(path);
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

#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// The one way to open a course's database: the SQLite file of a course
// folder, or a database on a PostgreSQL server named by a postgresql:// URI
// (data/serveruri.h). The file is opened for reading and writing and is never
// created; a file that is missing, not SQLite or without the textbook's
// tables is refused with a clear error and left untouched. A file that cannot
// be written (read-only media, no rights) is opened read-only, and nothing is
// then written beside it.
//
// A course kept in Access format is converted to SQLite in place when the
// person agrees (setAccessQuestion) and the folder can be written; else it is
// read, read-only, from a converted copy in the user's cache.
// What a write on a course read from its converted Access copy is told.
inline const QString accessReadOnlyText = QStringLiteral("Учебник в формате Access открыт только для чтения");
// What a write on a server course by a student's role is told.
inline const QString studentReadOnlyText = QStringLiteral("Вы подключены как ученик: изменять учебник нельзя");

// An SQL identifier in double quotes, any quote in it doubled: the same on
// both engines.
QString quotedIdentifier(const QString &identifier);

class Connection
{
public:
    // `course`: the database file (relative to the working directory) or a
    // server's URI.
    Connection(const QString &name, const QString &course);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QString name() const { return m_name; }
    // How long a write waits for another program's lock before failing:
    // five seconds. The suites shorten it, before any connection opens.
    static std::chrono::milliseconds busyTimeout();
    static void setBusyTimeout(std::chrono::milliseconds timeout);

    // Throws DatabaseError("<name>: ...") when the file cannot serve.
    void open();
    // Opens for reading only, for a reader beside the program's own
    // connection: a file that can be written is read as it changes; one that
    // cannot is read as open() reads it then. Never converts an Access file.
    void openReadOnly();
    // Asked once per connection when the file is in Access format and its
    // folder can be written: true converts it in place. Unset, the course is
    // read from a converted copy.
    // Makes a new, empty database file at the path and opens it for writing,
    // for a course made from another; a file already there is refused.
    void create();
    // Opens a server's database for publishing a course into it: it may not
    // hold one yet.
    void openToPublish();
    static void setAccessQuestion(std::function<bool()> question);
    // One attempt to open the course on the server `uri`, waiting at most
    // `seconds` for an answer, closed again: whether it serves now (also
    // when it wants a password not given yet). Asks for none.
    static bool serves(const QString &uri, int seconds);
    // The password for `uri` was asked for this run and not given.
    static bool passwordDeclined(const QString &uri);
    // Work done behind the user's back (sending results on a timer) never
    // puts up the password box: it waits for the password the user gave.
    void askNoPassword() { m_asksPassword = false; }
    // Opens `course` in place of the database open now, as open() does. When
    // it cannot be opened, the database open before is opened again and the
    // error thrown.
    void reopen(const QString &course);
    // Asked when a server wants a password that neither the URI nor
    // ~/.pgpass (PGPASSFILE) gives; gets the URI as shown, answers the
    // password or, cancelled, a null text. The password is kept in memory
    // for the run only.
    static void setPasswordQuestion(std::function<QString(const QString &)> question);
    bool isServer() const { return m_server; }
    // The course as messages name it: the file's path, or the URI without
    // any password.
    QString shownName() const;
    // The SQL that differs between the engines: the column naming a row for
    // good, and the comparison that takes NULL as a value.
    QString rowKey() const { return m_server ? QStringLiteral("id") : QStringLiteral("rowid"); }
    QString sameAs() const { return m_server ? QStringLiteral("IS NOT DISTINCT FROM") : QStringLiteral("IS"); }
    // The file read: the database file, or the converted copy of one kept
    // in Access format.
    QString openedPath() const;
    // Read from the converted copy of a course kept in Access format.
    bool isAccessCopy() const { return !m_copy.isEmpty(); }
    void close();
    bool isOpen() const;
    // Opened read-only: every write is refused before it reaches the file.
    bool isReadOnly() const { return m_readOnly; }
    // Throws DatabaseError("<component>: База данных доступна только для
    // чтения ...") on a read-only connection.
    void requireWritable(const QString &component) const;
    // Runs `writes` as one transaction: all of them are stored, or, when one
    // throws, none. The error is thrown on.
    void inTransaction(const QString &component, const std::function<void()> &writes) const;
    QSqlDatabase database() const;

    // Runs one statement with `values` bound in order; a failure throws as
    // fail() does, for `component`. One without values is run unprepared: a
    // server prepares only queries and data changes (not LOCK, say).
    QSqlQuery execute(const QString &component, const QString &statement, const QVariantList &values = {}) const;

    // A user-facing text for a failed statement; `component` names the
    // dataset or connection the error is reported for.
    [[noreturn]] void fail(const QString &component, const QSqlError &error) const;

private:
    QString absolutePath() const;
    // The file to open for an Access file at `path`: `path` once converted,
    // or the converted copy.
    QString fromAccess(const QString &path);
    // Opens with the URI parameters `mode` and reads the names of its
    // tables; the engine's error when the file does not serve that way.
    // Throws nothing: whether the tables are the textbook's is the caller's
    // to check.
    QSqlError tryOpen(const QString &mode, QStringList &tables);
    // Opens with `mode`; throws the engine's error, or when the file lacks
    // the textbook's tables.
    void openAs(const QString &mode);
    // The checks before any open: the file is there and can be read.
    QString checkedPath() const;
    // Opens a file that cannot be written, read-only.
    void openUnwritable(const QString &path);
    // Opens the course on a server.
    void openServer(bool readOnly, bool courseRequired);
    static bool openFile(QSqlDatabase &db, const QString &path, const QString &mode);
    // The words for a failed statement on each engine.
    QString fileText(const QSqlError &error) const;
    QString serverText(const QSqlError &error) const;
    // Throws when the open database lacks the textbook's tables.
    void requireTables(const QStringList &tables, const QString &where);

    QString m_name;
    QString m_fileName;
    bool m_server = false;
    bool m_readOnly = false;
    QString m_copy;
    std::optional<bool> m_convertAccess;
    // How long a server that does not answer is waited for, unless the URI
    // says.
    int m_connectTimeout = 10;
    bool m_asksPassword = true;
    // The last attempt to open failed for want of a password.
    bool m_passwordWanted = false;
    // The server's connection broke under a statement: made anew on next use.
    mutable bool m_lost = false;
};

#pragma once

#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

// The suites' own PostgreSQL server: one per test process, made on first use
// in a temporary folder and removed when the process ends. It listens only on
// a Unix socket in that folder, under a superuser of its own with local
// "trust", so no system cluster, port or password is ever involved. Run as
// root (CI), the server runs as the unprivileged `postgres` user, since it
// refuses root. The postmaster dies with the test process, however that
// process ends (a crash, kill -9). Start it from the main thread: the
// postmaster is bound to the thread that started it.
class PgServer
{
public:
    static PgServer &instance();
    ~PgServer();
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    static QString superuser() { return QStringLiteral("textbook_admin"); }

    // Makes the cluster and starts it the first time; false with the reason
    // (and the server's log tail) when it cannot. A failure is remembered,
    // so every later caller gets the same reason at once.
    bool ensureStarted(QString *why);
    // Starts the postmaster again on the same folder and port after
    // stopImmediately().
    bool start(QString *why);
    // What `pg_ctl stop -m immediate` does: SIGQUIT to the postmaster, no
    // checkpoint; the next start recovers from the write-ahead log.
    void stopImmediately();
    bool isRunning() const;

    QString socketDir() const;
    int port() const { return m_port; }

    // A new empty database with a name of its own, as its libpq URI:
    // postgresql://textbook_admin@/course_1?host=%2Ftmp%2F...&port=...
    QString createDatabase();
    // The same database for another login role.
    static QString uriAs(const QString &databaseUri, const QString &role);
    // CREATE ROLE name LOGIN IN ROLE group (no password: local trust); a role
    // already there is put into the group.
    void createLoginRole(const QString &name, const QString &group);

    // One statement as the URI's role; qFatal on an error.
    void exec(const QString &uri, const QString &sql, const QVariantList &values = {});
    // The first column of every row, as text; qFatal on an error.
    QStringList column(const QString &uri, const QString &sql, const QVariantList &values = {});
    // One statement; the server's error text, empty when it ran.
    QString tryExec(const QString &uri, const QString &sql, const QVariantList &values = {});

    // The last lines of the server's log, for failure messages.
    QString logTail(int lines = 30) const;

private:
    PgServer() = default;
    static void destroy();
    bool initialize(QString *why);
    QStringList query(const QString &uri, const QString &sql, const QVariantList &values, QString *error);
    QProcess *process(const QString &program, const QStringList &arguments);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_postmaster;
    QString m_bin;
    QString m_failure;
    int m_port = 0;
    int m_databases = 0;
    // The unprivileged user the server runs as when the tests run as root.
    int m_uid = -1;
    int m_gid = -1;
};

// An open QPSQL connection to a URI, removed again when it goes.
class PgConnection
{
public:
    explicit PgConnection(const QString &uri);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    bool isOpen() const { return m_db.isOpen(); }
    // Why it did not open.
    QString error() const;
    QSqlDatabase &database() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// Fails the running test, with the server's reason, when the suites' server
// cannot run. Never skips.
#define REQUIRE_PG_SERVER()                                                                                                                \
    do {                                                                                                                                   \
        QString pgServerWhy_;                                                                                                              \
        if (!PgServer::instance().ensureStarted(&pgServerWhy_))                                                                            \
            QFAIL(qPrintable(pgServerWhy_));                                                                                               \
    } while (false)

/*
 * Runs one throwaway PostgreSQL server for the test process and hands out databases and roles on
 * it. The first ensureStarted() makes a temporary folder, runs initdb in it and starts the
 * postmaster, which is reached through a socket in that folder. Courses are named by URIs that
 * this code both writes and parses, and each statement opens a connection of its own from such a
 * URI. A failed start is remembered and reported again to later callers. The server ends through a
 * post routine at normal exit or a death signal otherwise, with a detached shell to remove the
 * folder.
 */
#include "support/pgserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QVersionNumber>
#include <arpa/inet.h>
#include <csignal>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Made by instance() on first use and deleted by destroy(), which resets it to null.
PgServer *theServer = nullptr;

// Bounds for the slowest machine the suites run on (a sanitized build on a
// busy CI runner); a healthy server needs a second or two.
constexpr int initdbTimeoutMs = 180000;
constexpr int startTimeoutMs = 60000;

// The highest installed major version's programs.
QString postgresBin()
{
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    QString best;
    QVersionNumber bestVersion;
    for (const QString &entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber version = QVersionNumber::fromString(entry);
        const QString bin = root.filePath(entry + QStringLiteral("/bin"));
        // Versions compare as numbers, so 16 beats 9 although "9" sorts later as text. Folders
        // whose names are no version, and versions without the postgres program itself, are passed
        // over.
        if (!version.isNull() && version > bestVersion && QFileInfo::exists(bin + QStringLiteral("/postgres"))) {
            best = bin;
            bestVersion = version;
        }
    }
    return best;
}

bool tcpPortFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Failing to get a socket counts as "not free", so the caller moves on to another number.
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding without listening is enough to learn whether the port is taken. The socket is closed
    // again, so the number is tested but not reserved.
    const bool free = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// The server listens on no TCP port at all, but its port number names its
// socket: one no other server on the machine uses, never 5432.
int freePort()
{
    // Starts from the process id, so suites running side by side tend to try different numbers
    // first, then wraps within 20000 to 39999. Process 45123 starts at 25123, reaches 39999 and
    // goes on from 20000.
    const int first = 20000 + static_cast<int>(::getpid() % 20000);
    for (int i = 0; i < 20000; ++i) {
        const int port = 20000 + (first - 20000 + i) % 20000;
        const QString socket = QStringLiteral(".s.PGSQL.%1").arg(port);
        // Servers with their sockets in the usual folders may listen on no TCP port either, so
        // their socket files are looked for as well.
        if (QFileInfo::exists(QStringLiteral("/tmp/") + socket) || QFileInfo::exists(QStringLiteral("/var/run/postgresql/") + socket))
            continue;
        if (tcpPortFree(port))
            return port;
    }
    // Zero means that all 20000 numbers were taken; initialize() reports it.
    return 0;
}

// Makes an SQL identifier of any name by doubling the quotes inside it: a"b becomes "a""b".
// Identifiers cannot be bound as values, so names go into statements through here.
QString quoted(const QString &identifier)
{
    QString inner = identifier;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// The parts of a course URI, undecorated and unencoded. `host` is the folder of the server's
// socket, not a machine's name.
struct Target
{
    QString user;
    QString database;
    QString host;
    int port = 0;
};

// Reads back the URIs this server hands out.
Target parse(const QString &uri)
{
    Target target;
    const QString scheme = QStringLiteral("postgresql://");
    if (!uri.startsWith(scheme))
        qFatal("PgServer: not a postgresql:// URI: %s", qPrintable(uri));
    QString rest = uri.mid(scheme.size());
    const int query = rest.indexOf(QLatin1Char('?'));
    const QUrlQuery items(query < 0 ? QString() : rest.mid(query + 1));
    // Without a "?" the index is -1, and left(-1) keeps the whole string.
    rest = rest.left(query);
    const int slash = rest.indexOf(QLatin1Char('/'));
    const QString authority = rest.left(slash);
    const int at = authority.indexOf(QLatin1Char('@'));
    target.user = QUrl::fromPercentEncoding(authority.left(at < 0 ? 0 : at).toUtf8());
    target.database = QUrl::fromPercentEncoding(rest.mid(slash + 1).toUtf8());
    // The socket folder travels as a query item because its slashes could not stand in the
    // authority; full decoding turns each "%2F" back into "/".
    target.host = items.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    target.port = items.queryItemValue(QStringLiteral("port")).toInt();
    return target;
}

QString uriOf(const Target &target)
{
    // One arg() call: the encoded folder's "%2F" is no place marker.
    return QStringLiteral("postgresql://%1@/%2?host=%3&port=%4")
        .arg(QString::fromUtf8(QUrl::toPercentEncoding(target.user)), QString::fromUtf8(QUrl::toPercentEncoding(target.database)),
             QString::fromUtf8(QUrl::toPercentEncoding(target.host)), QString::number(target.port));
}

// Numbers the connections. Qt keeps them by name, and adding one under a name in use would replace
// the older, so each PgConnection gets a new name.
int connectionCount = 0;

} // namespace

PgConnection::PgConnection(const QString &uri)
    : m_name(QStringLiteral("pgserver-%1").arg(++connectionCount))
{
    const Target target = parse(uri);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    m_db.setHostName(target.host);
    m_db.setPort(target.port);
    m_db.setUserName(target.user);
    m_db.setDatabaseName(target.database);
    // The result is not looked at here: a failed open leaves the object usable, and callers ask
    // isOpen() and error().
    m_db.open();
}

PgConnection::~PgConnection()
{
    m_db.close();
    // Drops this object's handle first, since removeDatabase() expects no handle on the connection
    // to be left.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

QString PgConnection::error() const
{
    return m_db.lastError().text();
}

PgServer &PgServer::instance()
{
    if (!theServer) {
        theServer = new PgServer;
        // Stopped while the application still stands, when main() returns.
        qAddPostRoutine(&PgServer::destroy);
    }
    return *theServer;
}

void PgServer::destroy()
{
    delete theServer;
    theServer = nullptr;
}

PgServer::~PgServer()
{
    if (isRunning()) {
        // Fast shutdown: sessions ended, no recovery needed, then the folder
        // goes with m_dir.
        ::kill(static_cast<pid_t>(m_postmaster->processId()), SIGINT);
        // Gives the sessions 30 seconds to end before the harder stop.
        if (!m_postmaster->waitForFinished(30000))
            stopImmediately();
    }
}

QString PgServer::socketDir() const
{
    return m_dir ? m_dir->path() : QString();
}

// waitForFinished(0) returns at once, and true only if the process has just ended; the call also
// brings state() up to date.
bool PgServer::isRunning() const
{
    // Polled: without an event loop a postmaster's end goes unnoticed.
    return m_postmaster && m_postmaster->state() != QProcess::NotRunning && !m_postmaster->waitForFinished(0);
}

QString PgServer::logTail(int lines) const
{
    if (!m_dir)
        return QString();
    QFile log(m_dir->filePath(QStringLiteral("server.log")));
    if (!log.open(QIODevice::ReadOnly))
        return QStringLiteral("(no server log)");
    const QStringList all = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    // With 10 pieces and `lines` 3 the last three are kept, from index 7. A log ending in a
    // newline has an empty last piece, which counts as one of them.
    return all.mid(qMax(0, all.size() - lines)).join(QLatin1Char('\n'));
}

// Prepares a server program without starting it; the caller owns the result. initdb and the
// postmaster append to the same log, so logTail() can show the output of either.
QProcess *PgServer::process(const QString &program, const QStringList &arguments)
{
    auto *child = new QProcess;
    child->setProgram(QDir(m_bin).filePath(program));
    child->setArguments(arguments);
    child->setWorkingDirectory(m_dir->path());
    const QString log = m_dir->filePath(QStringLiteral("server.log"));
    child->setStandardOutputFile(log, QIODevice::Append);
    child->setStandardErrorFile(log, QIODevice::Append);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Variables such as PGPORT or PGDATA from the tester's environment would otherwise override or
    // confuse the settings given here.
    for (const QString &name : environment.keys())
        if (name.startsWith(QStringLiteral("PG")))
            environment.remove(name);
    child->setProcessEnvironment(environment);
    // Copied into locals because the modifier runs in the child between fork and exec, where it
    // should need nothing but plain values. The parent's id must be taken before the fork, to
    // compare with later.
    const int uid = m_uid;
    const int gid = m_gid;
    const pid_t parent = ::getpid();
    child->setChildProcessModifier([uid, gid, parent] {
        if (uid >= 0) {
            const gid_t group = static_cast<gid_t>(gid);
            // The order matters: changing groups needs root's rights, which setuid() gives up. If
            // any step fails the child exits rather than run as the wrong user.
            if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0)
                ::_exit(126);
        }
        // Set after the change of user, which clears it. SIGQUIT is the
        // postmaster's immediate shutdown: it takes its sessions with it.
        ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
        // If the parent died before prctl() took effect, no death signal will ever come. The child
        // then has another parent, sees it here and exits.
        if (::getppid() != parent)
            ::_exit(1);
    });
    return child;
}

// Makes everything a start needs, once per PgServer: the driver and program checks, the folder,
// its watcher, the port and the data directory. On failure `why` holds the reason, and the folder
// may already exist.
bool PgServer::initialize(QString *why)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        *why = QStringLiteral("PostgreSQL server for the tests: Qt's QPSQL driver is not installed (libqt6sql6-psql)");
        return false;
    }
    m_bin = postgresBin();
    if (m_bin.isEmpty()) {
        *why = QStringLiteral("PostgreSQL server for the tests: no /usr/lib/postgresql/*/bin/postgres (package postgresql)");
        return false;
    }
    const bool root = ::geteuid() == 0;
    // PostgreSQL refuses to run as root, so a root run looks up the user "postgres"; process()
    // then switches to the ids kept here.
    if (root) {
        const passwd *user = ::getpwnam("postgres");
        if (!user) {
            *why = QStringLiteral("PostgreSQL server for the tests: running as root, and there is no user "
                                  "\"postgres\" to run the server as");
            return false;
        }
        m_uid = static_cast<int>(user->pw_uid);
        m_gid = static_cast<int>(user->pw_gid);
    }
    // The socket's path must stay short (108 bytes), and the server's user
    // must reach the folder: a long or private temporary folder is passed by.
    QString parent = QDir::tempPath();
    // A parent of 60 characters still fits: 19 more for the folder's name with its slash and 15
    // for "/.s.PGSQL.25123" make 94. As root the user's own temporary folder may be closed to the
    // server's user, so /tmp is taken.
    if (root || parent.size() > 60)
        parent = QStringLiteral("/tmp");
    m_dir = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/textbook-pg-XXXXXX"));
    if (!m_dir->isValid()) {
        *why = QStringLiteral("PostgreSQL server for the tests: cannot make a folder in %1: %2").arg(parent, m_dir->errorString());
        return false;
    }
    // QTemporaryDir opens its folder to the owner alone, so the server's user must become the
    // owner to work in it.
    if (root && ::chown(QFile::encodeName(m_dir->path()).constData(), static_cast<uid_t>(m_uid), static_cast<gid_t>(m_gid)) != 0) {
        *why = QStringLiteral("PostgreSQL server for the tests: cannot give %1 to the user postgres").arg(m_dir->path());
        return false;
    }
    // The folder goes with the process however it ends; a crash leaves no
    // QTemporaryDir destructor to run, so a detached watcher removes it once
    // the process is gone (the postmaster dies with it, see process()).
    QProcess watcher;
    watcher.setProgram(QStringLiteral("/bin/sh"));
    // After -c and the script, the shell takes the process id as $0 and the folder as $1. "kill
    // -0" sends no signal and only tells whether the process exists; the two seconds after that
    // leave the postmaster time to end.
    watcher.setArguments({QStringLiteral("-c"),
                          QStringLiteral("while kill -0 \"$0\" 2>/dev/null; do sleep 1; done; sleep 2; rm -rf -- \"$1\""),
                          QString::number(::getpid()), m_dir->path()});
    // The watcher outlives the tests. With their output channels still open in it, whoever reads
    // that output would go on waiting for its end.
    watcher.setStandardOutputFile(QProcess::nullDevice());
    watcher.setStandardErrorFile(QProcess::nullDevice());
    watcher.startDetached();
    m_port = freePort();
    if (m_port == 0) {
        *why = QStringLiteral("PostgreSQL server for the tests: no free port number");
        return false;
    }
    // "trust" on the local socket lets a test connect as any role without a password, while TCP is
    // refused altogether. UTF8 is named because "--no-locale" alone would lead initdb to another
    // encoding. "--no-sync" saves time on a cluster nobody keeps.
    std::unique_ptr<QProcess> initdb(
        process(QStringLiteral("initdb"),
                {QStringLiteral("--pgdata=") + m_dir->filePath(QStringLiteral("data")), QStringLiteral("--username=") + superuser(),
                 QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=reject"), QStringLiteral("--encoding=UTF8"),
                 QStringLiteral("--no-locale"), QStringLiteral("--no-sync")}));
    initdb->start();
    if (!initdb->waitForFinished(initdbTimeoutMs) || initdb->exitStatus() != QProcess::NormalExit || initdb->exitCode() != 0) {
        // Needed for the timeout, when initdb is still running; after an ordinary failure the
        // process has already ended and this does nothing.
        initdb->kill();
        initdb->waitForFinished(5000);
        *why = QStringLiteral("PostgreSQL server for the tests: initdb failed (%1):\n%2").arg(initdb->errorString(), logTail());
        return false;
    }
    return true;
}

bool PgServer::ensureStarted(QString *why)
{
    if (isRunning())
        return true;
    // Asked before m_dir is looked at: an initialize() that failed after making the folder must
    // not pass for a finished one. It also spares every later case the same long wait.
    if (!m_failure.isEmpty()) {
        *why = m_failure;
        return false;
    }
    // After stopImmediately() the folder is still there, so only start() runs again, on the same
    // data.
    if (!m_dir && !initialize(&m_failure)) {
        *why = m_failure;
        return false;
    }
    if (!start(&m_failure)) {
        *why = m_failure;
        return false;
    }
    return true;
}

// Starts the postmaster on the existing data directory. Folder and port stay the same from one
// start to the next, so URIs handed out before a stop work again afterwards.
bool PgServer::start(QString *why)
{
    if (isRunning())
        return true;
    if (!m_dir) {
        *why = QStringLiteral("PostgreSQL server for the tests: start() before ensureStarted()");
        return false;
    }
    // Enough connections for a classroom of simulated students. No fsync:
    // a throwaway cluster need not survive the machine's crash, but what is
    // committed survives the server's (commits stay synchronous), as the
    // fault tests need across stopImmediately().
    m_postmaster.reset(process(QStringLiteral("postgres"),
                               {QStringLiteral("-D"), m_dir->filePath(QStringLiteral("data")), QStringLiteral("-k"), m_dir->path(),
                                QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-c"), QStringLiteral("listen_addresses="),
                                QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"),
                                QStringLiteral("full_page_writes=off"), QStringLiteral("-c"), QStringLiteral("max_connections=250")}));
    m_postmaster->start();
    const QString uri = uriOf({superuser(), QStringLiteral("postgres"), m_dir->path(), m_port});
    const QDeadlineTimer deadline(startTimeoutMs);
    QString lastError;
    // The server counts as started once a real connection opens. Each round makes a new probe,
    // then waits up to 50 ms for the process to end, which also spaces the tries.
    while (!deadline.hasExpired()) {
        if (m_postmaster->state() == QProcess::NotRunning)
            break;
        PgConnection probe(uri);
        if (probe.isOpen())
            return true;
        lastError = probe.error();
        // Also how the process's end is noticed: no event loop runs here.
        if (m_postmaster->waitForFinished(50))
            break;
    }
    // Read before stopImmediately(), which would change the state and make a timeout look like an
    // exit in the message below.
    const bool exited = m_postmaster->state() == QProcess::NotRunning;
    if (!exited) {
        stopImmediately();
    }
    *why = QStringLiteral("PostgreSQL server for the tests did not start (%1; last try: %2):\n%3")
               .arg(exited ? QStringLiteral("the postmaster exited") : QStringLiteral("no answer in %1 s").arg(startTimeoutMs / 1000),
                    lastError, logTail());
    return false;
}

// Ends the server as a crash would: without a final checkpoint, so the next start() recovers from
// the write-ahead log. Does nothing when no server is running.
void PgServer::stopImmediately()
{
    if (!isRunning())
        return;
    ::kill(static_cast<pid_t>(m_postmaster->processId()), SIGQUIT);
    if (!m_postmaster->waitForFinished(30000)) {
        // The last resort when the postmaster ignores its own immediate shutdown for 30 seconds.
        m_postmaster->kill();
        m_postmaster->waitForFinished(5000);
    }
}

// The same database seen by another role: only the user in the URI changes. Whether the role
// exists shows when a connection is opened.
QString PgServer::uriAs(const QString &databaseUri, const QString &role)
{
    Target target = parse(databaseUri);
    target.user = role;
    return uriOf(target);
}

// Needs a started server, since the folder and port go into the URI. The counter keeps names apart
// within one cluster: course_1, course_2 and so on.
QString PgServer::createDatabase()
{
    const QString name = QStringLiteral("course_%1").arg(++m_databases);
    const QString admin = uriOf({superuser(), QStringLiteral("postgres"), m_dir->path(), m_port});
    exec(admin, QStringLiteral("CREATE DATABASE ") + quoted(name));
    return uriOf({superuser(), name, m_dir->path(), m_port});
}

void PgServer::createLoginRole(const QString &name, const QString &group)
{
    const QString admin = uriOf({superuser(), QStringLiteral("postgres"), m_dir->path(), m_port});
    // Roles belong to the whole cluster, not to one database, so a role made for an earlier course
    // is still there. Creating it again would fail, so it is only added to the group.
    if (column(admin, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {name}).isEmpty())
        exec(admin, QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE %2").arg(quoted(name), quoted(group)));
    else
        exec(admin, QStringLiteral("GRANT %1 TO %2").arg(quoted(group), quoted(name)));
}

// Runs one statement on a connection of its own and returns the first column as text. Nothing tied
// to a session, such as SET or a temporary table, lasts until the next call. `error` is written
// only on failure, so callers pass it in empty.
QStringList PgServer::query(const QString &uri, const QString &sql, const QVariantList &values, QString *error)
{
    QStringList result;
    PgConnection connection(uri);
    if (!connection.isOpen()) {
        *error = connection.error();
        return result;
    }
    // Declared after the connection and so destroyed before it, as removing the connection
    // requires.
    QSqlQuery query(connection.database());
    bool ran = false;
    if (values.isEmpty()) {
        // Not prepared: the server prepares no DDL, DO blocks or SET.
        ran = query.exec(sql);
    } else {
        ran = query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        ran = ran && query.exec();
    }
    if (!ran) {
        *error = query.lastError().text();
        // Callers take an empty error for success, so a failure without text must be given some.
        if (error->trimmed().isEmpty())
            *error = QStringLiteral("(error without text)");
        return result;
    }
    while (query.next())
        result << query.value(0).toString();
    return result;
}

// For statements that must work: an error ends the whole run, with the SQL in the message.
void PgServer::exec(const QString &uri, const QString &sql, const QVariantList &values)
{
    QString error;
    query(uri, sql, values, &error);
    if (!error.isEmpty())
        qFatal("PgServer: %s: %s", qPrintable(sql), qPrintable(error));
}

QStringList PgServer::column(const QString &uri, const QString &sql, const QVariantList &values)
{
    QString error;
    const QStringList result = query(uri, sql, values, &error);
    if (!error.isEmpty())
        qFatal("PgServer: %s: %s", qPrintable(sql), qPrintable(error));
    return result;
}

// For statements a test expects the server to refuse: the error's text comes back, empty on
// success, and rows are dropped.
QString PgServer::tryExec(const QString &uri, const QString &sql, const QVariantList &values)
{
    QString error;
    query(uri, sql, values, &error);
    return error;
}

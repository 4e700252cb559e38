/*
 * Builds the surroundings a test case runs in: a course on SQLite or PostgreSQL, the program's
 * objects opened on it, and recorded answers to its message boxes. Two file-wide values carry
 * state between them, the engine of the running row and the URI of the server course made last.
 * The engine must be set before a course is made, and the course before the program's objects,
 * since each step reads what the earlier one left. SQL given to a course goes to a short-lived
 * SQLite connection or to the suites' server.
 */
#include "support/fixture.h"

#include "admin/flags.h"
#include "app/course.h"
#include "app/errordisplay.h"
#include "app/startup.h"
#include "controls/guard.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/publish.h"
#include "reader/main.h"
#include "support/pgserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <unistd.h>

namespace {

// Starts as false, so a suite that never calls Engines::useRow() runs on SQLite.
bool &serverRow()
{
    static bool server = false;
    return server;
}

// The server course made last, which DataModule and Textbook open; a
// course folder is opened from the working directory as the program does.
QString &lastCourse()
{
    static QString course;
    return course;
}

} // namespace

namespace Engines {

void addRows()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("SQLite") << false;
    QTest::newRow("PostgreSQL") << true;
}

void useRow()
{
    // Fetched from the global data by name, so "server" must match the column addRows() declares.
    QFETCH_GLOBAL(bool, server);
    serverRow() = server;
    if (server)
        REQUIRE_PG_SERVER();
}

bool server()
{
    return serverRow();
}

} // namespace Engines

CourseDir::CourseDir(bool copyDatabase)
    : m_previous(QDir::currentPath())
{
    // What the program keeps for the user goes to a test folder, not the
    // home folder of whoever runs the tests.
    QStandardPaths::setTestModeEnabled(true);
    if (copyDatabase) {
        QFile::copy(QStringLiteral(SAMPLE_DB), databasePath());
        // QFile::copy() carries the source's permissions over; a read-only sample would otherwise
        // give a database no test could write to.
        QFile::setPermissions(databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    }
    if (serverRow()) {
        QString why;
        if (!PgServer::instance().ensureStarted(&why))
            qFatal("fixture: %s", qPrintable(why));
        m_uri = PgServer::instance().createDatabase();
        if (copyDatabase) {
            // Published as a teacher publishes a course folder.
            Publish::toServer(m_dir.path(), m_uri);
            // Removed once published, so that nothing can open the SQLite file in place of the
            // server's course.
            QFile::remove(databasePath());
        }
    }
    // Empty for a SQLite course, which also replaces the URI of an earlier server course and sends
    // currentCourseDatabase() back to db.mdb in the working directory.
    lastCourse() = m_uri;
    QDir::setCurrent(m_dir.path());
}

CourseDir::~CourseDir()
{
    // Done here because m_dir deletes the folder after this body, and the process should not be
    // standing in it by then.
    QDir::setCurrent(m_previous);
    // With courses A and then B made, destroying A leaves B's URI recorded; only the course made
    // last clears it.
    if (isServer() && lastCourse() == m_uri)
        lastCourse().clear();
}

QString currentCourseDatabase()
{
    return lastCourse().isEmpty() ? QDir::current().absoluteFilePath(QString::fromLatin1(TDMDB::databaseFile)) : lastCourse();
}

namespace {

// Opens `file` for the length of one `use` call. The connection name is fixed, so calls must not
// nest. The inner block ends the life of `db` before removeDatabase(), which needs every handle on
// the connection gone.
template <typename Use> void withDatabase(const QString &file, Use use)
{
    const QString name = QStringLiteral("fixture");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // The program may hold a lock on the same file; waiting up to 10 seconds keeps a brief
        // lock from failing the statement.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open())
            qFatal("fixture: cannot open %s", qPrintable(file));
        use(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Binds `values` to the "?" marks in order. The query returned works only while `db` is open, so
// callers read its rows inside withDatabase().
QSqlQuery run(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        qFatal("fixture: %s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    return query;
}

} // namespace

void CourseDir::exec(const QString &sql, const QVariantList &values) const
{
    if (isServer()) {
        PgServer::instance().exec(m_uri, sql, values);
        return;
    }
    withDatabase(databasePath(), [&](QSqlDatabase &db) { run(db, sql, values); });
}

QStringList CourseDir::column(const QString &sql, const QVariantList &values) const
{
    if (isServer())
        return PgServer::instance().column(m_uri, sql, values);
    QStringList result;
    withDatabase(databasePath(), [&](QSqlDatabase &db) {
        QSqlQuery query = run(db, sql, values);
        while (query.next())
            result << query.value(0).toString();
    });
    return result;
}

QString CourseDir::scalar(const QString &sql, const QVariantList &values) const
{
    const QStringList values_ = column(sql, values);
    return values_.isEmpty() ? QString() : values_.first();
}

QStringList CourseDir::allFiles() const
{
    // A NULL in one of the four columns makes the whole joined row NULL, which column() returns as
    // an empty string.
    return column(QStringLiteral("SELECT id || '|' || title || '|' || filename || '|' || type FROM files ORDER BY id"));
}

void CourseDir::addLectures(int count) const
{
    // The recursion starts at 1 and adds rows while i < count: 3 gives 1, 2 and 3. `count` must be
    // at least 1, as the starting row is made before the test.
    exec(QStringLiteral("INSERT INTO files (title, filename, type) "
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "SELECT 'Тема ' || i, 'lectures/t' || i || '.html', 1 FROM n"),
         {count});
}

namespace {

// Runs a system command; empty on success, else what it said.
QString runCommand(const QString &program, const QStringList &args)
{
    QProcess process;
    // Merged, so that what the command says on its error channel reaches the returned text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(30000))
        return program + QStringLiteral(" did not run: ") + process.errorString();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAll()).trimmed();
    return {};
}

const QString fillerName = QStringLiteral("filler");

} // namespace

// The course starts empty because the mount would hide files already in its folder; the sample is
// copied afterwards, onto the small filesystem itself.
MountedCourse::MountedCourse(const QString &size)
    : m_course(false)
{
    if (geteuid() != 0) {
        m_unavailable = QStringLiteral("mounting a filesystem needs root");
        return;
    }
    m_unavailable = runCommand(QStringLiteral("mount"),
                               {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=") + size,
                                QStringLiteral("tmpfs"), m_course.path()});
    if (!m_unavailable.isEmpty()) {
        m_unavailable = QStringLiteral("cannot mount a tmpfs here: ") + m_unavailable;
        return;
    }
    // Set only after a successful mount, so the destructor never unmounts what was not mounted.
    m_mounted = true;
    QFile::copy(QStringLiteral(SAMPLE_DB), m_course.databasePath());
    QFile::setPermissions(m_course.databasePath(), QFile::ReadOwner | QFile::WriteOwner);
}

MountedCourse::~MountedCourse()
{
    // "-l" detaches the mount even while files on it are open. It runs before m_course is
    // destroyed, so the folder can then be removed.
    if (m_mounted)
        runCommand(QStringLiteral("umount"), {QStringLiteral("-l"), m_course.path()});
}

bool MountedCourse::remount(const QString &options)
{
    return runCommand(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,") + options, m_course.path()}).isEmpty();
}

void MountedCourse::fill()
{
    QFile filler(QDir(m_course.path()).filePath(fillerName));
    if (!filler.open(QIODevice::WriteOnly))
        qFatal("fixture: cannot make %s", qPrintable(filler.fileName()));
    const QByteArray block(4096, '\0');
    // Flushed after each write: QFile buffers, so a full disk may show only when the bytes are
    // handed to the system.
    while (filler.write(block) == block.size() && filler.flush()) { }
    // What is left is less than a block: take it byte by byte.
    while (filler.write(block.constData(), 1) == 1 && filler.flush()) { }
}

void MountedCourse::free()
{
    QFile::remove(QDir(m_course.path()).filePath(fillerName));
}

DialogRecorder::DialogRecorder()
{
    // Errors of actions go to the program's error display, as start-up sets
    // it, also where a test builds a control alone.
    setErrorHook([](const std::exception &error) { ErrorDisplay::show(error); });
    // The responder holds this recorder's address, which is why the destructor puts an empty one
    // in its place.
    MessageDlg::setResponder([this](const MessageDlg::Shown &box) {
        m_shown.append(box);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        // A box without buttons is answered Ok.
        return box.buttons.value(0, MessageDlg::Ok);
    });
}

DialogRecorder::~DialogRecorder()
{
    MessageDlg::setResponder({});
}

namespace {

QStringList textsOf(const QList<MessageDlg::Shown> &boxes)
{
    QStringList result;
    for (const MessageDlg::Shown &box : boxes)
        result << box.text;
    return result;
}

} // namespace

QStringList DialogRecorder::texts() const
{
    return textsOf(m_shown);
}

QList<MessageDlg::Shown> DialogRecorder::shownButPageQuestions() const
{
    QList<MessageDlg::Shown> result = m_shown;
    // Both the kind and the ending must match, so an error box that happens to end in the same
    // words stays in the list.
    result.removeIf([](const MessageDlg::Shown &box) {
        return box.kind == MessageDlg::Confirmation && box.text.endsWith(QStringLiteral("Сохранить?"));
    });
    return result;
}

QStringList DialogRecorder::textsButPageQuestions() const
{
    return textsOf(shownButPageQuestions());
}

DataModule::DataModule()
{
    // `reported` is a member and thus ready before this body runs, so errors raised while TDMDB is
    // being constructed can already be added to it.
    DMDB = new TDMDB(currentCourseDatabase(), [this](const Error &error) { reported << error.message(); });
}

DataModule::~DataModule()
{
    delete DMDB;
    DMDB = nullptr;
}

Textbook::Textbook(const QString &course)
{
    // Every case starts a run of its own.
    logout = false;
    mtype = 0;
    modif = 0;
    // An explicit course wins, then the server course made last, then the database file in the
    // working directory.
    if (!course.isEmpty())
        Course::choose(course);
    else
        Course::choose(lastCourse().isEmpty() ? QString::fromLatin1(TDMDB::databaseFile) : lastCourse());
    Startup::createTextbook();
}

Textbook::~Textbook()
{
    Startup::destroyTextbook();
}

bool courseCopyWritten(int timeoutMs)
{
    FRMMain->show();
    const QString database = QDir(Publish::copyFolderFor(DMDB->course())).filePath(QString::fromLatin1(TDMDB::databaseFile));
    // Both conditions are needed: the file may already exist while the copying is still going on.
    return QTest::qWaitFor([&] { return QFileInfo::exists(database) && !Startup::catalogueCopying(); }, timeoutMs);
}

// Catches only the program's own Error; any other exception passes on to the caller.
QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Error &error) {
        return error.message();
    }
    return {};
}

void putSamplePagesBesideProgram()
{
    const QDir source(QStringLiteral(SAMPLE_HTML));
    const QString target = QCoreApplication::applicationDirPath() + QStringLiteral("/html");
    QDirIterator it(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The relative path keeps the subfolders: a page "a/b.html" under the source lands in
        // "html/a/b.html".
        const QString copy = target + QLatin1Char('/') + source.relativeFilePath(file);
        QDir().mkpath(QFileInfo(copy).path());
        // QFile::copy() refuses to overwrite, so a copy left by an earlier run goes first.
        QFile::remove(copy);
        QFile::copy(file, copy);
    }
}

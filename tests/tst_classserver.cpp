// A course on a PostgreSQL server (the suites' own): published from a folder
// and written back, read by the program from its copy while the server is
// away, changes by others shown at once, a student's role kept from writing.
#include "admin/IE.h"
#include "admin/flags.h"
#include "admin/modifi.h"
#include "app/course.h"
#include "app/startup.h"
#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/pages.h"
#include "data/publish.h"
#include "data/serveruri.h"
#include "data/settings.h"
#include "reader/main.h"

#include "support/childprocess.h"
#include "support/drive.h"
#include "support/fixture.h"
#include "support/pgserver.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QInputDialog>
#include <QLabel>
#include <QScopeGuard>
#include <QtTest>
#include <csignal>
#include <optional>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Every file of a folder with its bytes, by path.
QMap<QString, QByteArray> filesOf(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(folder).relativeFilePath(file.fileName()), file.readAll());
    }
    return files;
}

// The sample course with its pages, in a folder of its own.
void addSamplePages(const CourseDir &course)
{
    const QMap<QString, QByteArray> pages = filesOf(QStringLiteral(SAMPLE_HTML));
    for (auto page = pages.cbegin(); page != pages.cend(); ++page) {
        const QString target = QDir(course.path()).filePath(QStringLiteral("html/") + page.key());
        QDir().mkpath(QFileInfo(target).path());
        QFile file(target);
        file.open(QIODevice::WriteOnly);
        file.write(page.value());
    }
}

// The sample course published to a server's database from a folder of its
// own; then, while it lives, a working directory with no course in it, as on
// a student's machine.
class StudentMachine
{
public:
    enum Pages { WithoutPages, WithPages };
    explicit StudentMachine(const QString &uri, Pages pages = WithoutPages)
    {
        {
            CourseDir course;
            if (pages == WithPages)
                addSamplePages(course);
            Publish::toServer(course.path(), uri);
        }
        m_elsewhere.emplace(false);
    }

private:
    std::optional<CourseDir> m_elsewhere;
};

// What the server's course holds: its rows and its files' hashes.
QStringList serverCourse(const QString &uri)
{
    PgServer &server = PgServer::instance();
    return server.column(uri, QStringLiteral("SELECT id || '|' || coalesce(title, '') || '|' || coalesce(filename, '') || '|' || "
                                             "coalesce(type::text, '') FROM files ORDER BY id"))
        + server.column(uri, QStringLiteral("SELECT title || '=' || coalesce(value, '') FROM setup ORDER BY id"))
        + server.column(uri, QStringLiteral("SELECT path || ':' || hash FROM pages ORDER BY path"));
}

// The catalogue's titles in a course's database (a file or a server's), by id.
QStringList titlesIn(const QString &course)
{
    QStringList titles;
    Connection connection(QStringLiteral("titles"), course);
    connection.openReadOnly();
    QSqlQuery query = connection.execute(QStringLiteral("titles"), QStringLiteral("SELECT title FROM files ORDER BY id"));
    while (query.next())
        titles << query.value(0).toString();
    return titles;
}

int rowsShown(const char *grid)
{
    return FRMMain->findChild<DBGrid *>(QLatin1String(grid))->model()->rowCount();
}

QString serverNotice()
{
    auto *line = FRMMain->findChild<QLabel *>(QStringLiteral("ServerNotice1"));
    return line->isVisibleTo(FRMMain) ? line->text() : QString();
}

// A student's program on a machine of its own (a cache of its own): the
// course at `uri` in the real main window, the third lecture read. Each
// change of what the window shows is one line on standard output:
// "shown", the entry current, the page open, the lectures listed, the boxes
// shown, apart by tabs.
int student(const QString &uri)
{
    QStandardPaths::setTestModeEnabled(true);
    BrowserPane::setEngineEnabled(false); // offscreen: the pane records paths
    DialogRecorder dialogs;
    Textbook textbook(uri);
    FRMMain->show();
    auto *grid = FRMMain->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
    auto *pane = FRMMain->findChild<BrowserPane *>(QStringLiteral("WebBrowser1"));
    Drive::clickRow(grid, 2);
    QString said;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QStringList rows = Drive::rows(grid);
        const QString line = QStringList{QStringLiteral("shown"), rows.value(grid->currentIndex().row()), pane->lastPath(),
                                         rows.join(QLatin1Char(';')), dialogs.texts().join(QLatin1Char(';'))}
                                 .join(QLatin1Char('\t'));
        if (line != said)
            ChildProcess::say(said = line);
    });
    poll.start(20);
    return QApplication::exec();
}

// What the student's window shows once it lists `title`; empty when it
// does not within `timeoutMs`.
QStringList waitForShown(QProcess &student, const QString &title, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const QString line = ChildProcess::waitForLine(student, QStringLiteral("shown\t"), int(deadline.remainingTime()));
        const QStringList shown = line.split(QLatin1Char('\t'));
        if (line.isEmpty() || shown.value(3).split(QLatin1Char(';')).contains(title))
            return line.isEmpty() ? QStringList() : shown;
    }
}

} // namespace

class TestClassServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void publishSendsWhatChangedAndExportGivesTheCourseBack();
    void failedPublishLeavesTheServerCourseAsItWas();
    void programReadsItsCopyWhileTheServerIsAway();
    void changesByOthersShowAtOnce();
    void changesShowAgainAfterTheServerRestarts();
    void failedRereadKeepsTheRowsShown();
    void noticeGoesWhenTheServerIsBack();
    void catalogueCopyFollowsTheServerBehindTheWindow();
    void exitWhileTheCatalogueIsCopiedKeepsTheOldCopy();
    void rewrittenCatalogueCopyIsNeverMissing();
    void anotherProgramSeesChangesWhileReading();
    void killedPublishLeavesTheOldCourseOrTheNew();
    void studentsRoleCannotChangeTheCourse();
    void administratorPublishesTheOpenCourse();

private:
    QString m_uri;
};

void TestClassServer::init()
{
    REQUIRE_PG_SERVER();
    m_uri = PgServer::instance().createDatabase();
}

void TestClassServer::cleanup()
{
    setHtmlFolder(QString()); // a server course's copy was the pages' folder
    if (!PgServer::instance().isRunning()) {
        QString why;
        QVERIFY2(PgServer::instance().start(&why), qPrintable(why));
    }
}

void TestClassServer::publishSendsWhatChangedAndExportGivesTheCourseBack()
{
    CourseDir course;
    addSamplePages(course);
    const int pages = filesOf(course.path() + QStringLiteral("/html")).size();

    Publish::Summary first = Publish::toServer(course.path(), m_uri);
    QCOMPARE(first.entries, course.allFiles().size());
    QCOMPARE(first.pagesSent, pages);
    const QStringList published = serverCourse(m_uri);

    Publish::Summary again = Publish::toServer(course.path(), m_uri);
    QCOMPARE(again.entries + again.settings + again.pagesSent + again.entriesGone + again.pagesGone, 0);
    QCOMPARE(again.pagesKept, pages);
    QCOMPARE(serverCourse(m_uri), published);

    // A page edited, an entry retitled, one deleted, one added.
    QFile page(course.path() + QStringLiteral("/html/lectures/lecture1.html"));
    QVERIFY(page.open(QIODevice::Append));
    page.write("<p>Дополнение</p>");
    page.close();
    course.exec(QStringLiteral("UPDATE files SET title = 'Введение' WHERE id = 1"));
    course.exec(QStringLiteral("DELETE FROM files WHERE id = 2"));
    course.exec(QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Новая', 'lectures/new.html', 1)"));
    const Publish::Summary changed = Publish::toServer(course.path(), m_uri);
    QCOMPARE(changed.pagesSent, 1);
    QCOMPARE(changed.entries, 2);
    QCOMPARE(changed.entriesGone, 1);
    // New rows made on the server go after the folder's.
    PgServer::instance().exec(m_uri, QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('С сервера', 'x.html', 1)"));
    QCOMPARE(PgServer::instance().column(m_uri, QStringLiteral("SELECT max(id) FROM files")).value(0).toInt(),
             course.scalar(QStringLiteral("SELECT max(id) FROM files")).toInt() + 1);
    PgServer::instance().exec(m_uri, QStringLiteral("DELETE FROM files WHERE title = 'С сервера'"));

    QTemporaryDir exported;
    const QString folder = exported.filePath(QStringLiteral("курс"));
    Publish::toFolder(m_uri, folder);
    QCOMPARE(filesOf(folder + QStringLiteral("/html")), filesOf(course.path() + QStringLiteral("/html")));
    const QStringList rows = course.allFiles();
    {
        CourseDir back(false);
        QVERIFY(QFile::copy(folder + QStringLiteral("/db.mdb"), back.databasePath()));
        QCOMPARE(back.allFiles(), rows);
        QCOMPARE(back.column(QStringLiteral("SELECT title || '=' || value FROM setup ORDER BY id")),
                 course.column(QStringLiteral("SELECT title || '=' || value FROM setup ORDER BY id")));
    }
    // A folder that holds a course already is not written over.
    const QString refused = errorOf([&] { Publish::toFolder(m_uri, folder); });
    QVERIFY2(refused.contains(QStringLiteral("уже есть учебник")), qPrintable(refused));
}

void TestClassServer::failedPublishLeavesTheServerCourseAsItWas()
{
    CourseDir course;
    addSamplePages(course);
    Publish::toServer(course.path(), m_uri);
    const QStringList before = serverCourse(m_uri);

    // Changes everywhere, and a row the server cannot take (an id past its
    // integers): the whole publish is refused.
    QFile page(course.path() + QStringLiteral("/html/lectures/lecture2.html"));
    QVERIFY(page.open(QIODevice::Append));
    page.write("<p>Изменено</p>");
    page.close();
    course.exec(QStringLiteral("UPDATE files SET title = 'Изменено' WHERE id = 1"));
    course.exec(QStringLiteral("UPDATE setup SET value = 'Другое' WHERE title = 'FM_TITLE'"));
    course.exec(QStringLiteral("INSERT INTO files (id, title, filename, type) VALUES (3000000000, 'Слишком большой', 'x.html', 1)"));
    const QString error = errorOf([&] { Publish::toServer(course.path(), m_uri); });
    QVERIFY(!error.isEmpty());
    QCOMPARE(serverCourse(m_uri), before);
}

void TestClassServer::programReadsItsCopyWhileTheServerIsAway()
{
    const StudentMachine machine(m_uri, StudentMachine::WithPages);
    const QString course = m_uri;
    const QString copy = Publish::copyFolderFor(ServerUri::withoutPassword(m_uri));
    DialogRecorder dialogs;
    BrowserPane::setEngineEnabled(false);
    const auto engine = qScopeGuard([] { BrowserPane::setEngineEnabled(true); });
    {
        Textbook textbook(course);
        QCOMPARE(dialogs.texts(), QStringList());
        QCOMPARE(serverNotice(), QString());
        QCOMPARE(rowsShown("DBGrid1"), 5);
        QCOMPARE(htmlFolder(), copy + QStringLiteral("/html/"));
        QCOMPARE(filesOf(copy + QStringLiteral("/html")), filesOf(QStringLiteral(SAMPLE_HTML)));
        QVERIFY(courseCopyWritten());
    }

    PgServer::instance().stopImmediately();
    {
        Textbook textbook(course);
        QCOMPARE(serverNotice(), QStringLiteral("Нет связи с сервером: показана сохранённая копия учебника"));
        QCOMPARE(rowsShown("DBGrid1"), 5);
        QCOMPARE(readSetting(*DMDB, FM_LOGIN), QStringLiteral("admin"));
        // The place read and the results are filed under the server's course still.
        QCOMPARE(DMDB->course(), ServerUri::withoutPassword(course));
        QVERIFY(findPage(QStringLiteral("lectures/lecture1.html")).verdict == Page::Found);
        // Nothing can be changed in the copy.
        const QString refused = errorOf([] { writeSetting(*DMDB, FM_TITLE, QStringLiteral("Другое")); });
        QVERIFY2(!refused.isEmpty(), "a write on the copy was taken");
        QVERIFY(dialogs.texts().isEmpty());
    }

    QString why;
    QVERIFY2(PgServer::instance().start(&why), qPrintable(why));
    PgServer::instance().exec(m_uri, QStringLiteral("UPDATE pages SET bytes = 'новое'::bytea, hash = encode(sha256('новое'::bytea), 'hex') "
                                                    "WHERE path = 'lectures/lecture1.html'"));
    Textbook textbook(course);
    QCOMPARE(serverNotice(), QString());
    QFile changed(copy + QStringLiteral("/html/lectures/lecture1.html"));
    QVERIFY(changed.open(QIODevice::ReadOnly));
    QCOMPARE(changed.readAll(), QByteArray("новое"));
}

void TestClassServer::changesByOthersShowAtOnce()
{
    const StudentMachine machine(m_uri);
    const QString course = m_uri;
    DialogRecorder dialogs;
    Textbook textbook(course);
    QCOMPARE(dialogs.texts(), QStringList());
    DMDB->ADOQLek->setRecNo(2);
    const QString current = DMDB->ADOQLek->fieldByName(titleField).asString();

    PgServer::instance().exec(m_uri, QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Лекция 6', 'lectures/l6.html', 1)"));
    QTRY_COMPARE_WITH_TIMEOUT(rowsShown("DBGrid1"), 6, 2000);
    QCOMPARE(DMDB->ADOQLek->fieldByName(titleField).asString(), current);

    PgServer::instance().exec(m_uri, QStringLiteral("UPDATE setup SET value = 'Новое название' WHERE title = 'FM_TITLE'"));
    QTRY_COMPARE_WITH_TIMEOUT(FRMMain->windowTitle(), QStringLiteral("Новое название"), 2000);

    // The entry read is deleted under the reader: the one at its place is current.
    PgServer::instance().exec(m_uri, QStringLiteral("DELETE FROM files WHERE title = ?"), {current});
    QTRY_COMPARE_WITH_TIMEOUT(rowsShown("DBGrid1"), 5, 2000);
    QVERIFY(DMDB->ADOQLek->fieldByName(titleField).asString() != current);
}

// The server restarted while the student reads: his program finds out by
// itself, connects again, and shows what changed meanwhile and after.
void TestClassServer::changesShowAgainAfterTheServerRestarts()
{
    const StudentMachine machine(m_uri);
    TDMDB::setServerCheckInterval(200);
    const auto restore = qScopeGuard([] { TDMDB::setServerCheckInterval(10000); });
    DialogRecorder dialogs;
    Textbook textbook(m_uri);
    DMDB->ADOQLek->setRecNo(2);
    const QString current = DMDB->ADOQLek->fieldByName(titleField).asString();

    PgServer::instance().stopImmediately();
    QString why;
    QVERIFY2(PgServer::instance().start(&why), qPrintable(why));
    PgServer::instance().exec(m_uri, QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Пока не было связи', 'a.html', 1)"));
    QTRY_COMPARE_WITH_TIMEOUT(rowsShown("DBGrid1"), 6, 5000);
    PgServer::instance().exec(m_uri, QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('После', 'b.html', 1)"));
    QTRY_COMPARE_WITH_TIMEOUT(rowsShown("DBGrid1"), 7, 2000);
    QCOMPARE(DMDB->ADOQLek->fieldByName(titleField).asString(), current);
    QCOMPARE(dialogs.texts(), QStringList());
}

void TestClassServer::failedRereadKeepsTheRowsShown()
{
    const StudentMachine machine(m_uri);
    DialogRecorder dialogs;
    Textbook textbook(m_uri);
    DMDB->ADOQLek->setRecNo(2);
    const QString current = DMDB->ADOQLek->fieldByName(titleField).asString();

    // The server gone between an announced change and the reading of it.
    PgServer::instance().exec(m_uri, QStringLiteral("UPDATE files SET title = 'Другая' WHERE id = 1"));
    PgServer::instance().stopImmediately();
    const QString error = errorOf([] { DMDB->ADOQLek->reread(); });
    QVERIFY2(error.contains(QStringLiteral("Нет связи с сервером учебника")), qPrintable(error));
    QCOMPARE(rowsShown("DBGrid1"), 5);
    QCOMPARE(DMDB->ADOQLek->fieldByName(titleField).asString(), current);
}

void TestClassServer::noticeGoesWhenTheServerIsBack()
{
    const StudentMachine machine(m_uri);
    BrowserPane::setEngineEnabled(false);
    const auto engine = qScopeGuard([] { BrowserPane::setEngineEnabled(true); });
    {
        Textbook textbook(m_uri);
        QVERIFY(courseCopyWritten());
    }
    const int interval = Startup::serverRetryInterval();
    const auto restore = qScopeGuard([interval] { Startup::setServerRetryInterval(interval); });
    Startup::setServerRetryInterval(100);
    PgServer::instance().stopImmediately();
    DialogRecorder dialogs;
    Textbook textbook(m_uri);
    QCOMPARE(serverNotice(), QStringLiteral("Нет связи с сервером: показана сохранённая копия учебника"));
    DMDB->ADOQLek->setRecNo(2);
    const QString current = DMDB->ADOQLek->fieldByName(titleField).asString();

    QString why;
    QVERIFY2(PgServer::instance().start(&why), qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(serverNotice(), QString(), 5000);
    QCOMPARE(DMDB->ADOQLek->fieldByName(titleField).asString(), current);
    QCOMPARE(DMDB->course(), ServerUri::withoutPassword(m_uri));

    // Live as after a start: a change by others shows, a change here is stored.
    PgServer::instance().exec(m_uri, QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Лекция 6', 'lectures/l6.html', 1)"));
    QTRY_COMPARE_WITH_TIMEOUT(rowsShown("DBGrid1"), 6, 2000);
    QCOMPARE(DMDB->ADOQLek->fieldByName(titleField).asString(), current);
    QCOMPARE(errorOf([] { writeSetting(*DMDB, FM_TITLE, QStringLiteral("Снова на связи")); }), QString());
    QCOMPARE(PgServer::instance().column(m_uri, QStringLiteral("SELECT value FROM setup WHERE title = 'FM_TITLE'")),
             QStringList{QStringLiteral("Снова на связи")});
    QCOMPARE(dialogs.texts(), QStringList());
}

// The copy's catalogue is written behind the window once it is drawn, never
// before, and again a while after a change on the server.
void TestClassServer::catalogueCopyFollowsTheServerBehindTheWindow()
{
    const StudentMachine machine(m_uri);
    const int delay = Startup::catalogueCopyDelay();
    const auto restore = qScopeGuard([delay] { Startup::setCatalogueCopyDelay(delay); });
    Startup::setCatalogueCopyDelay(200);
    BrowserPane::setEngineEnabled(false);
    const auto engine = qScopeGuard([] { BrowserPane::setEngineEnabled(true); });
    const QString database = Publish::copyFolderFor(ServerUri::withoutPassword(m_uri)) + QStringLiteral("/db.mdb");
    DialogRecorder dialogs;
    Textbook textbook(m_uri);
    QVERIFY2(!QFileInfo::exists(database), "the catalogue was copied before the window was drawn");
    QVERIFY(courseCopyWritten());
    QCOMPARE(titlesIn(database), titlesIn(m_uri));

    PgServer::instance().exec(m_uri, QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Лекция 6', 'lectures/l6.html', 1)"));
    QTRY_COMPARE_WITH_TIMEOUT(rowsShown("DBGrid1"), 6, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(titlesIn(database).contains(QStringLiteral("Лекция 6")), 5000);
    QCOMPARE(titlesIn(database), titlesIn(m_uri));
    QCOMPARE(dialogs.texts(), QStringList());
}

// Leaving the program while the copy's catalogue is being written stops
// the writing: the copy written before is left whole, nothing half-written.
void TestClassServer::exitWhileTheCatalogueIsCopiedKeepsTheOldCopy()
{
    const StudentMachine machine(m_uri);
    BrowserPane::setEngineEnabled(false);
    const auto engine = qScopeGuard([] { BrowserPane::setEngineEnabled(true); });
    const QString database = Publish::copyFolderFor(ServerUri::withoutPassword(m_uri)) + QStringLiteral("/db.mdb");
    {
        Textbook textbook(m_uri);
        QVERIFY(courseCopyWritten());
    }
    const QStringList before = titlesIn(database);
    QCOMPARE(before, titlesIn(m_uri));
    PgServer::instance().exec(m_uri, QStringLiteral("INSERT INTO files (title, filename, type) "
                                                    "SELECT 'Тема ' || n, 'lectures/t' || n || '.html', 1 FROM generate_series(1, 100000) n"));
    {
        DialogRecorder dialogs;
        Textbook textbook(m_uri);
        FRMMain->show();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(database + QStringLiteral(".part")), 10000);
        QCOMPARE(dialogs.texts(), QStringList());
    }
    QVERIFY(!QFileInfo::exists(database + QStringLiteral(".part")));
    QCOMPARE(titlesIn(database), before);
}

// The copy's catalogue takes the old one's place in one step: a program
// that opens it while it is written again finds the old file or the new,
// never none (seen as an open that failed when the machine was busy). The
// folder's watch shows whether the old file was ever removed.
void TestClassServer::rewrittenCatalogueCopyIsNeverMissing()
{
    const StudentMachine machine(m_uri);
    QTemporaryDir folder;
    const QString database = folder.filePath(QStringLiteral("db.mdb"));
    const std::atomic<bool> stop{false};
    QVERIFY(Publish::writeCatalogueCopy(m_uri, folder.path(), stop));
    const int watch = inotify_init1(IN_NONBLOCK);
    QVERIFY(watch >= 0);
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(folder.path()).constData(), IN_DELETE | IN_MOVED_FROM) >= 0);

    PgServer::instance().exec(m_uri, QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Лекция 6', 'lectures/l6.html', 1)"));
    QVERIFY(Publish::writeCatalogueCopy(m_uri, folder.path(), stop));
    QStringList gone;
    alignas(inotify_event) char events[4096];
    for (ssize_t size; (size = ::read(watch, events, sizeof events)) > 0;) {
        for (const char *at = events; at < events + size;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            if (event->len > 0)
                gone << QString::fromLocal8Bit(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    QVERIFY2(gone.contains(QStringLiteral("db.mdb.part")), qPrintable(gone.join(QStringLiteral(", "))));
    QVERIFY2(!gone.contains(QStringLiteral("db.mdb")), qPrintable(gone.join(QStringLiteral(", "))));
    QCOMPARE(titlesIn(database), titlesIn(m_uri));
    QVERIFY(titlesIn(database).contains(QStringLiteral("Лекция 6")));
}

void TestClassServer::anotherProgramSeesChangesWhileReading()
{
    const StudentMachine machine(m_uri, StudentMachine::WithPages);
    BrowserPane::setEngineEnabled(false);
    const auto engine = qScopeGuard([] { BrowserPane::setEngineEnabled(true); });
    std::unique_ptr<QProcess> student = ChildProcess::start({m_uri});
    QVERIFY(student);
    const auto end = qScopeGuard([&student] {
        student->kill();
        student->waitForFinished(10000);
    });
    const QString first = ChildProcess::waitForLine(*student, QStringLiteral("shown\t"));
    QVERIFY2(!first.isEmpty(), student->readAllStandardError().constData());
    const QStringList before = first.split(QLatin1Char('\t'));
    QVERIFY2(before.value(2).endsWith(QStringLiteral("/html/lectures/lecture3.html")), qPrintable(first));

    // Written by plain SQL, as with psql: an entry above the one read goes,
    // one comes.
    PgServer::instance().exec(m_uri, QStringLiteral("DELETE FROM files WHERE id = 1"));
    PgServer::instance().exec(m_uri, QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Из psql', 'lectures/lecture1.html', 1)"));
    QStringList shown = waitForShown(*student, QStringLiteral("Из psql"), 2000);
    QVERIFY2(!shown.isEmpty(), student->readAllStandardError().constData());
    QCOMPARE(shown.mid(1, 2), before.mid(1, 2));
    QCOMPARE(shown.value(4), QString());

    // Added through the administration windows of this program.
    DialogRecorder dialogs;
    Textbook textbook(m_uri);
    logout = true; // what a login does
    Drive::openTopicsEditor("BitBtn1");
    Drive::click(FRMModifi, "BitBtn2");
    Drive::type(FRMIE, "Edit2", QStringLiteral("Из окна администратора"));
    Drive::type(FRMIE, "Edit3", QStringLiteral("lectures/lecture2.html"));
    Drive::click(FRMIE, "BitBtn2");
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Данные успешно добавлены!")});
    shown = waitForShown(*student, QStringLiteral("Из окна администратора"), 2000);
    QVERIFY2(!shown.isEmpty(), student->readAllStandardError().constData());
    QCOMPARE(shown.mid(1, 2), before.mid(1, 2));
    QCOMPARE(shown.value(4), QString());
}

void TestClassServer::killedPublishLeavesTheOldCourseOrTheNew()
{
    CourseDir older;
    addSamplePages(older);
    CourseDir newer;
    addSamplePages(newer);
    QFile page(newer.path() + QStringLiteral("/html/lectures/lecture2.html"));
    QVERIFY(page.open(QIODevice::Append));
    page.write("<p>Новое</p>");
    page.close();
    QVERIFY(QFile::remove(newer.path() + QStringLiteral("/html/lectures/lecture5.html")));
    newer.exec(QStringLiteral("UPDATE files SET title = 'Новое название' WHERE id = 1"));
    newer.exec(QStringLiteral("DELETE FROM files WHERE id = 2"));
    newer.exec(QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Новая', 'lectures/new.html', 1)"));
    newer.exec(QStringLiteral("UPDATE setup SET value = 'Новый учебник' WHERE title = 'FM_TITLE'"));
    Publish::toServer(older.path(), m_uri);
    const QStringList before = serverCourse(m_uri);
    const auto publish = [&](int killAfter) {
        QProcess program;
        program.start(QStringLiteral(TEXTBOOK_PROGRAM), {QStringLiteral("--publish"), newer.path(), m_uri});
        if (!program.waitForStarted(10000))
            return false;
        if (!program.waitForFinished(killAfter)) {
            ::kill(pid_t(program.processId()), SIGKILL);
            return program.waitForFinished(10000);
        }
        return true;
    };
    // The new course as the program's whole publish leaves it, and how long
    // that takes here.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(publish(60000));
    const int took = int(clock.elapsed());
    const QStringList after = serverCourse(m_uri);
    QVERIFY(after != before);

    // Killed from before it has connected to past its end.
    for (int round = 0; round <= 24; ++round) {
        Publish::toServer(older.path(), m_uri);
        const int delay = took * round / 16;
        QVERIFY(publish(delay));
        const QStringList now = serverCourse(m_uri);
        QVERIFY2(now == before || now == after, qPrintable(QStringLiteral("killed after %1 ms:\n").arg(delay) + now.join(QLatin1Char('\n'))));
    }
}

void TestClassServer::studentsRoleCannotChangeTheCourse()
{
    const StudentMachine machine(m_uri);
    PgServer::instance().createLoginRole(QStringLiteral("ivanov"), QStringLiteral("textbook_student"));
    const QStringList before = serverCourse(m_uri);
    const QString course = PgServer::uriAs(m_uri, QStringLiteral("ivanov"));
    DialogRecorder dialogs;
    Textbook textbook(course);
    QCOMPARE(dialogs.texts(), QStringList());
    QCOMPARE(rowsShown("DBGrid1"), 5);
    const QString student = QStringLiteral("Вы подключены как ученик: изменять учебник нельзя");
    const QString edited = errorOf([] {
        DMDB->ADOQLek->edit();
        DMDB->ADOQLek->fieldByName(titleField).setAsString(QStringLiteral("Чужая правка"));
        DMDB->ADOQLek->post();
    });
    DMDB->ADOQLek->cancel();
    QVERIFY2(edited.endsWith(student), qPrintable(edited));
    QVERIFY(errorOf([] { DMDB->ADOQLek->remove(); }).endsWith(student));
    QVERIFY(errorOf([] { writeSettings(*DMDB, {{FM_TITLE, QStringLiteral("Другое")}}, QString()); }).contains(student));
    QCOMPARE(serverCourse(m_uri), before);
}

void TestClassServer::administratorPublishesTheOpenCourse()
{
    CourseDir course;
    putSamplePagesBesideProgram();
    DialogRecorder dialogs;
    Textbook textbook;
    auto *publish = FRMMain->findChild<QAction *>(QStringLiteral("N14"));
    QVERIFY(!publish->isEnabled());
    FRMMain->setAdministratorMode(true); // what a login does
    QVERIFY(publish->isEnabled());

    // The address typed in the box the menu item asks with.
    QTimer::singleShot(0, [this] {
        auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        QVERIFY(box);
        box->setTextValue(m_uri);
        box->accept();
    });
    publish->trigger();
    QCOMPARE(dialogs.texts().size(), 1);
    QVERIFY2(dialogs.texts().first().startsWith(QStringLiteral("Учебник опубликован: ")), qPrintable(dialogs.texts().first()));
    QCOMPARE(PgServer::instance().column(m_uri, QStringLiteral("SELECT count(*) FROM files")).value(0).toInt(), course.allFiles().size());
    // Every file of the pages' folder the program reads.
    QCOMPARE(PgServer::instance().column(m_uri, QStringLiteral("SELECT count(*) FROM pages")).value(0).toInt(), filesOf(htmlFolder()).size());
}

// Started with "--child URI", a student's program instead of the tests.
int main(int argc, char *argv[])
{
    Startup::prepareApplication();
    QApplication app(argc, argv);
    if (ChildProcess::isChild(argc, argv))
        return student(app.arguments().value(2));
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestClassServer tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_classserver.moc"

// Another program uses the textbook database at the same time: it holds the
// write lock for a while, or changes rows behind the program's back. The
// program waits for a short lock, fails a long one with a clear error and
// nothing lost, and never overwrites what it was not asked to change.
#include "admin/IE.h"
#include "admin/flags.h"
#include "admin/modifi.h"
#include "admin/setup.h"
#include "app/startup.h"
#include "controls/browserpane.h"
#include "controls/form.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/settings.h"
#include "reader/main.h"

#include "support/childprocess.h"
#include "support/drive.h"
#include "support/fixture.h"
#include "support/pgserver.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The other program. "lock <course> <IMMEDIATE|EXCLUSIVE> <ms>" takes the
// course's write lock, says "LOCKED", holds it for <ms> milliseconds (or,
// with -1, until a line arrives on its input), says "RELEASING" and commits.
// "exec <course> <sql>..." runs the statements and says "DONE". The course
// is a database file or a server's URI; on a server the write lock is a
// lock on both tables, one that lets others read (IMMEDIATE) or not.
int otherProgram(const QStringList &args)
{
    const bool server = args.value(1).startsWith(QLatin1String("postgresql://"));
    std::optional<PgConnection> pg;
    QSqlDatabase db;
    if (server) {
        pg.emplace(args.value(1));
        db = pg->database();
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(args.value(1));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        db.open();
    }
    if (!db.isOpen())
        return 2;
    QSqlQuery query(db);
    auto run = [&](const QString &sql) {
        if (!query.exec(sql)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(query.lastError().text()));
            std::exit(3);
        }
    };
    if (args.value(0) == QLatin1String("exec")) {
        for (const QString &sql : args.mid(2))
            run(sql);
        ChildProcess::say(QStringLiteral("DONE"));
        return 0;
    }
    if (server) {
        run(QStringLiteral("BEGIN"));
        run(QStringLiteral("LOCK TABLE files, setup IN %1 MODE")
                .arg(args.value(2) == QLatin1String("EXCLUSIVE") ? QStringLiteral("ACCESS EXCLUSIVE") : QStringLiteral("EXCLUSIVE")));
    } else {
        run(QStringLiteral("BEGIN ") + args.value(2));
    }
    // A change of its own inside the lock, so the lock is a real writer's.
    run(QStringLiteral("UPDATE setup SET value = value WHERE title = 'FM_YEAR'"));
    ChildProcess::say(QStringLiteral("LOCKED"));
    const int holdMs = args.value(3).toInt();
    if (holdMs >= 0) {
        QThread::msleep(holdMs);
    } else {
        char line[64];
        if (!std::fgets(line, sizeof line, stdin))
            return 4;
    }
    ChildProcess::say(QStringLiteral("RELEASING"));
    run(QStringLiteral("COMMIT"));
    return 0;
}

enum class Op { Insert, Edit, Remove, Setting };

// Starts `op` on the lectures (or settings) and sets its fields; answers the
// dataset that will post it.
Dataset *start(Op op, const QString &text)
{
    if (op == Op::Setting) {
        Dataset *setup = DMDB->ADOQSetup;
        setup->locate(QStringLiteral("title"), FM_TITLE);
        setup->edit();
        setup->fieldByName(QStringLiteral("value")).setAsString(text);
        return setup;
    }
    Dataset *lectures = DMDB->ADOQLek;
    lectures->first();
    if (op == Op::Insert)
        lectures->insert();
    else
        lectures->edit();
    lectures->fieldByName(QStringLiteral("title")).setAsString(text);
    lectures->fieldByName(QStringLiteral("filename")).setAsString(QStringLiteral("lectures/new.html"));
    lectures->fieldByName(QStringLiteral("type")).setAsInteger(1);
    return lectures;
}

// Runs the op's write: post, or for Remove the delete itself.
void finish(Op op, Dataset *dataset)
{
    if (op == Op::Remove)
        dataset->remove();
    else
        dataset->post();
}

// What an administrator saves through the windows.
enum class Save { Add, Edit, Delete, Settings };
// What keeps the first press from getting through.
enum class Fault { Lock, FullDisk, ServerAway };

// Opens the window for `save` as a person does and fills it in; answers the
// window and its button that saves.
std::pair<QWidget *, const char *> prepare(Save save)
{
    logout = true;
    if (save == Save::Settings) {
        FormBehaviour::showForm(FRMSetup);
        Drive::type(FRMSetup, "Edit1", QStringLiteral("Новый учебник"));
        Drive::type(FRMSetup, "Edit2", QStringLiteral("newadmin"));
        Drive::type(FRMSetup, "Edit3", QStringLiteral("новый пароль"));
        Drive::type(FRMSetup, "Edit4", QStringLiteral("новый пароль"));
        return {FRMSetup.get(), "BitBtn1"};
    }
    Drive::openTopicsEditor("BitBtn1");
    if (save == Save::Delete)
        return {FRMModifi.get(), "BitBtn3"};
    Drive::click(FRMModifi, save == Save::Add ? "BitBtn2" : "BitBtn1");
    Drive::type(FRMIE, "Edit2", QStringLiteral("Тема с повтором"));
    Drive::type(FRMIE, "Edit3", QStringLiteral("lectures/new.html"));
    return {FRMIE.get(), "BitBtn2"};
}

// SQLite's quote() is the server's quote_nullable().
QString quoted(const CourseDir &course, const QString &column)
{
    return (course.isServer() ? QStringLiteral("quote_nullable(%1)") : QStringLiteral("quote(%1)")).arg(column);
}

// Every row of a table, every field quoted, by id.
QString allFilesSql(const CourseDir &course)
{
    return QStringLiteral("SELECT id || %1 || %2 || %3 FROM files ORDER BY id")
        .arg(quoted(course, QStringLiteral("title")), quoted(course, QStringLiteral("filename")), quoted(course, QStringLiteral("type")));
}

QString setupRowSql(const CourseDir &course)
{
    return QStringLiteral("title || ") + quoted(course, QStringLiteral("value"));
}

QString allSetupSql(const CourseDir &course)
{
    return QStringLiteral("SELECT %1 FROM setup ORDER BY id").arg(setupRowSql(course));
}

// How long the program waits for another's lock here: its five seconds,
// shortened, as each long lock below is waited out.
constexpr std::chrono::milliseconds lockWait{2000};

// What a write refused for another's lock says.
QString busyText(const CourseDir &course)
{
    return course.isServer() ? QStringLiteral("сейчас изменяет другой пользователь") : QStringLiteral("занята другой программой");
}

} // namespace

class TestConcurrency : public QObject
{
    Q_OBJECT

private slots:
    // The topics editor's preview shows the entry current after a delete;
    // offscreen the web engine cannot run, so the pane only records paths.
    void initTestCase()
    {
        BrowserPane::setEngineEnabled(false);
        Connection::setBusyTimeout(lockWait);
    }
    void initTestCase_data() { Engines::addRows(); }
    void init() { Engines::useRow(); }
    void shortLock_writeWaitsAndSucceeds_data();
    void shortLock_writeWaitsAndSucceeds();
    void longLock_postFailsClearly_rowStaysStarted_postAgainKeepsEverything_data();
    void longLock_postFailsClearly_rowStaysStarted_postAgainKeepsEverything();
    void saveFailsWhole_okAgainStoresItOnce_data();
    void saveFailsWhole_okAgainStoresItOnce();
    void rowsChangedBehindItsBack_writeTouchesOnlyWhatItWasAskedTo();
    void fieldChangedBehindItsBack_editOfThatFieldIsRefused();
    void rowDeletedBehindItsBack_editFailsAndNothingElseChanges_data();
    void rowDeletedBehindItsBack_editFailsAndNothingElseChanges();
};

void TestConcurrency::shortLock_writeWaitsAndSucceeds_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("lock");
    QTest::newRow("insert, write lock") << Op::Insert << QStringLiteral("IMMEDIATE");
    QTest::newRow("edit, write lock") << Op::Edit << QStringLiteral("IMMEDIATE");
    QTest::newRow("delete, write lock") << Op::Remove << QStringLiteral("IMMEDIATE");
    QTest::newRow("setting, write lock") << Op::Setting << QStringLiteral("IMMEDIATE");
    QTest::newRow("insert, exclusive lock") << Op::Insert << QStringLiteral("EXCLUSIVE");
    QTest::newRow("setting, exclusive lock") << Op::Setting << QStringLiteral("EXCLUSIVE");
}

void TestConcurrency::shortLock_writeWaitsAndSucceeds()
{
    QFETCH(Op, op);
    QFETCH(QString, lock);
    CourseDir course;
    DataModule dm;
    const QString firstLecture = course.scalar(QStringLiteral("SELECT id FROM files WHERE type = 1 ORDER BY id LIMIT 1"));
    const QString lectures = course.scalar(QStringLiteral("SELECT count(*) FROM files WHERE type = 1"));

    Dataset *dataset = op == Op::Remove ? DMDB->ADOQLek : start(op, QStringLiteral("Пока занято"));
    // Well inside what the program waits for.
    const QString hold = QString::number((lockWait / 5).count());
    std::unique_ptr<QProcess> other = ChildProcess::start({QStringLiteral("lock"), course.database(), lock, hold});
    QVERIFY(other);
    QVERIFY(!ChildProcess::waitForLine(*other, QStringLiteral("LOCKED")).isEmpty());

    finish(op, dataset);
    // The write got through only once the other program let go.
    QVERIFY(!ChildProcess::waitForLine(*other, QStringLiteral("RELEASING"), 0).isEmpty());
    QVERIFY(other->waitForFinished());
    QCOMPARE(other->exitCode(), 0);
    QVERIFY(!dataset->isEditing());

    switch (op) {
    case Op::Insert:
        QCOMPARE(course.scalar(QStringLiteral(
                     "SELECT count(*) FROM files WHERE title = 'Пока занято' AND filename = 'lectures/new.html' AND type = 1")),
                 QStringLiteral("1"));
        break;
    case Op::Edit:
        QCOMPARE(course.scalar(QStringLiteral("SELECT title FROM files WHERE id = ?"), {firstLecture}), QStringLiteral("Пока занято"));
        break;
    case Op::Remove:
        QCOMPARE(course.scalar(QStringLiteral("SELECT count(*) FROM files WHERE id = ?"), {firstLecture}), QStringLiteral("0"));
        QCOMPARE(course.scalar(QStringLiteral("SELECT count(*) FROM files WHERE type = 1")), QString::number(lectures.toInt() - 1));
        break;
    case Op::Setting:
        QCOMPARE(course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'FM_TITLE'")), QStringLiteral("Пока занято"));
        break;
    }
}

void TestConcurrency::longLock_postFailsClearly_rowStaysStarted_postAgainKeepsEverything_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("dataset");
    QTest::newRow("insert") << Op::Insert << QStringLiteral("ADOQLek");
    QTest::newRow("edit") << Op::Edit << QStringLiteral("ADOQLek");
    QTest::newRow("setting") << Op::Setting << QStringLiteral("ADOQSetup");
}

void TestConcurrency::longLock_postFailsClearly_rowStaysStarted_postAgainKeepsEverything()
{
    QFETCH(Op, op);
    QFETCH(QString, dataset);
    CourseDir course;
    DataModule dm;
    const QString firstLecture = course.scalar(QStringLiteral("SELECT id FROM files WHERE type = 1 ORDER BY id LIMIT 1"));
    const QStringList filesBefore =
        course.column(allFilesSql(course));
    const QStringList setupBefore = course.column(allSetupSql(course));

    Dataset *started = start(op, QStringLiteral("Сохранится позже"));
    // Longer than the program waits: until told to let go.
    std::unique_ptr<QProcess> other =
        ChildProcess::start({QStringLiteral("lock"), course.database(), QStringLiteral("IMMEDIATE"), QStringLiteral("-1")});
    QVERIFY(other);
    QVERIFY(!ChildProcess::waitForLine(*other, QStringLiteral("LOCKED")).isEmpty());

    QString message;
    try {
        started->post();
    } catch (const Error &error) {
        message = error.message();
    }
    // A clear error, named after the dataset, saying what to do.
    QVERIFY2(message.startsWith(dataset + QStringLiteral(": ")), qPrintable(message));
    QVERIFY2(message.contains(busyText(course)) && message.contains(QStringLiteral("повторите попытку")),
             qPrintable(message));
    // The row stays started, with what was typed.
    QVERIFY(started->isEditing());
    QCOMPARE(started->fieldByName(op == Op::Setting ? QStringLiteral("value") : QStringLiteral("title")).asString(),
             QStringLiteral("Сохранится позже"));

    other->write("release\n");
    QVERIFY(other->waitForFinished());
    QCOMPARE(other->exitCode(), 0);
    // Nothing was written by the failed post.
    QCOMPARE(course.column(allFilesSql(course)),
             filesBefore);
    QCOMPARE(course.column(allSetupSql(course)), setupBefore);

    started->post();
    QVERIFY(!started->isEditing());
    switch (op) {
    case Op::Insert:
        QCOMPARE(course.column(QStringLiteral("SELECT filename || '/' || type FROM files WHERE title = 'Сохранится позже'")),
                 QStringList{QStringLiteral("lectures/new.html/1")});
        QCOMPARE(course.scalar(QStringLiteral("SELECT count(*) FROM files")), QString::number(filesBefore.size() + 1));
        break;
    case Op::Edit:
        QCOMPARE(course.scalar(QStringLiteral("SELECT title || '/' || filename FROM files WHERE id = ?"), {firstLecture}),
                 QStringLiteral("Сохранится позже/lectures/new.html"));
        QCOMPARE(course.scalar(QStringLiteral("SELECT count(*) FROM files")), QString::number(filesBefore.size()));
        break;
    default:
        QCOMPARE(readSetting(*DMDB, FM_TITLE), QStringLiteral("Сохранится позже"));
        QCOMPARE(course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'FM_TITLE'")), QStringLiteral("Сохранится позже"));
        break;
    }
    // Every other setting as it was.
    QCOMPARE(course.scalar(QStringLiteral("SELECT count(*) FROM setup WHERE title <> 'FM_TITLE' AND %1 NOT IN (%2)")
                               .arg(setupRowSql(course), QStringLiteral("?,").repeated(setupBefore.size()).chopped(1)),
                           QVariantList(setupBefore.cbegin(), setupBefore.cend())),
             QStringLiteral("0"));
}

void TestConcurrency::saveFailsWhole_okAgainStoresItOnce_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Save>("save");
    QTest::addColumn<QString>("why"); // what the error box says; empty: the engine's words for a lock
    const QString busy;
    const QString full = QStringLiteral("Недостаточно места");
    QTest::newRow("lock held, add") << Fault::Lock << Save::Add << busy;
    QTest::newRow("lock held, edit") << Fault::Lock << Save::Edit << busy;
    QTest::newRow("lock held, delete") << Fault::Lock << Save::Delete << busy;
    QTest::newRow("lock held, settings") << Fault::Lock << Save::Settings << busy;
    QTest::newRow("disk full, add") << Fault::FullDisk << Save::Add << full;
    QTest::newRow("disk full, edit") << Fault::FullDisk << Save::Edit << full;
    QTest::newRow("disk full, delete") << Fault::FullDisk << Save::Delete << full;
    QTest::newRow("disk full, settings") << Fault::FullDisk << Save::Settings << full;
    // The server stopped at once (`pg_ctl stop -m immediate`) and started
    // again before the second press.
    const QString away = QStringLiteral("Нет связи с сервером учебника");
    QTest::newRow("server stopped, add") << Fault::ServerAway << Save::Add << away;
    QTest::newRow("server stopped, edit") << Fault::ServerAway << Save::Edit << away;
    QTest::newRow("server stopped, delete") << Fault::ServerAway << Save::Delete << away;
    QTest::newRow("server stopped, settings") << Fault::ServerAway << Save::Settings << away;
}

// The first press fails and changes nothing; once the fault is gone the
// next press stores the change exactly once.
void TestConcurrency::saveFailsWhole_okAgainStoresItOnce()
{
    QFETCH(Fault, fault);
    QFETCH(Save, save);
    QFETCH(QString, why);
    std::optional<MountedCourse> mounted;
    std::optional<CourseDir> plain;
    if (fault == Fault::FullDisk) {
        if (Engines::server())
            QSKIP("the course file's own disk: a server course has no file");
        mounted.emplace();
        if (!mounted->unavailable().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no small filesystem to fill: ") + mounted->unavailable()));
    } else {
        if (fault == Fault::ServerAway && !Engines::server())
            QSKIP("a course file has no server to lose");
        plain.emplace();
    }
    const CourseDir &course = mounted ? mounted->course() : *plain;
    if (why.isEmpty())
        why = busyText(course);
    const QStringList filesBefore = course.column(allFilesSql(course));
    const QStringList setupBefore = course.column(allSetupSql(course));
    const QString firstLecture = course.scalar(QStringLiteral("SELECT min(id) FROM files WHERE type = 1"));

    DialogRecorder dialogs;
    Textbook textbook;
    const auto [window, button] = prepare(save);
    dialogs.clear();

    std::unique_ptr<QProcess> other;
    if (fault == Fault::Lock) {
        other = ChildProcess::start({QStringLiteral("lock"), course.database(), QStringLiteral("IMMEDIATE"), QStringLiteral("-1")});
        QVERIFY(other);
        QVERIFY(!ChildProcess::waitForLine(*other, QStringLiteral("LOCKED")).isEmpty());
    } else if (fault == Fault::ServerAway) {
        PgServer::instance().stopImmediately();
    } else {
        mounted->fill();
    }
    Drive::click(window, button);
    // The delete's question, or the editor's about a file name that is no
    // page yet, then the error.
    QCOMPARE(dialogs.texts().size(), save == Save::Settings ? 1 : 2);
    const QString error = dialogs.texts().constLast();
    QVERIFY2(error.contains(why), qPrintable(error));
    if (save == Save::Settings)
        QVERIFY2(error.startsWith(QStringLiteral("Настройки не сохранены: ")), qPrintable(error));
    if (fault == Fault::Lock) {
        other->write("release\n");
        QVERIFY(other->waitForFinished());
        QCOMPARE(other->exitCode(), 0);
    } else if (fault == Fault::ServerAway) {
        QString started;
        QVERIFY2(PgServer::instance().start(&started), qPrintable(started));
    } else {
        mounted->free();
    }
    QCOMPARE(course.column(allFilesSql(course)), filesBefore);
    QCOMPARE(course.column(allSetupSql(course)), setupBefore);

    dialogs.clear();
    Drive::click(window, button);
    QCOMPARE(dialogs.texts().constLast(),
             save == Save::Settings     ? QStringLiteral("Данные успешно сохранены!")
                 : save == Save::Delete ? QStringLiteral("Вы действительно хотите удалить?")
                                        : QStringLiteral("Данные успешно добавлены!"));
    const QString count = QStringLiteral("SELECT count(*) FROM files");
    switch (save) {
    case Save::Add:
        QCOMPARE(course.scalar(count), QString::number(filesBefore.size() + 1));
        QCOMPARE(course.scalar(QStringLiteral("SELECT count(*) FROM files WHERE title = 'Тема с повтором'")), QStringLiteral("1"));
        break;
    case Save::Edit:
        QCOMPARE(course.scalar(count), QString::number(filesBefore.size()));
        QCOMPARE(course.scalar(QStringLiteral("SELECT title FROM files WHERE id = ?"), {firstLecture}), QStringLiteral("Тема с повтором"));
        break;
    case Save::Delete:
        QCOMPARE(course.scalar(count), QString::number(filesBefore.size() - 1));
        QCOMPARE(course.scalar(QStringLiteral("SELECT count(*) FROM files WHERE id = ?"), {firstLecture}), QStringLiteral("0"));
        break;
    case Save::Settings:
        QCOMPARE(course.column(allFilesSql(course)), filesBefore);
        QCOMPARE(readSetting(*DMDB, FM_TITLE), QStringLiteral("Новый учебник"));
        QVERIFY(checkAdministrator(*DMDB, QStringLiteral("newadmin"), QStringLiteral("новый пароль")));
        QCOMPARE(FRMMain->windowTitle(), QStringLiteral("Новый учебник"));
        break;
    }
}

void TestConcurrency::rowsChangedBehindItsBack_writeTouchesOnlyWhatItWasAskedTo()
{
    CourseDir course;
    DataModule dm;
    const QStringList ids = course.column(QStringLiteral("SELECT id FROM files WHERE type = 1 ORDER BY id"));
    QVERIFY(ids.size() >= 3);
    const QString a = ids.at(0), b = ids.at(1);

    // The other program changes A's file, B's title, a setting, and adds a lecture.
    std::unique_ptr<QProcess> other = ChildProcess::start(
        {QStringLiteral("exec"), course.database(), QStringLiteral("UPDATE files SET filename = 'чужой.html' WHERE id = %1").arg(a),
         QStringLiteral("UPDATE files SET title = 'Чужая тема' WHERE id = %1").arg(b),
         QStringLiteral("UPDATE setup SET value = '1999' WHERE title = 'FM_YEAR'"),
         QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Чужая лекция', 'x.html', 1)")});
    QVERIFY(other);
    QVERIFY(other->waitForFinished());
    QCOMPARE(other->exitCode(), 0);
    const QString theirs = course.scalar(QStringLiteral("SELECT id FROM files WHERE title = 'Чужая лекция'"));

    // The program, still holding the rows as it read them, changes A's title...
    Dataset *lectures = DMDB->ADOQLek;
    QVERIFY(lectures->locate(QStringLiteral("id"), a));
    lectures->edit();
    lectures->fieldByName(QStringLiteral("title")).setAsString(QStringLiteral("Наша тема"));
    lectures->post();
    // ...a setting, and adds a lecture of its own.
    writeSetting(*DMDB, FM_TITLE, QStringLiteral("Наш учебник"));
    lectures->insert();
    lectures->fieldByName(QStringLiteral("title")).setAsString(QStringLiteral("Наша лекция"));
    lectures->fieldByName(QStringLiteral("type")).setAsInteger(1);
    lectures->post();

    QCOMPARE(course.scalar(QStringLiteral("SELECT title || '|' || filename FROM files WHERE id = ?"), {a}),
             QStringLiteral("Наша тема|чужой.html"));
    QCOMPARE(course.scalar(QStringLiteral("SELECT title FROM files WHERE id = ?"), {b}), QStringLiteral("Чужая тема"));
    QCOMPARE(course.scalar(QStringLiteral("SELECT title || '|' || filename FROM files WHERE id = ?"), {theirs}),
             QStringLiteral("Чужая лекция|x.html"));
    QCOMPARE(course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'FM_YEAR'")), QStringLiteral("1999"));
    QCOMPARE(course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'FM_TITLE'")), QStringLiteral("Наш учебник"));
    const QString ours = course.scalar(QStringLiteral("SELECT id FROM files WHERE title = 'Наша лекция'"));
    QVERIFY(!ours.isEmpty() && ours != theirs);
    QCOMPARE(lectures->fieldByName(QStringLiteral("id")).asString(), ours);
}

void TestConcurrency::fieldChangedBehindItsBack_editOfThatFieldIsRefused()
{
    CourseDir course;
    DataModule dm;
    const QString a = course.scalar(QStringLiteral("SELECT min(id) FROM files WHERE type = 1"));
    std::unique_ptr<QProcess> other = ChildProcess::start(
        {QStringLiteral("exec"), course.database(), QStringLiteral("UPDATE files SET title = 'Их правка' WHERE id = %1").arg(a)});
    QVERIFY(other);
    QVERIFY(other->waitForFinished());
    QCOMPARE(other->exitCode(), 0);
    const QStringList filesBefore =
        course.column(allFilesSql(course));

    // The program still shows the old title and changes it: the other
    // program's newer title is not silently overwritten.
    Dataset *lectures = DMDB->ADOQLek;
    QVERIFY(lectures->locate(QStringLiteral("id"), a));
    lectures->edit();
    lectures->fieldByName(QStringLiteral("title")).setAsString(QStringLiteral("Наша правка"));
    QString message;
    try {
        lectures->post();
    } catch (const Error &error) {
        message = error.message();
    }
    QVERIFY2(message.startsWith(QStringLiteral("ADOQLek: Row cannot be located for updating")), qPrintable(message));
    QVERIFY(lectures->isEditing());
    QCOMPARE(course.column(allFilesSql(course)),
             filesBefore);
}

void TestConcurrency::rowDeletedBehindItsBack_editFailsAndNothingElseChanges_data()
{
    QTest::addColumn<bool>("autoIncrement");
    // With AUTOINCREMENT ids are never reused; without it the other
    // program's new row takes the deleted row's id.
    QTest::newRow("ids never reused") << true;
    QTest::newRow("id reused by another row") << false;
}

void TestConcurrency::rowDeletedBehindItsBack_editFailsAndNothingElseChanges()
{
    QFETCH(bool, autoIncrement);
    CourseDir course;
    // The last row must be one the program shows.
    course.exec(QStringLiteral("DELETE FROM files WHERE type NOT IN (1, 2, 3)"));
    // A server's ids are never given twice: there the other program gives
    // its new row the deleted row's id itself.
    const bool namesTheId = !autoIncrement && course.isServer();
    if (!autoIncrement && !course.isServer()) {
        course.exec(QStringLiteral("CREATE TABLE files2 (id INTEGER PRIMARY KEY, title TEXT, filename TEXT, type INTEGER)"));
        course.exec(QStringLiteral("INSERT INTO files2 SELECT id, title, filename, type FROM files"));
        course.exec(QStringLiteral("DROP TABLE files"));
        course.exec(QStringLiteral("ALTER TABLE files2 RENAME TO files"));
    }
    DataModule dm;
    const QString last = course.scalar(QStringLiteral("SELECT max(id) FROM files"));
    const QString lastType = course.scalar(QStringLiteral("SELECT type FROM files WHERE id = ?"), {last});

    std::unique_ptr<QProcess> other = ChildProcess::start(
        {QStringLiteral("exec"), course.database(), QStringLiteral("DELETE FROM files WHERE id = %1").arg(last),
         namesTheId ? QStringLiteral("INSERT INTO files (id, title, filename, type) VALUES (%1, 'Чужая запись', 'their.html', %2)").arg(last, lastType)
                    : QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Чужая запись', 'their.html', %1)").arg(lastType)});
    QVERIFY(other);
    QVERIFY(other->waitForFinished());
    QCOMPARE(other->exitCode(), 0);
    const QStringList filesBefore =
        course.column(allFilesSql(course));

    // The program edits the row it still shows, which is gone.
    Dataset *dataset = DMDB->categoryDataset(lastType.toInt());
    QVERIFY(dataset);
    QVERIFY(dataset->locate(QStringLiteral("id"), last));
    dataset->edit();
    dataset->fieldByName(QStringLiteral("title")).setAsString(QStringLiteral("Наша правка"));
    QString message;
    try {
        dataset->post();
    } catch (const Error &error) {
        message = error.message();
    }
    QVERIFY2(message.startsWith(dataset->name() + QStringLiteral(": Row cannot be located for updating")), qPrintable(message));
    QVERIFY(dataset->isEditing());
    dataset->cancel();

    // Deleting it deletes nothing else (whether or not it is refused).
    try {
        dataset->remove();
    } catch (const Error &error) {
        QVERIFY2(error.message().startsWith(dataset->name() + QStringLiteral(": ")), qPrintable(error.message()));
    }
    QCOMPARE(course.column(allFilesSql(course)),
             filesBefore);
}

TEXTBOOK_TEST_MAIN_WITH_CHILD(TestConcurrency, otherProgram)
#include "tst_concurrency.moc"

// A course on the suites' own PostgreSQL server: the tables, the rights the
// server keeps whatever program connects, and the announcements of changes.
// Students and the teacher act by plain SQL, as any client could.
#include "data/errors.h"
#include "data/serverschema.h"

#include "support/pgserver.h"

#include <QSignalSpy>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <functional>

namespace {

// These login names are also what the server stores in results.student, so the tests compare query
// results with them directly.
const QString teacher = QStringLiteral("teacher1");
const QString student = QStringLiteral("student1");
const QString otherStudent = QStringLiteral("student2");

// Every database and role in this suite is made through this one instance. PostgreSQL keeps roles
// for the whole server and not per database, which is why a login made once can connect to each
// course made later.
PgServer &pg()
{
    return PgServer::instance();
}

// A result as the program writes it, in the connected role's name unless
// `in` names someone.
QString resultInsert(const QString &key, const QString &in = QString())
{
    // The column and its value must appear or vanish together, or the two lists would differ in
    // length. With `in` empty the statement names no student and the server has to fill the
    // column; with `in` = student2 it begins (student, student_name, ...) VALUES ('student2',
    // 'Иванов', ...). The local name hides the constant of the same name inside this function.
    const QString student = in.isEmpty() ? QString() : QStringLiteral("student, ");
    const QString name = in.isEmpty() ? QString() : QStringLiteral("'%1', ").arg(in);
    // 2.5 of 3 points is 83.3 percent, written as 83. The key goes between the quotes as it
    // stands, so callers pass keys without quotes. The three texts are filled in by one arg call,
    // in a single pass, so none of them is searched for place markers.
    return QStringLiteral("INSERT INTO results (%1student_name, test, title, points, total, percent, answers, taken, key)"
                          " VALUES (%2'Иванов', 'test1.gift', 'Тест 1', 2.5, 3, 83, '1:a;2:b', now(), '%3')")
        .arg(student, name, key);
}

// The rows of several queries, each sorted, in one connection.
QStringList rowsOf(const QString &uri, const QStringList &queries)
{
    // Each query becomes one branch of a UNION ALL and must give a single text column. SQL
    // promises no row order, so the rows are sorted by branch number and then by text: queries
    // giving {b, a} and {c} come back as a, b, c. Being one statement, it also sees all the tables
    // at one moment.
    QStringList parts;
    // The index is filled in first and the query last, so nothing inside the query text can be
    // taken for a place marker.
    for (int i = 0; i < queries.size(); ++i)
        parts << QStringLiteral("SELECT %1 AS part, line FROM (%2) AS q(line)").arg(i).arg(queries.at(i));
    return pg().column(
        uri, QStringLiteral("SELECT line FROM (%1) AS all_parts ORDER BY part, line").arg(parts.join(QStringLiteral(" UNION ALL "))));
}

// Everything a forbidden statement could change, read by the superuser.
QStringList snapshot(const QString &uri)
{
    QStringList queries;
    // Casting the whole row to text puts every column on one line, so a change in any column shows
    // without naming the columns here. The superuser is not bound by row policies and therefore
    // sees the results of all students.
    for (const char *table : {"textbook_schema", "files", "setup", "pages", "results"})
        queries << QStringLiteral("SELECT t::text FROM %1 t").arg(QLatin1String(table));
    // Rows alone would miss a change of structure. These four lists show a table created or
    // dropped, row security switched off, a policy dropped and a trigger disabled, the last
    // through tgenabled. Internal triggers, which PostgreSQL makes itself for foreign keys, are
    // left out.
    queries << QStringLiteral("SELECT tablename::text FROM pg_tables WHERE schemaname = 'public'")
            << QStringLiteral("SELECT relrowsecurity::text FROM pg_class WHERE relname = 'results'")
            << QStringLiteral("SELECT policyname::text FROM pg_policies")
            << QStringLiteral("SELECT concat_ws('|', tgname, tgenabled) FROM pg_trigger WHERE NOT tgisinternal");
    return rowsOf(uri, queries);
}

// What the schema of a database is, for comparing two made differently.
QStringList describe(const QString &uri)
{
    // CHECK constraints are left out because information_schema also lists NOT NULL columns among
    // them, under generated names that may hold object numbers, and those differ from one database
    // to the next. Whether a column may be null is still compared, through is_nullable. The lists
    // cover columns, keys, table and column grants, policies, triggers and row security, but no
    // stored rows.
    return rowsOf(uri,
                  {QStringLiteral("SELECT concat_ws('|', table_name, column_name, data_type, is_nullable, column_default,"
                                  " is_identity, identity_generation) FROM information_schema.columns"
                                  " WHERE table_schema = 'public'"),
                   QStringLiteral("SELECT concat_ws('|', table_name, constraint_name, constraint_type)"
                                  " FROM information_schema.table_constraints"
                                  " WHERE table_schema = 'public' AND constraint_type <> 'CHECK'"),
                   QStringLiteral("SELECT concat_ws('|', grantee, table_name, privilege_type)"
                                  " FROM information_schema.role_table_grants"
                                  " WHERE grantee LIKE 'textbook%' OR grantee = 'PUBLIC'"),
                   QStringLiteral("SELECT concat_ws('|', grantee, table_name, column_name, privilege_type)"
                                  " FROM information_schema.column_privileges WHERE grantee LIKE 'textbook%'"),
                   QStringLiteral("SELECT concat_ws('|', tablename, policyname, roles::text, cmd, qual, with_check)"
                                  " FROM pg_policies"),
                   QStringLiteral("SELECT concat_ws('|', event_object_table, trigger_name, event_manipulation,"
                                  " action_timing, action_orientation, action_statement) FROM information_schema.triggers"),
                   QStringLiteral("SELECT concat_ws('|', relname, relrowsecurity) FROM pg_class"
                                  " WHERE relnamespace = 'public'::regnamespace")});
}

// Turns a thrown Error into its message, so a test can compare it as text; an empty string means
// that the action finished. Exceptions of other types pass through to the caller.
QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Error &error) {
        return error.message();
    }
    return QString();
}

} // namespace

// The tests share the course in m_course, and Qt Test runs them in the order declared here. They
// may add or change rows in it, but must leave its schema as create made it, because
// migrate_fromNothing_equalsCreate compares another database with it. Tests that damage a course
// or create one anew make their own database.
class TestServerRights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void forbiddenWrite_isRefusedAndChangesNothing_data();
    void forbiddenWrite_isRefusedAndChangesNothing();
    void student_readsOnlyOwnResults();
    void student_addsOwnResultOnce();
    void teacher_editsCourseAndReadsAllResults();
    void isStudent_data();
    void isStudent();
    void change_isAnnounced_data();
    void change_isAnnounced();
    void create_onSecondDatabase_findsRolesMade();
    void migrate_fromNothing_equalsCreate();
    void refusal_leavesDatabaseAsItWas_data();
    void refusal_leavesDatabaseAsItWas();

private:
    QString m_course;
};

// The schema is created first, then the logins tied to textbook_teacher and textbook_student, and
// last the rows the tests work on. The file, the setting and the page are put in by the superuser,
// the results by the students themselves.
void TestServerRights::initTestCase()
{
    REQUIRE_PG_SERVER();
    m_course = pg().createDatabase();
    {
        // The block ends the administrator's connection as soon as the schema stands.
        PgConnection admin(m_course);
        QVERIFY2(admin.isOpen(), qPrintable(admin.error()));
        ServerSchema::create(admin.database());
    }
    pg().createLoginRole(teacher, QStringLiteral("textbook_teacher"));
    pg().createLoginRole(student, QStringLiteral("textbook_student"));
    pg().createLoginRole(otherStudent, QStringLiteral("textbook_student"));
    pg().exec(m_course, QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Лекция 1', 'lek1.htm', 1)"));
    pg().exec(m_course, QStringLiteral("INSERT INTO setup (title, value) VALUES ('Название', 'Курс')"));
    pg().exec(m_course,
              QStringLiteral("INSERT INTO pages (path, bytes, hash) VALUES ('lek1.htm', 'abc',"
                             " encode(sha256('abc'), 'hex'))"));
    // Each student sends his own result without naming himself, so the student column comes from
    // the connection. Both need a row: student_readsOnlyOwnResults must have something of the
    // other's to hide, and the forbidden updates and deletes need rows they could damage.
    QCOMPARE(pg().tryExec(PgServer::uriAs(m_course, student), resultInsert(QStringLiteral("seed-1"))), QString());
    QCOMPARE(pg().tryExec(PgServer::uriAs(m_course, otherStudent), resultInsert(QStringLiteral("seed-2"))), QString());
}

// Qt Test calls this before each test and each data row, so the server is asked for again every
// time and not just at the start.
void TestServerRights::init()
{
    REQUIRE_PG_SERVER();
}

// A new row needs a statement that the owner can run on the seeded course inside a transaction,
// and a role that lacks the right to it. If the owner can't run it, the test stops before the role
// is tried.
void TestServerRights::forbiddenWrite_isRefusedAndChangesNothing_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("sql");

    const QString insertFiles = QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('x', 'x.htm', 1)");
    const QString updateFiles = QStringLiteral("UPDATE files SET title = 'x'");
    QTest::newRow("student inserts into files") << student << insertFiles;
    QTest::newRow("student updates files") << student << updateFiles;
    QTest::newRow("student deletes from files") << student << QStringLiteral("DELETE FROM files");
    QTest::newRow("student inserts into setup") << student << QStringLiteral("INSERT INTO setup (title, value) VALUES ('x', 'y')");
    QTest::newRow("student updates setup") << student << QStringLiteral("UPDATE setup SET value = 'y'");
    QTest::newRow("student deletes from setup") << student << QStringLiteral("DELETE FROM setup");
    QTest::newRow("student inserts a page") << student
                                            << QStringLiteral("INSERT INTO pages (path, bytes, hash) VALUES ('x.htm', 'x', 'x')");
    QTest::newRow("student updates a page") << student << QStringLiteral("UPDATE pages SET bytes = 'x'");
    QTest::newRow("student deletes pages") << student << QStringLiteral("DELETE FROM pages");
    // This aims at the student's own row, which he can read, so the refusal can't be put down to
    // the row being hidden from him.
    QTest::newRow("student updates his result")
        << student << QStringLiteral("UPDATE results SET points = 3, percent = 100 WHERE student = current_user");
    QTest::newRow("student deletes his result") << student << QStringLiteral("DELETE FROM results WHERE student = current_user");
    // A row policy alone would merely hide the other student's rows, and the DELETE would end
    // without an error. The test demands an error, so the right to delete has to be missing
    // altogether.
    QTest::newRow("student deletes another's result") << student << QStringLiteral("DELETE FROM results");
    // The refusal may come from a missing right on the student column or from the policy's check
    // of the new row; the test accepts the message of either.
    QTest::newRow("student adds a result in another's name") << student << resultInsert(QStringLiteral("forged"), otherStudent);
    // PostgreSQL takes a chosen number for an always generated identity column only with
    // OVERRIDING SYSTEM VALUE. With the clause the statement is valid for the owner, and what
    // stops the student is his rights.
    QTest::newRow("student numbers his result himself")
        << student
        << QStringLiteral("INSERT INTO results (id, student_name, test, title, points, total, percent, answers, taken, key)"
                          " OVERRIDING SYSTEM VALUE VALUES (999, 'x', 't', 't', 1, 1, 100, '', now(), 'own-id')");
    QTest::newRow("student changes the schema version") << student << QStringLiteral("UPDATE textbook_schema SET version = 0");
    QTest::newRow("student creates a table") << student << QStringLiteral("CREATE TABLE public.mine (x integer)");
    QTest::newRow("student drops files") << student << QStringLiteral("DROP TABLE files");
    // Altering or dropping a table, its policies or its triggers belongs to the table's owner and
    // can't be granted separately, so these rows expect "must be owner".
    QTest::newRow("student turns off row security") << student << QStringLiteral("ALTER TABLE results DISABLE ROW LEVEL SECURITY");
    // The policy here and the trigger in the next row are named as the schema names them. After a
    // renaming there, the owner's trial run fails first and points to the stale name.
    QTest::newRow("student drops a policy") << student << QStringLiteral("DROP POLICY student_reads_own ON results");
    QTest::newRow("student silences a trigger") << student << QStringLiteral("ALTER TABLE files DISABLE TRIGGER files_changed");
    // TRUNCATE has a right of its own, separate from DELETE, and row policies don't apply to it.
    // It therefore needs its own rows, for the teacher as well, who may delete from files but not
    // truncate it.
    QTest::newRow("student truncates results") << student << QStringLiteral("TRUNCATE results");
    QTest::newRow("student truncates files") << student << QStringLiteral("TRUNCATE files");
    QTest::newRow("teacher changes a result") << teacher << QStringLiteral("UPDATE results SET points = 0");
    QTest::newRow("teacher deletes results") << teacher << QStringLiteral("DELETE FROM results");
    // The teacher reads all results but may not write one for a student, not even as a new row.
    QTest::newRow("teacher adds a result in a student's name") << teacher << resultInsert(QStringLiteral("by-teacher"), student);
    QTest::newRow("teacher changes the schema version") << teacher << QStringLiteral("UPDATE textbook_schema SET version = 0");
    QTest::newRow("teacher truncates files") << teacher << QStringLiteral("TRUNCATE files");
    QTest::newRow("teacher drops pages") << teacher << QStringLiteral("DROP TABLE pages");
}

void TestServerRights::forbiddenWrite_isRefusedAndChangesNothing()
{
    QFETCH(QString, role);
    QFETCH(QString, sql);

    // The statement itself is sound: the owner may run it (rolled back), so
    // a refusal below is the server's rights, not a slip in the statement.
    {
        PgConnection owner(m_course);
        QVERIFY2(owner.isOpen(), qPrintable(owner.error()));
        // PostgreSQL runs DROP, ALTER and TRUNCATE inside transactions too, so the rollback below
        // undoes every kind of statement in the table of data.
        QVERIFY(owner.database().transaction());
        QSqlQuery query(owner.database());
        QVERIFY2(query.exec(sql), qPrintable(query.lastError().text()));
        // The rollback also frees the locks. A DROP or TRUNCATE still open here would hold its
        // table and make the snapshot below wait.
        QVERIFY(owner.database().rollback());
    }

    // Taken after the owner's trial run, so the comparison at the end covers the role's attempt
    // alone.
    const QStringList before = snapshot(m_course);
    const QString error = pg().tryExec(PgServer::uriAs(m_course, role), sql);
    QVERIFY2(!error.isEmpty(), "the server ran it");
    // The three texts belong to three kinds of refusal: a right not granted, an action kept for
    // the owner, and a new row that a policy rejects. Any other error, such as a broken
    // constraint, fails the test and is printed. The texts are PostgreSQL's English ones, so the
    // test server must answer in English.
    QVERIFY2(error.contains(QStringLiteral("permission denied")) || error.contains(QStringLiteral("must be owner")) ||
                 error.contains(QStringLiteral("row-level security")),
             qPrintable(error));
    QCOMPARE(snapshot(m_course), before);
}

void TestServerRights::student_readsOnlyOwnResults()
{
    // The superuser must see both names first. Without the second student's row, the checks below
    // would pass even with no row security at all.
    QCOMPARE(pg().column(m_course, QStringLiteral("SELECT DISTINCT student::text FROM results ORDER BY 1")),
             (QStringList{student, otherStudent}));
    for (const QString &who : {student, otherStudent}) {
        const QString uri = PgServer::uriAs(m_course, who);
        QCOMPARE(pg().column(uri, QStringLiteral("SELECT DISTINCT student::text FROM results")), QStringList{who});
        // Asks for the other rows outright. A policy filters without an error, so the right answer
        // is an empty list.
        QCOMPARE(pg().column(uri, QStringLiteral("SELECT key FROM results WHERE student <> current_user")), QStringList());
    }
}

void TestServerRights::student_addsOwnResultOnce()
{
    // The row is sent through the student's connection and checked from two sides: by the student,
    // who must see it under his own name, and by the superuser, who counts the copies.
    const QString uri = PgServer::uriAs(m_course, student);
    QCOMPARE(pg().tryExec(uri, resultInsert(QStringLiteral("own-1"))), QString());
    // Sent again after a lost answer: the key keeps it once.
    QCOMPARE(pg().tryExec(uri, resultInsert(QStringLiteral("own-1")) + QStringLiteral(" ON CONFLICT (key) DO NOTHING")), QString());
    // The statement gave only the name and the points; student1 was added by the server. The value
    // 2.5 shows that part of a point is kept and not rounded.
    QCOMPARE(pg().column(uri,
                         QStringLiteral("SELECT student || ' ' || student_name || ' ' || points FROM results"
                                        " WHERE key = 'own-1'")),
             QStringList{QStringLiteral("student1 Иванов 2.5")});
    // Counted by the superuser, past the row policy, so a second copy would be found under
    // whatever student it was stored.
    QCOMPARE(pg().column(m_course, QStringLiteral("SELECT count(*) FROM results WHERE key = 'own-1'")), QStringList{QStringLiteral("1")});
}

void TestServerRights::teacher_editsCourseAndReadsAllResults()
{
    const QString uri = PgServer::uriAs(m_course, teacher);
    // The statements run in this order because the later ones need the earlier: lek2.htm is added
    // to files and pages, then deleted from both. The teacher's rights to insert, update and
    // delete are all used, and one file and one page remain for the checks below.
    for (const char *sql :
         {"INSERT INTO files (title, filename, type) VALUES ('Лекция 2', 'lek2.htm', 1)",
          "UPDATE files SET title = 'Лекция первая' WHERE filename = 'lek1.htm'",
          "INSERT INTO setup (title, value) VALUES ('Автор', 'Учитель')", "UPDATE setup SET value = 'Курс физики' WHERE title = 'Название'",
          "INSERT INTO pages (path, bytes, hash) VALUES ('lek2.htm', 'def', 'h')",
          "UPDATE pages SET bytes = 'abcd' WHERE path = 'lek1.htm'", "DELETE FROM pages WHERE path = 'lek2.htm'",
          "DELETE FROM files WHERE filename = 'lek2.htm'"})
        QCOMPARE(pg().tryExec(uri, QString::fromUtf8(sql)), QString());
    QCOMPARE(pg().column(m_course, QStringLiteral("SELECT title FROM files ORDER BY id")), QStringList{QStringLiteral("Лекция первая")});
    QCOMPARE(pg().column(m_course, QStringLiteral("SELECT title || '=' || value FROM setup ORDER BY id")),
             (QStringList{QStringLiteral("Название=Курс физики"), QStringLiteral("Автор=Учитель")}));
    // The bytes column is binary; encode turns it back into readable text, here the abcd written
    // by the UPDATE above.
    QCOMPARE(pg().column(m_course, QStringLiteral("SELECT path || ' ' || encode(bytes, 'escape') FROM pages")),
             QStringList{QStringLiteral("lek1.htm abcd")});
    // Compared with what the superuser reads and not with fixed keys, because earlier tests have
    // added results of their own.
    QCOMPARE(pg().column(uri, QStringLiteral("SELECT key FROM results ORDER BY key")),
             pg().column(m_course, QStringLiteral("SELECT key FROM results ORDER BY key")));
    // Rules out that both lists above were equal only because they held one student's rows or
    // none.
    QCOMPARE(pg().column(uri, QStringLiteral("SELECT count(DISTINCT student) FROM results")), QStringList{QStringLiteral("2")});
}

void TestServerRights::isStudent_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("expected");
    QTest::newRow("student") << student << true;
    QTest::newRow("teacher") << teacher << false;
    // PostgreSQL's pg_has_role says yes for a superuser whatever role it is asked about. This row
    // would catch an isStudent that rests on that answer alone.
    QTest::newRow("owner") << PgServer::superuser() << false;
}

void TestServerRights::isStudent()
{
    QFETCH(QString, role);
    QFETCH(bool, expected);
    PgConnection connection(PgServer::uriAs(m_course, role));
    QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
    QCOMPARE(ServerSchema::isStudent(connection.database()), expected);
    // The version has to be readable for each of these roles, the student included, though none
    // but the owner may change it.
    QCOMPARE(ServerSchema::version(connection.database()), ServerSchema::latestVersion);
}

// For files and setup the channel is textbook_course and the payload names the table; for pages it
// is textbook_pages with an empty payload. The third row deletes the entry the first one adds, so
// the rows belong in this order.
void TestServerRights::change_isAnnounced_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("payload");
    QTest::newRow("entry added") << teacher << QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Новая', 'new.htm', 2)")
                                 << QStringLiteral("textbook_course") << QStringLiteral("files");
    QTest::newRow("setting changed") << teacher << QStringLiteral("UPDATE setup SET value = 'Другой курс' WHERE title = 'Название'")
                                     << QStringLiteral("textbook_course") << QStringLiteral("setup");
    QTest::newRow("entry deleted by another client")
        << PgServer::superuser() << QStringLiteral("DELETE FROM files WHERE filename = 'new.htm'") << QStringLiteral("textbook_course")
        << QStringLiteral("files");
    QTest::newRow("page changed") << teacher << QStringLiteral("UPDATE pages SET bytes = 'new' WHERE path = 'lek1.htm'")
                                  << QStringLiteral("textbook_pages") << QString();
}

void TestServerRights::change_isAnnounced()
{
    QFETCH(QString, role);
    QFETCH(QString, sql);
    QFETCH(QString, channel);
    QFETCH(QString, payload);

    // The listener is a student, the role with the fewest rights, so hearing of changes must not
    // need more than that.
    PgConnection listener(PgServer::uriAs(m_course, student));
    QVERIFY2(listener.isOpen(), qPrintable(listener.error()));
    QSqlDriver *driver = listener.database().driver();
    // PostgreSQL delivers an announcement only to sessions already listening when the change is
    // committed, so the subscription has to come before the statement.
    QVERIFY(driver->subscribeToNotification(channel));
    QSignalSpy heard(driver, &QSqlDriver::notification);

    QCOMPARE(pg().tryExec(PgServer::uriAs(m_course, role), sql), QString());
    // The wait runs the event loop, in which the driver notices the message on its connection. It
    // ends at the first signal; ten seconds is merely the limit for a slow server.
    QVERIFY(heard.wait(10000));
    // The signal carries the channel, the source and the payload, in that order; the source at
    // index 1 is not compared.
    QCOMPARE(heard.first().at(0).toString(), channel);
    QCOMPARE(heard.first().at(2).toString(), payload);
}

void TestServerRights::create_onSecondDatabase_findsRolesMade()
{
    const QString second = pg().createDatabase();
    PgConnection admin(second);
    QVERIFY2(admin.isOpen(), qPrintable(admin.error()));
    // The roles already exist on this server from the first course, and PostgreSQL refuses to
    // create a role twice. So create has to accept the ones it finds.
    QCOMPARE(errorOf([&] { ServerSchema::create(admin.database()); }), QString());
    QCOMPARE(ServerSchema::version(admin.database()), ServerSchema::latestVersion);
    // The people the first course's school added read this one too.
    QCOMPARE(pg().tryExec(PgServer::uriAs(second, student), resultInsert(QStringLiteral("second-1"))), QString());
    // Here an error is wanted: the rights must hold in the second course too, not just the
    // permission to add a result.
    QCOMPARE(pg().tryExec(PgServer::uriAs(second, student), QStringLiteral("DELETE FROM files")).isEmpty(), false);
}

void TestServerRights::migrate_fromNothing_equalsCreate()
{
    const QString migrated = pg().createDatabase();
    PgConnection admin(migrated);
    QVERIFY2(admin.isOpen(), qPrintable(admin.error()));
    // An empty database counts as version 0, the starting point from which migrate has to take
    // every step.
    QCOMPARE(ServerSchema::version(admin.database()), 0);
    ServerSchema::migrate(admin.database());
    QCOMPARE(ServerSchema::version(admin.database()), ServerSchema::latestVersion);
    // m_course was made by create, this one by migrate. A column, grant, policy or trigger added
    // on one path and forgotten on the other shows up here.
    QCOMPARE(describe(migrated), describe(m_course));
    // Nothing is left to do the second time.
    ServerSchema::migrate(admin.database());
    QCOMPARE(describe(migrated), describe(m_course));
}

// The column `before` holds SQL that spoils a freshly made course, empty for none; useMigrate
// picks the call to refuse; message is a part of the expected text.
void TestServerRights::refusal_leavesDatabaseAsItWas_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("useMigrate");
    QTest::addColumn<QString>("message");
    QTest::newRow("create over a course") << QString() << false << QStringLiteral("уже есть учебник; ничего не изменено");
    // The expected text stops after 99 with its bracket open, since just a part of the message is
    // looked for.
    QTest::newRow("migrate a newer course") << QStringLiteral("UPDATE textbook_schema SET version = 99") << true
                                            << QStringLiteral("сделан более новой версией программы (версия схемы 99");
    QTest::newRow("create over tables of another program")
        << QStringLiteral("DROP TABLE textbook_schema") << false << QStringLiteral("нет таблицы textbook_schema: это не учебник");
    QTest::newRow("migrate tables of another program")
        << QStringLiteral("DROP TABLE textbook_schema") << true << QStringLiteral("нет таблицы textbook_schema: это не учебник");
    // The table already holds the row that create wrote, so a second one leaves no single version
    // to read.
    QTest::newRow("migrate a damaged version table")
        << QStringLiteral("INSERT INTO textbook_schema VALUES (1)") << true << QStringLiteral("повреждена таблица textbook_schema");
}

void TestServerRights::refusal_leavesDatabaseAsItWas()
{
    QFETCH(QString, before);
    QFETCH(bool, useMigrate);
    QFETCH(QString, message);

    // Each row gets a database of its own, as some of them drop or spoil the version table.
    const QString uri = pg().createDatabase();
    PgConnection admin(uri);
    QVERIFY2(admin.isOpen(), qPrintable(admin.error()));
    ServerSchema::create(admin.database());
    pg().exec(uri, QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Лекция 1', 'lek1.htm', 1)"));
    if (!before.isEmpty())
        pg().exec(uri, before);
    // Taken after the course was spoiled: the refusal must keep that state and not repair it. The
    // file title stands for the course's own data.
    const QStringList kept = describe(uri) + pg().column(uri, QStringLiteral("SELECT title FROM files"));

    const QString error = errorOf([&] {
        if (useMigrate)
            ServerSchema::migrate(admin.database());
        else
            ServerSchema::create(admin.database());
    });
    // If nothing was thrown, error is empty and can't contain the message, so a call that wrongly
    // succeeds fails here.
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(describe(uri) + pg().column(uri, QStringLiteral("SELECT title FROM files")), kept);
}

// No window is needed, but change_isAnnounced needs an event loop, which the core application
// supplies.
QTEST_GUILESS_MAIN(TestServerRights)
#include "tst_serverrights.moc"

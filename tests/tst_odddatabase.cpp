// A delivered database that is not quite the sample: a settings row
// missing, catalogue rows with NULL fields, tables with columns of their
// own. The program starts, shows what there is, and keeps working: it adds
// an entry, saves the settings (or refuses a key with no row clearly), and
// changes nothing it was not asked to.
#include "admin/IE.h"
#include "admin/admin.h"
#include "admin/flags.h"
#include "admin/modifi.h"
#include "admin/setup.h"
#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "controls/form.h"
#include "data/connection.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/settings.h"
#include "reader/main.h"
#include "reader/oprog.h"

#include "support/drive.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/pgserver.h"

#include <QDir>
#include <QLabel>
#include <QtTest>
#include <optional>

namespace {

// The SQL of the running row's engine, where the two differ.
QString perEngine(const QString &sqlite, const QString &server)
{
    // Asked at each call, so the answer follows the engine row being run; both strings are built
    // either way.
    return Engines::server() ? server : sqlite;
}

// The column that keeps the rows in the order they were stored.
QString rowOrder()
{
    // SQLite gives a table a rowid without its being declared, while the server needs a real id
    // column. In the rebuilt SQLite tables id is an INTEGER PRIMARY KEY, which is the rowid
    // itself, so copying id keeps the order.
    return perEngine(QStringLiteral("rowid"), QStringLiteral("id"));
}

// The columns of `table`, in their order.
QStringList columnsOf(const CourseDir &course, const QString &table)
{
    // The table's name is bound as a parameter in both forms. On the server the schema is named as
    // well, so a table of the same name in another schema adds no columns.
    return course.column(perEngine(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"),
                                   QStringLiteral("SELECT column_name FROM information_schema.columns "
                                                  "WHERE table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position")),
                         {table});
}

// Every column of every row of `table`, as SQL literals.
QStringList rowsOf(const CourseDir &course, const QString &table)
{
    // Quoting keeps NULL apart from an empty string and stops one NULL from turning the whole
    // concatenation into NULL: the values 5, NULL and 'a' give 5|NULL|'a' on SQLite and
    // '5'|NULL|'a' on the server.
    QStringList quoted;
    for (const QString &column : columnsOf(course, table))
        quoted << perEngine(QStringLiteral("quote(\"%1\")"), QStringLiteral("quote_nullable(\"%1\")")).arg(column);
    // All three arguments go in with one arg() call, so a percent sign in a column's name is not
    // taken for a place to fill.
    return course.column(
        QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY %3").arg(quoted.join(QStringLiteral(" || '|' || ")), table, rowOrder()));
}

// Rebuilds `table` with `columns`, copying `copied` across (the values as
// `selected`, when given).
QStringList rebuilt(const QString &table, const QString &columns, const QString &copied, const QString &selected = {})
{
    // The order matters: the copy needs the old table, and the rename needs its name free.
    // `copied` and `selected` must list the same columns in the same order; a column left out of
    // `copied` gets its default in each row.
    return {QStringLiteral("CREATE TABLE t2 (%1)").arg(columns),
            QStringLiteral("INSERT INTO t2 (%1) SELECT %2 FROM %3").arg(copied, selected.isEmpty() ? copied : selected, table),
            QStringLiteral("DROP TABLE %1").arg(table), QStringLiteral("ALTER TABLE t2 RENAME TO %1").arg(table)};
}

// The same on a server, whose table then numbers new rows past the ids copied.
QStringList rebuiltOnServer(const QString &table, const QString &columns, const QString &copied, const QString &selected = {})
{
    // Copying explicit ids does not advance an identity column's sequence, so the next insert
    // would start from 1 and hit an id already taken. After setval to max(id) it gets max(id) + 1.
    // This comes last because it looks the sequence up by the table's final name.
    return rebuilt(table, columns, copied, selected)
        << QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), max(id)) FROM %1").arg(table);
}

// Expected both when the style's row alone is gone and when the whole settings table is empty.
const QString missingStyle = QStringLiteral("Style '' not found");

} // namespace

// The rows added in initTestCase_data() are global, so each test runs once for each engine,
// multiplied by its own rows. init() switches to the engine before the test's body. The tests' own
// data functions run before init(), so they may not ask which engine is running.
class TestOddDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { Engines::addRows(); }
    void initTestCase();
    void init() { Engines::useRow(); }
    void startsAndWorks_data();
    void startsAndWorks();
    void tenMillionCharacterTextsAreShownCut();
    void readOnlyMedia_studentReadsAdministratorChangesNothing_data();
    void readOnlyMedia_studentReadsAdministratorChangesNothing();
    void fileOfAnotherProgram_refusedAndLeftAsItWas_data();
    void fileOfAnotherProgram_refusedAndLeftAsItWas();
};

void TestOddDatabase::initTestCase()
{
    // Window tests run offscreen, where the web engine cannot; the pane only
    // records where it was sent.
    BrowserPane::setEngineEnabled(false);
}

// Both engines' SQL is listed here and the choice is left to the test, which knows its engine. An
// empty serverChange means that `change` suits both.
void TestOddDatabase::startsAndWorks_data()
{
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<QStringList>("atStart");      // the boxes start-up shows
    QTest::addColumn<QString>("missingKey");       // a key the settings save must refuse, or none
    QTest::addColumn<QStringList>("serverChange"); // the change on a server, where it differs
    QTest::newRow("title row missing") << QStringList{QStringLiteral("DELETE FROM setup WHERE title = 'FM_TITLE'")} << QStringList()
                                       << FM_TITLE << QStringList();
    // A missing style is reported once as the program starts, and it also stops a later save, so
    // both columns are filled.
    QTest::newRow("style row missing") << QStringList{QStringLiteral("DELETE FROM setup WHERE title = 'FM_STYLE'")}
                                       << QStringList{missingStyle} << FM_STYLE << QStringList();
    // Each key is missing here, and the refusal is expected to name just the title.
    QTest::newRow("settings table empty") << QStringList{QStringLiteral("DELETE FROM setup")} << QStringList{missingStyle} << FM_TITLE
                                          << QStringList();
    // The rows exist, so the save must succeed: a NULL value is not a missing key. The style keeps
    // its value, so that start-up stays silent.
    QTest::newRow("setting values NULL") << QStringList{QStringLiteral("UPDATE setup SET value = NULL WHERE title <> 'FM_STYLE'")}
                                         << QStringList() << QString() << QStringList();
    // The second title row comes later in storage order, so the window must go on showing the
    // first one's value.
    QTest::newRow("a key twice") << QStringList{QStringLiteral("INSERT INTO setup (title, value) VALUES ('FM_TITLE', 'Второй заголовок')")}
                                 << QStringList() << QString() << QStringList();
    // One row for each category with a title or file name missing, and one without a type, which
    // belongs in no grid.
    QTest::newRow("catalogue rows with NULL fields")
        << QStringList{QStringLiteral("INSERT INTO files (title, filename, type) VALUES (NULL, NULL, 1), ('Без файла', NULL, 2), "
                                      "(NULL, 'misc/x.html', 3), (NULL, NULL, NULL)")}
        << QStringList() << QString() << QStringList();
    // New columns stand before the title as well as after the value, so reading or writing by
    // position instead of by name would hit the wrong one. The blob starts with a zero byte, which
    // a trip through text would damage.
    QTest::newRow("settings table with extra columns")
        << rebuilt(QStringLiteral("setup"),
                   QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT, note TEXT DEFAULT 'заметка', title TEXT NOT NULL, "
                                  "value TEXT, changed INTEGER DEFAULT 7, picture BLOB DEFAULT x'00FF'"),
                   QStringLiteral("id, title, value"))
        << QStringList() << QString()
        << rebuiltOnServer(QStringLiteral("setup"),
                           QStringLiteral("id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, note text DEFAULT 'заметка', "
                                          "title text NOT NULL, value text, changed integer DEFAULT 7, picture bytea DEFAULT '\\x00ff'"),
                           QStringLiteral("id, title, value"));
    // An SQLite column declared without a type converts nothing, so the text '1' stays text and
    // does not equal the number 1. The rows must still land in their categories.
    QTest::newRow("type stored as text in a column of no type")
        << rebuilt(QStringLiteral("files"), QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, filename TEXT, type"),
                   QStringLiteral("id, title, filename, type"), QStringLiteral("id, title, filename, CAST(type AS TEXT)"))
        << QStringList() << QString()
        << rebuiltOnServer(QStringLiteral("files"),
                           QStringLiteral("id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, title text, filename text, type text"),
                           QStringLiteral("id, title, filename, type"), QStringLiteral("id, title, filename, CAST(type AS TEXT)"));
    // The added column again comes before the title, and the new lecture has to be inserted by
    // column name, leaving author and pages to their defaults.
    QTest::newRow("catalogue with extra columns")
        << rebuilt(QStringLiteral("files"),
                   QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT, author TEXT DEFAULT 'автор', title TEXT, filename TEXT, "
                                  "type INTEGER, pages REAL DEFAULT 1.5"),
                   QStringLiteral("id, title, filename, type"))
        << QStringList() << QString()
        << rebuiltOnServer(QStringLiteral("files"),
                           QStringLiteral("id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, author text DEFAULT 'автор', "
                                          "title text, filename text, type integer, pages real DEFAULT 1.5"),
                           QStringLiteral("id, title, filename, type"));
}

// The database is altered before the program starts. Then the main window is compared with SQL
// read straight from the file, an entry is added, and the settings are saved or refused. After
// each step the rows that should not have changed are compared with the snapshots.
void TestOddDatabase::startsAndWorks()
{
    QFETCH(QStringList, change);
    QFETCH(QStringList, atStart);
    QFETCH(QString, missingKey);
    QFETCH(QStringList, serverChange);
    CourseDir course;
    if (course.isServer() && !serverChange.isEmpty())
        change = serverChange;
    for (const QString &sql : std::as_const(change))
        course.exec(sql);
    // Taken after the change and before the program starts, so any difference found later is the
    // program's doing.
    const QStringList filesBefore = rowsOf(course, QStringLiteral("files"));
    const QStringList setupBefore = rowsOf(course, QStringLiteral("setup"));

    // Made before the Textbook, because the boxes wanted here appear while that is being
    // constructed.
    DialogRecorder dialogs;
    Textbook textbook;
    QCOMPARE(dialogs.texts(), atStart);
    dialogs.clear();

    // The main window shows the stored title and every category's rows.
    FormBehaviour::showForm(FRMMain);
    // A NULL title is shown as an empty one. With the key stored twice, the first row in storage
    // order counts.
    QCOMPARE(FRMMain->windowTitle(),
             course.scalar(
                 QStringLiteral("SELECT coalesce(value, '') FROM setup WHERE title = 'FM_TITLE' ORDER BY %1 LIMIT 1").arg(rowOrder())));
    const char *grids[] = {"DBGrid1", "DBGrid2", "DBGrid3"};
    for (int type = 1; type <= 3; ++type) {
        // Category 1 is in DBGrid1, 2 in DBGrid2 and 3 in DBGrid3. The cast lets the same query
        // find types stored as text.
        QCOMPARE(Drive::rows(Drive::child<DBGrid>(FRMMain, grids[type - 1])),
                 course.column(
                     QStringLiteral("SELECT coalesce(title, '') FROM files WHERE CAST(type AS INTEGER) = ? ORDER BY %1").arg(rowOrder()),
                     {type}));
        // Without this, two empty lists would pass as equal.
        QVERIFY(!Drive::rows(Drive::child<DBGrid>(FRMMain, grids[type - 1])).isEmpty());
    }

    // The administrator adds a lecture.
    logout = true;
    FormBehaviour::showForm(FRMAdmin);
    Drive::click(FRMAdmin, "BitBtn1");
    Drive::click(FRMModifi, "BitBtn2");
    Drive::type(FRMIE, "Edit2", QStringLiteral("Новая лекция"));
    Drive::type(FRMIE, "Edit3", QStringLiteral("lectures/new.html"));
    Drive::click(FRMIE, "BitBtn2");
    // The file is no page of the course: the editor asks first (yes).
    QCOMPARE(dialogs.texts().size(), 2);
    QVERIFY(dialogs.texts().constFirst().contains(QStringLiteral("lectures/new.html")));
    QCOMPARE(dialogs.texts().constLast(), QStringLiteral("Данные успешно добавлены!"));
    dialogs.clear();
    // Joined as text, so the expected string is the same whether the type is kept as a number or
    // as text.
    QCOMPARE(course.scalar(QStringLiteral("SELECT filename || '|' || type FROM files WHERE title = 'Новая лекция'")),
             QStringLiteral("lectures/new.html|1"));
    const QStringList filesAfter = rowsOf(course, QStringLiteral("files"));
    // The old rows must be unchanged and in front; together with the count this leaves room for
    // one new row at the end.
    QCOMPARE(filesAfter.mid(0, filesBefore.size()), filesBefore);
    QCOMPARE(filesAfter.size(), filesBefore.size() + 1);

    // ...and saves the settings window as it opens.
    FormBehaviour::showForm(FRMSetup);
    // "Edit6" holds the setting read back below as FM_NAME_PR.
    Drive::type(FRMSetup, "Edit6", QStringLiteral("Новая тема"));
    Drive::click(FRMSetup, "BitBtn1");
    if (missingKey.isEmpty()) {
        // value(0) gives an empty string when no box was shown, so the comparison fails plainly
        // instead of reading past the end.
        QCOMPARE(dialogs.texts().value(0), QStringLiteral("Данные успешно сохранены!"));
        QCOMPARE(readSetting(*DMDB, FM_NAME_PR), QStringLiteral("Новая тема"));
        // Only the value column of the settings rows changed.
        const QStringList setupAfter = rowsOf(course, QStringLiteral("setup"));
        QCOMPARE(setupAfter.size(), setupBefore.size());
        // The position differs between rows: with the extra columns the order is id, note, title,
        // value, so it is 3 there. That field is dropped from both snapshots before they are
        // compared. Splitting this way needs stored texts without a "|".
        const int value = int(columnsOf(course, QStringLiteral("setup")).indexOf(QStringLiteral("value")));
        for (int i = 0; i < setupBefore.size(); ++i) {
            QStringList before = setupBefore.at(i).split(QLatin1Char('|'));
            QStringList after = setupAfter.at(i).split(QLatin1Char('|'));
            before.removeAt(value);
            after.removeAt(value);
            QCOMPARE(after, before);
        }
    } else {
        // Named before anything is written: nothing changes.
        QCOMPARE(dialogs.texts(),
                 QStringList{QStringLiteral("Настройки не сохранены: в таблице настроек нет строки «%1».").arg(missingKey)});
        QCOMPARE(rowsOf(course, QStringLiteral("setup")), setupBefore);
    }
    // Saving the settings, or being refused, must leave the catalogue as it was after the lecture
    // was added.
    QCOMPARE(rowsOf(course, QStringLiteral("files")), filesAfter);
}

// Every text the windows show from the database is 10 million characters
// long: the windows open and paint, showing 255 characters at most, and the
// file keeps every character.
void TestOddDatabase::tenMillionCharacterTextsAreShownCut()
{
    CourseDir course;
    // 5000000 zero bytes give 10000000 hex digits; taking them from the second on leaves 9999999,
    // and the bound letter in front makes 10000000 characters. The letter also tells the texts
    // apart: "Н" for settings, "Т" for the catalogue.
    const QString huge =
        perEngine(QStringLiteral("(SELECT ? || substr(hex(zeroblob(5000000)), 2))"), QStringLiteral("(SELECT ? || repeat('0', 9999999))"));
    // The style's name is among the values made huge, which is why start-up reports an error
    // below.
    course.exec(QStringLiteral("UPDATE setup SET value = %1 WHERE title <> 'FM_PASS'").arg(huge), {QStringLiteral("Н")});
    // The expression stands in this statement twice, so its one placeholder has to be bound twice.
    course.exec(
        QStringLiteral("UPDATE files SET title = %1, filename = %1 WHERE id = (SELECT min(id) FROM files WHERE type = 1)").arg(huge),
        {QStringLiteral("Т"), QStringLiteral("Т")});
    // The lengths are worked out by the database, so the huge texts need not be fetched to be
    // checked. On the server the order is given explicitly, since string_agg promises none by
    // itself and the two readings are compared as strings.
    const QString lengths =
        perEngine(QStringLiteral("SELECT (SELECT group_concat(length(value)) FROM setup) || '/' || "
                                 "(SELECT group_concat(length(title) || ',' || length(filename)) FROM files)"),
                  QStringLiteral("SELECT (SELECT string_agg(length(value)::text, ',' ORDER BY id) FROM setup) || '/' || "
                                 "(SELECT string_agg(length(title) || ',' || length(filename), ',' ORDER BY id) FROM files)"));
    const QString stored = course.scalar(lengths);
    // Shows that the update really reached a title and its file name; otherwise the checks below
    // could pass on short texts.
    QVERIFY(stored.contains(QStringLiteral("10000000,10000000")));

    DialogRecorder dialogs;
    Textbook textbook;
    FormBehaviour::showForm(FRMMain);
    FRMMain->grab(); // painted
    // The ellipsis counts towards the 255, so 254 characters of the text remain in front of it.
    const auto isCut = [](const QString &shown, QChar first) {
        return shown.size() == 255 && shown.front() == first && shown.back() == QChar(0x2026);
    };
    // The style's name is no look: its error names it cut, too.
    QCOMPARE(dialogs.texts().size(), 1);
    QVERIFY(dialogs.texts().first().size() < 300);
    QVERIFY(isCut(FRMMain->windowTitle(), QChar(u'Н')));
    DBGrid *lectures = Drive::child<DBGrid>(FRMMain, "DBGrid1");
    QVERIFY(isCut(Drive::rows(lectures).first(), QChar(u'Т')));

    FormBehaviour::showForm(FRMOProg);
    FRMOProg->grab();
    for (const char *label : {"Label1", "Label3", "Label11", "Label7"})
        QVERIFY2(isCut(Drive::child<QLabel>(FRMOProg, label)->text(), QChar(u'Н')),
                 qPrintable(QLatin1String(label) + QLatin1Char(' ') + Drive::child<QLabel>(FRMOProg, label)->text().left(40)));

    logout = true;
    Drive::openTopicsEditor("BitBtn1");
    Drive::clickRow(Drive::topicsList(), 0);
    FRMModifi->grab();
    // The bound allows 11 characters besides a cut text, far too few for an uncut one.
    QVERIFY(Drive::child<QLabel>(FRMModifi, "Label1")->text().size() <= 255 + 11);
    FormBehaviour::showForm(FRMSetup);
    FRMSetup->grab();

    // Opening and painting the windows, the settings window among them, must not write a shortened
    // text back.
    QCOMPARE(course.scalar(lengths), stored);
}

void TestOddDatabase::readOnlyMedia_studentReadsAdministratorChangesNothing_data()
{
    QTest::addColumn<QString>("journal");
    // SQLite in WAL mode normally wants its -wal and -shm files beside the database, and a
    // read-only mount has no room to make them.
    QTest::newRow("WAL, no -shm beside it") << QStringLiteral("WAL");
    QTest::newRow("rollback journal") << QStringLiteral("DELETE");
}

// A course on a read-only mount (a CD, a read-only share): the student reads
// it; each save of the administrator says so and changes nothing; nothing is
// written beside the file. On a server the same holds for a student's role,
// which the server lets read and nothing more.
void TestOddDatabase::readOnlyMedia_studentReadsAdministratorChangesNothing()
{
    QFETCH(QString, journal);
    if (Engines::server() && journal != QLatin1String("WAL"))
        QSKIP("the journal is a course file's own: a server course has none (its student's role is checked in the WAL row)");
    // Only one of the two is filled, depending on the engine. Both live in the function's scope
    // because `course` below refers into whichever was made.
    std::optional<MountedCourse> mounted;
    std::optional<CourseDir> server;
    if (Engines::server()) {
        server.emplace();
    } else {
        mounted.emplace();
        if (!mounted->unavailable().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no read-only mount: ") + mounted->unavailable()));
    }
    CourseDir &course = server ? *server : mounted->course();
    QString opened; // the course made last
    QString refused = QStringLiteral("База данных доступна только для чтения");
    if (course.isServer()) {
        // The program connects as an ordinary login in the student's role, while `course` keeps
        // its own access for the snapshots.
        PgServer::instance().createLoginRole(QStringLiteral("s1"), QStringLiteral("textbook_student"));
        opened = PgServer::uriAs(course.database(), QStringLiteral("s1"));
        refused = QStringLiteral("Вы подключены как ученик: изменять учебник нельзя");
    } else {
        // Has to be done while the mount can still be written. SQLite records WAL mode in the file
        // itself, so the program meets it on opening.
        course.exec(QStringLiteral("PRAGMA journal_mode = %1").arg(journal));
    }
    const QStringList filesBefore = rowsOf(course, QStringLiteral("files"));
    const QStringList setupBefore = rowsOf(course, QStringLiteral("setup"));
    const QStringList lectures = course.column(QStringLiteral("SELECT title FROM files WHERE type = 1 ORDER BY %1").arg(rowOrder()));
    if (!course.isServer())
        QVERIFY(mounted->remount(QStringLiteral("ro")));
    // The database must be alone in its folder: a -wal or -shm file left here would make the WAL
    // row easier than it claims to be. A server course has no file in the folder.
    const QStringList filesThere = QDir(course.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(filesThere, course.isServer() ? QStringList() : QStringList{QStringLiteral("db.mdb")});

    {
        // The block ends the program before the folder is listed again, so anything written while
        // closing would be found too.
        DialogRecorder dialogs;
        Textbook textbook(opened);
        QCOMPARE(dialogs.texts(), QStringList());
        FormBehaviour::showForm(FRMMain);
        QCOMPARE(Drive::rows(Drive::child<DBGrid>(FRMMain, "DBGrid1")), lectures);

        Drive::logIn(QStringLiteral("admin"), QStringLiteral("kurs2026"));
        QVERIFY(logout);
        Drive::openTopicsEditor("BitBtn1");
        // Queued for the deletion's question, which is the first box to appear.
        dialogs.answer(MessageDlg::Yes);
        Drive::click(FRMModifi, "BitBtn3");
        Drive::click(FRMModifi, "BitBtn2");
        // The file name is left empty, which is why adding asks a question before it tries to
        // write.
        Drive::type(FRMIE, "Edit2", QStringLiteral("Новая лекция"));
        Drive::click(FRMIE, "BitBtn2");
        FormBehaviour::showForm(FRMSetup);
        Drive::click(FRMSetup, "BitBtn1");

        const QStringList texts = dialogs.texts();
        // The delete's question and its error, the add's question about its
        // empty file name and its error, the settings' error.
        QVERIFY2(texts.size() == 5, qPrintable(texts.join(QLatin1Char('\n'))));
        // In the order shown: 0 the deletion's question, 1 its error, 2 the question about the
        // file name, 3 its error, 4 the settings' error. The count is checked first because at()
        // needs these positions to exist.
        for (const QString &text : {texts.at(1), texts.at(3), texts.at(4)})
            QVERIFY2(text.contains(refused), qPrintable(text));
        QVERIFY(texts.at(4).startsWith(QStringLiteral("Настройки не сохранены: ")));
    }
    QCOMPARE(QDir(course.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), filesThere);
    // Reading a WAL database may itself need a -shm file, so the mount is made writable again
    // before the rows are compared.
    if (!course.isServer())
        QVERIFY(mounted->remount(QStringLiteral("rw")));
    QCOMPARE(rowsOf(course, QStringLiteral("files")), filesBefore);
    QCOMPARE(rowsOf(course, QStringLiteral("setup")), setupBefore);
}

// The two rows differ only in the call that opens the file; the message and the untouched file are
// expected of both.
void TestOddDatabase::fileOfAnotherProgram_refusedAndLeftAsItWas_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("opened to write") << false;
    QTest::newRow("opened to read") << true;
}

// An SQLite file without the catalogue: either way of opening it says so in
// the same words, and the connection stays closed.
void TestOddDatabase::fileOfAnotherProgram_refusedAndLeftAsItWas()
{
    QFETCH(bool, readOnly);
    if (Engines::server())
        QSKIP("a course file's own");
    // The file is made through a connection of its own, closed before the bytes are read.
    // Connection then meets a valid database which merely lacks the catalogue.
    CourseDir course(false);
    {
        // The handle lives in an inner block because removeDatabase() must find no QSqlDatabase or
        // QSqlQuery still using the name; otherwise Qt warns and the connection is left unusable.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
        db.setDatabaseName(course.databasePath());
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("maker"));
    const QByteArray before = contentsOf(course.databasePath());

    Connection connection(QStringLiteral("probe"), course.databasePath());
    // Stays empty when nothing is thrown, so a file wrongly accepted fails the comparison below.
    QString message;
    try {
        if (readOnly)
            connection.openReadOnly();
        else
            connection.open();
    } catch (const Error &error) {
        message = error.message();
    }
    // The text begins with the connection's own name, "probe", and gives the full path.
    QCOMPARE(message, QStringLiteral("probe: В файле «%1» нет таблицы «files»: это не база данных учебника").arg(course.databasePath()));
    QVERIFY(!connection.isOpen());
    QCOMPARE(contentsOf(course.databasePath()), before);
    // No journal or other file may be left beside the database either, even when it was opened to
    // write.
    QCOMPARE(QDir(course.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("db.mdb")});
}

QTEST_MAIN(TestOddDatabase)
#include "tst_odddatabase.moc"

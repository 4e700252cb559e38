// A delivered database that is not quite the sample: a settings row
// missing, catalogue rows with NULL fields, tables with columns of their
// own. The program starts, shows what there is, and keeps working: it adds
// an entry, saves the settings (or refuses a key with no row clearly), and
// changes nothing it was not asked to.
#include "admin/IE.h"
#include "admin/admin.h"
#include "admin/modifi.h"
#include "admin/setup.h"
#include "admin/flags.h"
#include "controls/form.h"
#include "controls/dbgrid.h"
#include "data/settings.h"
#include "reader/main.h"
#include "support/drive.h"
#include "support/fixture.h"

#include <QtTest>

namespace {

// Every column of every row of `table`, as SQL literals.
QStringList rowsOf(const CourseDir &course, const QString &table)
{
    const QStringList columns = course.column(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table});
    QStringList quoted;
    for (const QString &column : columns)
        quoted << QStringLiteral("quote(\"%1\")").arg(column);
    return course.column(QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid").arg(quoted.join(QStringLiteral(" || '|' || ")), table));
}

// Rebuilds `table` with `columns`, copying `copied` across.
QStringList rebuilt(const QString &table, const QString &columns, const QString &copied)
{
    return {QStringLiteral("CREATE TABLE t2 (%1)").arg(columns),
            QStringLiteral("INSERT INTO t2 (%1) SELECT %1 FROM %2").arg(copied, table),
            QStringLiteral("DROP TABLE %1").arg(table),
            QStringLiteral("ALTER TABLE t2 RENAME TO %1").arg(table)};
}

const QString missingStyle = QStringLiteral("Style '' not found");

} // namespace

class TestOddDatabase : public QObject
{
    Q_OBJECT

private slots:
    void startsAndWorks_data();
    void startsAndWorks();
};

void TestOddDatabase::startsAndWorks_data()
{
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<QStringList>("atStart");  // the boxes start-up shows
    QTest::addColumn<QString>("missingKey");   // a key the settings save must refuse, or none
    QTest::newRow("title row missing") << QStringList{QStringLiteral("DELETE FROM setup WHERE title = 'FM_TITLE'")} << QStringList()
                                       << FM_TITLE;
    QTest::newRow("style row missing") << QStringList{QStringLiteral("DELETE FROM setup WHERE title = 'FM_STYLE'")}
                                       << QStringList{missingStyle} << FM_STYLE;
    QTest::newRow("settings table empty") << QStringList{QStringLiteral("DELETE FROM setup")} << QStringList{missingStyle} << FM_TITLE;
    QTest::newRow("setting values NULL") << QStringList{QStringLiteral("UPDATE setup SET value = NULL WHERE title <> 'FM_STYLE'")}
                                         << QStringList() << QString();
    QTest::newRow("a key twice") << QStringList{QStringLiteral("INSERT INTO setup (title, value) VALUES ('FM_TITLE', 'Второй заголовок')")}
                                 << QStringList() << QString();
    QTest::newRow("catalogue rows with NULL fields")
        << QStringList{QStringLiteral("INSERT INTO files (title, filename, type) VALUES (NULL, NULL, 1), ('Без файла', NULL, 2), "
                                      "(NULL, 'misc/x.html', 3), (NULL, NULL, NULL)")}
        << QStringList() << QString();
    QTest::newRow("settings table with extra columns")
        << rebuilt(QStringLiteral("setup"),
                   QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT, note TEXT DEFAULT 'заметка', title TEXT NOT NULL, "
                                  "value TEXT, changed INTEGER DEFAULT 7, picture BLOB DEFAULT x'00FF'"),
                   QStringLiteral("id, title, value"))
        << QStringList() << QString();
    QTest::newRow("catalogue with extra columns")
        << rebuilt(QStringLiteral("files"),
                   QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT, author TEXT DEFAULT 'автор', title TEXT, filename TEXT, "
                                  "type INTEGER, pages REAL DEFAULT 1.5"),
                   QStringLiteral("id, title, filename, type"))
        << QStringList() << QString();
}

void TestOddDatabase::startsAndWorks()
{
    QFETCH(QStringList, change);
    QFETCH(QStringList, atStart);
    QFETCH(QString, missingKey);
    CourseDir course;
    for (const QString &sql : std::as_const(change))
        course.exec(sql);
    const QStringList filesBefore = rowsOf(course, QStringLiteral("files"));
    const QStringList setupBefore = rowsOf(course, QStringLiteral("setup"));

    DialogRecorder dialogs;
    Textbook textbook;
    QCOMPARE(dialogs.texts(), atStart);
    dialogs.clear();

    // The main window shows the stored title and every category's rows.
    FormBehaviour::showForm(FRMMain);
    QCOMPARE(FRMMain->windowTitle(),
             course.scalar(QStringLiteral("SELECT ifnull(value, '') FROM setup WHERE title = 'FM_TITLE' ORDER BY rowid LIMIT 1")));
    const char *grids[] = {"DBGrid1", "DBGrid2", "DBGrid3"};
    for (int type = 1; type <= 3; ++type) {
        QCOMPARE(Drive::rows(Drive::child<DBGrid>(FRMMain, grids[type - 1])),
                 course.column(QStringLiteral("SELECT ifnull(title, '') FROM files WHERE type = ? ORDER BY rowid"), {type}));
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
    QCOMPARE(course.scalar(QStringLiteral("SELECT filename || '|' || type FROM files WHERE title = 'Новая лекция'")),
             QStringLiteral("lectures/new.html|1"));
    const QStringList filesAfter = rowsOf(course, QStringLiteral("files"));
    QCOMPARE(filesAfter.mid(0, filesBefore.size()), filesBefore);
    QCOMPARE(filesAfter.size(), filesBefore.size() + 1);

    // ...and saves the settings window as it opens.
    FormBehaviour::showForm(FRMSetup);
    Drive::type(FRMSetup, "Edit6", QStringLiteral("Новая тема"));
    Drive::click(FRMSetup, "BitBtn1");
    if (missingKey.isEmpty()) {
        QCOMPARE(dialogs.texts().value(0), QStringLiteral("Данные успешно сохранены!"));
        QCOMPARE(readSetting(FM_NAME_PR), QStringLiteral("Новая тема"));
        // Only the value column of the settings rows changed.
        const QStringList setupAfter = rowsOf(course, QStringLiteral("setup"));
        QCOMPARE(setupAfter.size(), setupBefore.size());
        const QStringList valueColumn = course.column(QStringLiteral("SELECT name FROM pragma_table_info('setup') ORDER BY cid"));
        const int value = int(valueColumn.indexOf(QStringLiteral("value")));
        for (int i = 0; i < setupBefore.size(); ++i) {
            QStringList before = setupBefore.at(i).split(QLatin1Char('|'));
            QStringList after = setupAfter.at(i).split(QLatin1Char('|'));
            before.removeAt(value);
            after.removeAt(value);
            QCOMPARE(after, before);
        }
    } else {
        QCOMPARE(dialogs.texts().size(), 1);
        QVERIFY2(dialogs.texts().first().contains(QStringLiteral("нет строки «%1»").arg(missingKey)), qPrintable(dialogs.texts().first()));
        // The writes before the missing key stay, none lands on another key's row.
        QCOMPARE(rowsOf(course, QStringLiteral("setup")).size(), setupBefore.size());
        QCOMPARE(course.scalar(QStringLiteral("SELECT count(*) FROM setup WHERE title = ?"), {missingKey}), QStringLiteral("0"));
    }
    QCOMPARE(rowsOf(course, QStringLiteral("files")), filesAfter);
}

QTEST_MAIN(TestOddDatabase)
#include "tst_odddatabase.moc"

// Settings by key, the administrator's password and the login check,
// against a real copy of the sample course's database.
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/settings.h"

#include "support/fixture.h"

#include <QtTest>

namespace {

// Goes with the login admin in the sample course. It is the password as typed, while the table may
// hold it hashed.
const QString samplePassword = QStringLiteral("kurs2026");

// The SQL of the running row's engine, where the two differ.
QString perEngine(const char *sqlite, const char *server)
{
    // The engine belongs to the data row being run, so this gives the right text only after init
    // has chosen it.
    return QString::fromUtf8(Engines::server() ? server : sqlite);
}

// Every settings row as "key=value", in the database's order.
QStringList storedSettings(const CourseDir &course)
{
    // Joining text with NULL gives NULL in SQL, which would lose the key as well. The coalesce
    // keeps such a row visible and tells it apart from an empty value, which reads as "key=".
    return course.column(QStringLiteral("SELECT title || '=' || coalesce(value, '<NULL>') FROM setup ORDER BY ") +
                         perEngine("rowid", "id"));
}

// Reads past the DataModule, so a test can tell what is in the table from what the program
// believes is there.
QString storedValue(const CourseDir &course, const QString &key)
{
    return course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = ?"), {key});
}

} // namespace

// The rows added in initTestCase_data are global, so the whole suite runs once for each of them.
// Every test makes a fresh CourseDir and then a DataModule on it; SQL that prepares the course
// stands between the two, so the module opens the table already changed.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { Engines::addRows(); }
    void init() { Engines::useRow(); }
    void readsEachKeysOwnRow();
    void writeStoresTheValueUnchanged_data();
    void writeStoresTheValueUnchanged();
    void writePasswordStoresAHashThatReplacesTheOldPassword();
    void plainStoredPasswordIsStillAccepted();
    void loginIsComparedExactly_data();
    void loginIsComparedExactly();
    void missingRowReadsEmptyAndRefusesAWrite();
    void rejectedWriteLeavesLaterReadsWorking();
};

void TestSettings::readsEachKeysOwnRow()
{
    CourseDir course;
    DataModule module;
    for (const QString &key : {FM_TITLE, FM_LOGIN, FM_PASS, FM_STYLE, FM_NAME_PROG, FM_NAME_PR, FM_AUHOR, FM_YEAR})
        QCOMPARE(readSetting(*DMDB, key), storedValue(course, key));
    // The loop above would also pass if both sides were empty; a fixed value shows that something
    // was really read.
    QCOMPARE(readSetting(*DMDB, FM_LOGIN), QStringLiteral("admin"));
    // The whole key must match; no part of it, no other letter case.
    const QString year = readSetting(*DMDB, FM_YEAR);
    // One letter short of the real key: a search by the beginning of the text would find FM_TITLE
    // here.
    QCOMPARE(readSetting(*DMDB, QStringLiteral("FM_TITL")), QString());
    QCOMPARE(readSetting(*DMDB, QStringLiteral("fm_title")), QString());
    QCOMPARE(DMDB->ADOQSetup->fieldByName(QStringLiteral("value")).asString(), year); // the row stayed where it was
}

// Each row uses a different key, so the write has to find rows at several places in the table. The
// value with SQL in it must end up as plain text, and the spaces around Carbon must not be
// trimmed.
void TestSettings::writeStoresTheValueUnchanged_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("longer") << FM_TITLE
                            << QStringLiteral("Электронный учебник: Основы программирования на C++ и структуры данных, издание второе, "
                                              "дополненное и переработанное, с упражнениями и ответами")
                                   .repeated(3);
    QTest::newRow("shorter") << FM_NAME_PR << QStringLiteral("C++");
    QTest::newRow("empty") << FM_AUHOR << QString();
    QTest::newRow("quotes and SQL") << FM_YEAR << QStringLiteral("2026'); DELETE FROM setup; --");
    QTest::newRow("surrounding spaces") << FM_STYLE << QStringLiteral("  Carbon  ");
}

void TestSettings::writeStoresTheValueUnchanged()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    CourseDir course;
    DataModule module;
    // The expected state is the whole table with one line replaced. A write that reached another
    // row, added one or changed the order would therefore show as well.
    QStringList expected = storedSettings(course);
    const auto row =
        std::find_if(expected.begin(), expected.end(), [&](const QString &line) { return line.startsWith(key + QLatin1Char('=')); });
    QVERIFY(row != expected.end());
    *row = key + QLatin1Char('=') + value;

    writeSetting(*DMDB, key, value);
    // The edit must be finished when writeSetting returns, with nothing left waiting to be posted.
    QCOMPARE(DMDB->ADOQSetup->state(), Dataset::State::Browse);
    QCOMPARE(storedSettings(course), expected);
    // SQLite keeps a type with each value, so 2026 could be stored as a number and still print the
    // same; typeof shows the difference. On the server the check only tells NULL from text, which
    // matters for the empty value.
    QCOMPARE(course.scalar(perEngine("SELECT typeof(value) FROM setup WHERE title = ?",
                                     "SELECT CASE WHEN value IS NULL THEN 'null' ELSE 'text' END FROM setup WHERE title = ?"),
                           {key}),
             QStringLiteral("text"));
    QCOMPARE(readSetting(*DMDB, key), value);
}

void TestSettings::writePasswordStoresAHashThatReplacesTheOldPassword()
{
    CourseDir course;
    DataModule module;
    QVERIFY(checkAdministrator(*DMDB, QStringLiteral("admin"), samplePassword));
    const QString newPassword = QStringLiteral("Новый пароль 2027!");

    writePassword(*DMDB, newPassword);
    const QString stored = storedValue(course, FM_PASS);
    // This prefix marks the text form of an Argon2id hash, which carries its own salt and
    // settings.
    QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$")), qPrintable(stored));
    QVERIFY(!stored.contains(newPassword));
    QVERIFY(checkAdministrator(*DMDB, QStringLiteral("admin"), newPassword));
    QVERIFY(!checkAdministrator(*DMDB, QStringLiteral("admin"), samplePassword));
    QVERIFY(!checkAdministrator(*DMDB, QStringLiteral("admin"), stored)); // the hash is no password

    // The hash is salted: the same password stored twice differs.
    writePassword(*DMDB, newPassword);
    QVERIFY(storedValue(course, FM_PASS) != stored);
    QVERIFY(checkAdministrator(*DMDB, QStringLiteral("admin"), newPassword));
}

void TestSettings::plainStoredPasswordIsStillAccepted()
{
    CourseDir course;
    // Stored before the module opens, as in a course whose password was never hashed. The checks
    // below differ from it in one capital, in a trailing space or completely, and each must be
    // refused.
    course.exec(QStringLiteral("UPDATE setup SET value = 'Секрет' WHERE title = 'FM_PASS'"));
    DataModule module;
    QVERIFY(checkAdministrator(*DMDB, QStringLiteral("admin"), QStringLiteral("Секрет")));
    QVERIFY(!checkAdministrator(*DMDB, QStringLiteral("admin"), QStringLiteral("секрет")));
    QVERIFY(!checkAdministrator(*DMDB, QStringLiteral("admin"), QStringLiteral("Секрет ")));
    QVERIFY(!checkAdministrator(*DMDB, QStringLiteral("admin"), QString()));
    QVERIFY(!checkAdministrator(*DMDB, QStringLiteral("admin"), samplePassword));
    // A check reads only: the plain password stays as it was.
    QCOMPARE(storedValue(course, FM_PASS), QStringLiteral("Секрет"));
}

void TestSettings::loginIsComparedExactly_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("same") << QStringLiteral("admin") << true;
    QTest::newRow("other case") << QStringLiteral("Admin") << false;
    QTest::newRow("all capitals") << QStringLiteral("ADMIN") << false;
    QTest::newRow("trailing space") << QStringLiteral("admin ") << false;
    QTest::newRow("prefix") << QStringLiteral("adm") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestSettings::loginIsComparedExactly()
{
    QFETCH(QString, login);
    QFETCH(bool, accepted);
    CourseDir course;
    DataModule module;
    // The password is right in every row, so the login alone decides the answer.
    QCOMPARE(checkAdministrator(*DMDB, login, samplePassword), accepted);
}

void TestSettings::missingRowReadsEmptyAndRefusesAWrite()
{
    CourseDir course;
    course.exec(QStringLiteral("DELETE FROM setup WHERE title = 'FM_YEAR'"));
    DataModule module;
    const QStringList before = storedSettings(course);

    // A read of another key first leaves the current row on it: the missing
    // key still reads as empty, not as that row's value.
    QCOMPARE(readSetting(*DMDB, FM_AUHOR), QStringLiteral("Иванова Мария Петровна"));
    QCOMPARE(readSetting(*DMDB, FM_YEAR), QString());

    // Stays empty if the write doesn't throw, and then the check of the prefix below fails.
    QString error;
    try {
        writeSetting(*DMDB, FM_YEAR, QStringLiteral("2030"));
    } catch (const Error &e) {
        error = e.message();
    }
    // The message must name the dataset first and the missing key after it, so the user can tell
    // which setting is lost.
    QVERIFY2(error.startsWith(QStringLiteral("ADOQSetup: ")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("FM_YEAR")), qPrintable(error));
    QCOMPARE(storedSettings(course), before);
    QCOMPARE(DMDB->ADOQSetup->state(), Dataset::State::Browse);
    // Eight rows are left after the deletion; nine would mean that the refused write had added the
    // missing row.
    QCOMPARE(DMDB->ADOQSetup->recordCount(), 8);

    // The other keys are still written as before.
    writeSetting(*DMDB, FM_AUHOR, QStringLiteral("Петров П. П."));
    QCOMPARE(storedValue(course, FM_AUHOR), QStringLiteral("Петров П. П."));
}

void TestSettings::rejectedWriteLeavesLaterReadsWorking()
{
    CourseDir course;
    // Both triggers refuse an update of FM_YEAR alone and let other keys pass, but the two engines
    // write triggers differently: PostgreSQL needs a function, SQLite takes the body in place.
    if (course.isServer()) {
        course.exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                   "IF NEW.title = 'FM_YEAR' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$"));
        course.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON setup FOR EACH ROW EXECUTE FUNCTION refuse()"));
    } else {
        course.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON setup WHEN NEW.title = 'FM_YEAR' "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    DataModule module;

    QVERIFY_THROWS_EXCEPTION(DatabaseError, writeSetting(*DMDB, FM_YEAR, QStringLiteral("2030")));
    // The failed edit has to be dropped. Otherwise the reads below could meet the refused 2030 in
    // the current row instead of the stored 2026.
    QCOMPARE(DMDB->ADOQSetup->state(), Dataset::State::Browse);
    QCOMPARE(readSetting(*DMDB, FM_YEAR), QStringLiteral("2026"));
    QCOMPARE(readSetting(*DMDB, FM_LOGIN), QStringLiteral("admin"));
    QCOMPARE(storedValue(course, FM_YEAR), QStringLiteral("2026"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"

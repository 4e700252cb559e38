// Whatever a user types, or a delivered database holds, is stored as the
// program's rules say or refused with a clear message, and nothing else in
// the database changes: very long texts, texts cut at 255 next to a
// character made of two UTF-16 units, quotes and SQL, control characters
// and NUL, right-to-left and combining text, odd file names, settings keys
// and values, passwords and style names, typed into the entry editor and the
// settings window as a person would.
#include "admin/IE.h"
#include "admin/admin.h"
#include "admin/flags.h"
#include "admin/modifi.h"
#include "admin/setup.h"
#include "controls/form.h"
#include "controls/stylemanager.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/password.h"
#include "data/settings.h"
#include "reader/main.h"

#include "support/drive.h"
#include "support/fixture.h"

#include <QComboBox>
#include <QtTest>

namespace {

// It counts as 2 in QString::size(), so 253 letters plus this character fill 255 exactly, while
// 254 letters plus it come to 256.
const QString smile = QStringLiteral("\U0001F600"); // two UTF-16 units

// Every row of both tables, NULLs and the bytes after a NUL included.
QStringList snapshot(const CourseDir &course)
{
    // On the server, `||` with a NULL operand gives NULL, so coalesce keeps a NULL column from
    // wiping out the whole line. The word 'text' before the hex digits keeps an empty string
    // ("text") apart from a NULL ("null").
    if (course.isServer())
        return course.column(QStringLiteral(
                   "SELECT 'files ' || id || ' ' || coalesce('text' || encode(convert_to(title, 'UTF8'), 'hex'), 'null') || ' '"
                   " || coalesce('text' || encode(convert_to(filename, 'UTF8'), 'hex'), 'null') || ' ' || coalesce(type::text, 'NULL')"
                   " FROM files ORDER BY id")) +
            course.column(QStringLiteral("SELECT 'setup ' || id || ' ' || encode(convert_to(title, 'UTF8'), 'hex') || ' '"
                                         " || coalesce('text' || encode(convert_to(value, 'UTF8'), 'hex'), 'null') FROM setup ORDER BY id"));
    // An SQLite column can hold a value of another type than declared, so typeof is part of the
    // line. hex prints the bytes past a NUL, where a plain string read could stop. The fixed ORDER
    // BY lets two snapshots be compared as lists.
    return course.column(
               QStringLiteral("SELECT 'files ' || id || ' ' || typeof(title) || hex(title) || ' ' || typeof(filename) || hex(filename)"
                              " || ' ' || quote(type) FROM files ORDER BY id")) +
        course.column(QStringLiteral(
            "SELECT 'setup ' || rowid || ' ' || hex(title) || ' ' || typeof(value) || hex(value) FROM setup ORDER BY rowid"));
}

// `rows` without the ones starting with `prefix` (the row a case changes).
QStringList without(QStringList rows, const QString &prefix)
{
    // `rows` is a by-value copy, so the caller's snapshot stays whole and can be filtered again
    // with another prefix.
    rows.removeIf([&](const QString &row) { return row.startsWith(prefix); });
    return rows;
}

// Prefix of one catalogue line in snapshot(). The closing space matters: without it, the prefix
// for id 1 would also remove the lines of ids 10 to 19.
QString fileRow(const QString &id)
{
    return QStringLiteral("files %1 ").arg(id);
}

// Prefix of one settings line in snapshot(). It must use the same row number that snapshot()
// prints, which is id on the server and rowid in SQLite. The key is bound as a parameter, not
// pasted into the SQL.
QString setupRow(const CourseDir &course, const QString &key)
{
    return QStringLiteral("setup %1 ").arg(course.scalar(
        course.isServer() ? QStringLiteral("SELECT id FROM setup WHERE title = ?") : QStringLiteral("SELECT rowid FROM setup WHERE title = ?"),
        {key}));
}

// What the program reads back from a fresh start.
QString rereadTitle(const QString &id, const QString &field)
{
    // The caller's own DataModule has to be out of scope by now, so that the text comes from a
    // module built after the write. Despite the name, any field can be asked for; the catalogue
    // test reads both title and filename here.
    DataModule reopened;
    // Category 1 is enough, because the rows looked up here have type 1.
    Dataset *all = DMDB->categoryDataset(1);
    // A marker is returned rather than an empty string, since an empty string is the right answer
    // for the "empty" row and would hide a missing entry.
    if (!all->locate(QStringLiteral("id"), id))
        return QStringLiteral("<row not found>");
    return all->fieldByName(field).asString();
}

// What a server course says to a text with the character 0, which its
// database cannot hold.
QString refusedOnServer(const QString &dataset)
{
    return dataset + QStringLiteral(": В тексте есть символ с кодом 0, а сервер учебника такой текст не хранит; изменения не сохранены");
}

// True only when both hold: the current engine is a server and the text contains U+0000. With
// SQLite the same text is expected to be stored whole, so the tests take their normal path.
bool serverRefuses(const QString &typed)
{
    return Engines::server() && typed.contains(QChar(0));
}

// Texts of every kind, with what a text field without a limit (a setting)
// and one of 255 characters (a catalogue entry) keep of them.
void addTexts()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("cut");
    // `stored` is filled with `typed` itself, so a row whose text changes even without a length
    // limit can't go through this helper; "lone surrogates" is therefore added by hand.
    const auto add = [](const char *name, const QString &typed, const QString &cut) { QTest::newRow(name) << typed << typed << cut; };
    const auto same = [&](const char *name, const QString &typed) { add(name, typed, typed); };
    const QString a253(253, QLatin1Char('a'));
    same("254 characters", QString(254, QChar(0x0416)));
    same("255 characters", QString(255, QChar(0x0416)));
    add("256 characters", QString(256, QChar(0x0416)), QString(255, QChar(0x0416)));
    add("10,000 characters", QString(10000, QLatin1Char('x')), QString(255, QLatin1Char('x')));
    // The limit counts UTF-16 units but must not split a pair. Here 253 + 2 = 255, so the emoji
    // just fits. In the next row 253 + 1 = 254 leaves one unit free, so the emoji goes and 254
    // units remain.
    add("emoji ending at 255 kept whole", a253 + smile + QStringLiteral("tail"), a253 + smile);
    add("emoji across 255 dropped whole", a253 + QLatin1Char('b') + smile, a253 + QLatin1Char('b'));
    // 5000 emoji are 10,000 units. 127 of them take 254 units and a 128th would need 256, so 127
    // whole ones are kept.
    add("10,000 characters of emoji", smile.repeated(5000), smile.repeated(127));
    same("empty", QString());
    same("spaces only", QStringLiteral("   "));
    same("quotes", QStringLiteral("O'Brien \"Q\" «ёлочки» `x` \\"));
    same("SQL fragment", QStringLiteral("'); DROP TABLE files; --"));
    same("SQL wildcards and comment", QStringLiteral("%_ /* */ ; SELECT * FROM setup"));
    same("format placeholders", QStringLiteral("%1 %2 %s %n %%"));
    same("control characters", QStringLiteral("a\tb\r\nc") + QChar(0x01) + QChar(0x1b) + QStringLiteral("[0m") + QChar(0x7f));
    // The one row here for which serverRefuses() can be true, so it alone reaches the refusal
    // branches of the two tests that use this table.
    same("NUL inside", QStringLiteral("до") + QChar(0) + QStringLiteral("после"));
    same("right-to-left", QStringLiteral("עברית العربية ") + QChar(0x202E) + QStringLiteral("abc") + QChar(0x202C));
    // Must come back as the same sequence of code points: a store that normalised the text would
    // turn и + U+0306 into the single letter й and fail the comparison.
    same("combining marks", QStringLiteral("и\u0306 e\u0301 Z\u0324\u0308 \u0928\u094D\u0915"));
    same("path out of the html folder", QStringLiteral("../../../etc/passwd"));
    same("absolute path", QStringLiteral("/etc/passwd"));
    same("Windows path", QStringLiteral("C:\\Windows\\win.ini"));
    same("URL", QStringLiteral("file:///etc/passwd?x=1#y"));
    // Half a character (pasted broken text) would swallow its neighbour on
    // the way into the database; it is stored as U+FFFD instead.
    const QString replaced = QStringLiteral("a\uFFFDb\uFFFDc\uFFFD");
    // Covers a high half followed by an ordinary letter, a low half with nothing before it to pair
    // with, and a high half at the very end. Each becomes one U+FFFD, so the length stays 6.
    QTest::newRow("lone surrogates") << QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b") + QChar(0xDE00) + QStringLiteral("c") +
            QChar(0xD83D) << replaced << replaced;
}

// Texts a person can type into a box (no control characters), with what a
// 255-character field keeps of them.
void addTypedTexts()
{
    // Both window tests share this table: the entry editor reads `typed` and `cut`, the settings
    // window reads `typed` and `shown`.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("cut");
    QTest::addColumn<QString>("shown"); // in a caption: at most 255, the last "…" when cut
    const QString a253(253, QLatin1Char('a'));
    const QChar ellipsis(0x2026);
    QTest::newRow("256 characters") << QString(256, QChar(0x0416)) << QString(255, QChar(0x0416)) << QString(254, QChar(0x0416)) + ellipsis;
    // The caption gives its last unit to the "…", leaving 254 for text. 253 letters plus the emoji
    // would need 255, so the emoji that fits in the field is dropped from the caption, which ends
    // up 254 units long.
    QTest::newRow("emoji ending at 255 kept whole") << a253 + smile + QStringLiteral("tail") << a253 + smile << a253 + ellipsis;
    QTest::newRow("emoji across 255 dropped whole")
        << a253 + QLatin1Char('b') + smile << a253 + QLatin1Char('b') << a253 + QLatin1Char('b') + ellipsis;
    QTest::newRow("quotes") << QStringLiteral("O'Brien \"Q\" «ёлочки»") << QStringLiteral("O'Brien \"Q\" «ёлочки»")
                            << QStringLiteral("O'Brien \"Q\" «ёлочки»");
    QTest::newRow("SQL fragment") << QStringLiteral("'); DROP TABLE files; --") << QStringLiteral("'); DROP TABLE files; --")
                                  << QStringLiteral("'); DROP TABLE files; --");
    QTest::newRow("right-to-left") << QStringLiteral("עברית العربية") << QStringLiteral("עברית العربية") << QStringLiteral("עברית العربية");
    QTest::newRow("combining marks") << QStringLiteral("и\u0306 e\u0301") << QStringLiteral("и\u0306 e\u0301")
                                     << QStringLiteral("и\u0306 e\u0301");
    QTest::newRow("path out of the html folder")
        << QStringLiteral("../../../etc/passwd") << QStringLiteral("../../../etc/passwd") << QStringLiteral("../../../etc/passwd");
    QTest::newRow("absolute path") << QStringLiteral("/etc/passwd") << QStringLiteral("/etc/passwd") << QStringLiteral("/etc/passwd");
}

// Replaces a box's text by typing it, one character (one key) at a time:
// a character of two UTF-16 units comes as one key, as a keyboard sends it.
void typeInto(QWidget *window, const char *box, const QString &text)
{
    QLineEdit *edit = Drive::child<QLineEdit>(window, box);
    // Selecting everything and pressing Delete clears the old text through key events too, so the
    // typed text replaces it instead of being added to it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Relies on a high surrogate being followed by its low half, which holds for the rows of
        // addTypedTexts().
        const qsizetype units = text.at(i).isHighSurrogate() ? 2 : 1;
        // The character travels in the event's text; the key code is left unknown because most of
        // these characters have no key of their own.
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text.mid(i, units), Qt::NoModifier);
        // Together with the loop's own ++i this steps over both units of a pair: an emoji at 253
        // is sent once and the loop goes on at 255.
        i += units - 1;
    }
}

} // namespace

// Qt Test finds the tests by their slots, so a new one must be a private slot, and its rows must
// come from a slot of the same name ending in _data. Most tests follow one pattern: take a
// snapshot, make the change, check the changed row by itself, then compare the rest with the
// snapshot.
class TestBadInput : public QObject
{
    Q_OBJECT

private slots:
    // Rows added in initTestCase_data are global: Qt Test runs each test once for every pairing of
    // such a row with a row of the test's own table.
    void initTestCase_data() { Engines::addRows(); }
    // Called before each run of a test, so the engine is picked before the body creates its
    // CourseDir.
    void init() { Engines::useRow(); }
    void catalogueText_storedAsTheRulesSay_data() { addTexts(); }
    void catalogueText_storedAsTheRulesSay();
    void settingValue_storedUnchanged_data() { addTexts(); }
    void settingValue_storedUnchanged();
    void settingKeyWithNoRow_refusedAndNothingChanges_data();
    void settingKeyWithNoRow_refusedAndNothingChanges();
    void categoryCode_onlyAnIntegerIsTaken_data();
    void categoryCode_onlyAnIntegerIsTaken();
    void password_hashedAndMatchedExactly_data();
    void password_hashedAndMatchedExactly();
    void styleName_appliedOrRefusedWithTheError_data();
    void styleName_appliedOrRefusedWithTheError();
    void entryEditor_storesWhatWasTyped_data() { addTypedTexts(); }
    void entryEditor_storesWhatWasTyped();
    void settingsWindow_storesWhatWasTyped_data() { addTypedTexts(); }
    void settingsWindow_storesWhatWasTyped();
};

// Puts the same text through an insert and an edit, then checks it three ways: in the open
// dataset, by direct SQL, and through a new DataModule. Where the server refuses the text, both
// ways of saving must fail and leave the database as it was.
void TestBadInput::catalogueText_storedAsTheRulesSay()
{
    QFETCH(QString, typed);
    QFETCH(QString, cut);
    CourseDir course;
    const QString edited = course.scalar(QStringLiteral("SELECT min(id) FROM files WHERE type = 1"));
    const QStringList before = snapshot(course);
    QString inserted;
    if (serverRefuses(typed)) {
        DataModule dm;
        Dataset *lectures = DMDB->ADOQLek;
        // First pass inserts, second edits. locate() runs each time so that edit() works on the
        // chosen row, wherever the cancelled insert left the dataset.
        for (const bool insert : {true, false}) {
            QVERIFY(lectures->locate(QStringLiteral("id"), edited));
            insert ? lectures->insert() : lectures->edit();
            lectures->fieldByName(QStringLiteral("title")).setAsString(typed);
            lectures->fieldByName(QStringLiteral("filename")).setAsString(typed);
            lectures->fieldByName(QStringLiteral("type")).setAsInteger(1);
            // The assignments above are outside errorOf because they are expected to succeed; the
            // refusal comes only when the row is posted.
            QCOMPARE(errorOf([&] { lectures->post(); }), refusedOnServer(QStringLiteral("ADOQLek")));
            // Nothing typed is lost: the row stays started.
            QVERIFY(lectures->isEditing());
            QCOMPARE(lectures->fieldByName(QStringLiteral("title")).asString(), typed);
            // Ends the unfinished row, so the next pass starts with a dataset that is no longer
            // editing.
            lectures->cancel();
        }
        QCOMPARE(snapshot(course), before);
        return;
    }
    {
        DataModule dm;
        Dataset *lectures = DMDB->ADOQLek;
        // A new entry, as the entry editor adds one...
        lectures->insert();
        lectures->fieldByName(QStringLiteral("title")).setAsString(typed);
        lectures->fieldByName(QStringLiteral("filename")).setAsString(typed);
        lectures->fieldByName(QStringLiteral("type")).setAsInteger(1);
        lectures->post();
        // The id is read after post(), and later picks out the new row in the queries and the
        // snapshot.
        inserted = lectures->fieldByName(QStringLiteral("id")).asString();
        // ...and an edit of an existing one.
        QVERIFY(lectures->locate(QStringLiteral("id"), edited));
        lectures->edit();
        lectures->fieldByName(QStringLiteral("title")).setAsString(typed);
        lectures->fieldByName(QStringLiteral("filename")).setAsString(typed);
        lectures->post();
        // The open dataset must already show the shortened text after post(), without being
        // reopened, or the screen and the database would disagree.
        QCOMPARE(lectures->fieldByName(QStringLiteral("title")).asString(), cut);
    }
    for (const QString &id : {inserted, edited}) {
        QCOMPARE(course.scalar(QStringLiteral("SELECT title FROM files WHERE id = ?"), {id}), cut);
        QCOMPARE(course.scalar(QStringLiteral("SELECT filename FROM files WHERE id = ?"), {id}), cut);
        // Checks the column types and the category in one string: "text" + "text" + 1. In SQLite
        // an empty title stored as NULL would give "nulltext1", a difference the plain title
        // comparison above might not show.
        QCOMPARE(course.scalar(course.isServer() ? QStringLiteral("SELECT pg_typeof(title)::text || pg_typeof(filename) || type FROM files WHERE id = ?")
                                                 : QStringLiteral("SELECT typeof(title) || typeof(filename) || type FROM files WHERE id = ?"),
                               {id}),
                 QStringLiteral("texttext1"));
        QCOMPARE(rereadTitle(id, QStringLiteral("title")), cut);
        QCOMPARE(rereadTitle(id, QStringLiteral("filename")), cut);
    }
    // Only the edited row is removed from `before`, since the inserted one did not exist then.
    QCOMPARE(without(without(snapshot(course), fileRow(inserted)), fileRow(edited)), without(before, fileRow(edited)));
}

// Settings have no length limit, so `stored` is the expected value and the `cut` column is not
// used. The value is read back in the module that wrote it, by SQL, and in a new module.
void TestBadInput::settingValue_storedUnchanged()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    CourseDir course;
    const QString row = setupRow(course, FM_NAME_PR);
    const QStringList before = snapshot(course);
    if (serverRefuses(typed)) {
        DataModule dm;
        const QString was = readSetting(*DMDB, FM_NAME_PR);
        QCOMPARE(errorOf([&] { writeSetting(*DMDB, FM_NAME_PR, typed); }), refusedOnServer(QStringLiteral("ADOQSetup")));
        // After a refused write the same module must still give the old value, not the text that
        // failed to save.
        QCOMPARE(readSetting(*DMDB, FM_NAME_PR), was);
        QCOMPARE(snapshot(course), before);
        return;
    }
    {
        DataModule dm;
        writeSetting(*DMDB, FM_NAME_PR, typed);
        QCOMPARE(readSetting(*DMDB, FM_NAME_PR), stored);
    }
    QCOMPARE(course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'FM_NAME_PR'")), stored);
    {
        DataModule reopened;
        QCOMPARE(readSetting(*DMDB, FM_NAME_PR), stored);
    }
    QCOMPARE(without(snapshot(course), row), without(before, row));
}

void TestBadInput::settingKeyWithNoRow_refusedAndNothingChanges_data()
{
    QTest::addColumn<QString>("key");
    // Apart from this key and the empty one, the keys come close to the real FM_TITLE, so a lookup
    // that ignored case, trimmed spaces, stopped at a NUL or pasted the key into SQL would find a
    // row and fail the test.
    QTest::newRow("unknown") << QStringLiteral("FM_NOPE");
    QTest::newRow("other letter case") << QStringLiteral("fm_title");
    QTest::newRow("trailing space") << QStringLiteral("FM_TITLE ");
    QTest::newRow("empty") << QString();
    QTest::newRow("SQL fragment") << QStringLiteral("FM_TITLE' OR '1'='1");
    QTest::newRow("NUL after the key") << FM_TITLE + QChar(0);
}

void TestBadInput::settingKeyWithNoRow_refusedAndNothingChanges()
{
    QFETCH(QString, key);
    CourseDir course;
    const QStringList before = snapshot(course);
    DataModule dm;
    // Stand on another key's row first: the failed write must not land there.
    QCOMPARE(readSetting(*DMDB, FM_YEAR), QStringLiteral("2026"));
    const QString message = errorOf([&] { writeSetting(*DMDB, key, QStringLiteral("чужое значение")); });
    QVERIFY2(message.startsWith(QStringLiteral("ADOQSetup: ")) && message.contains(QStringLiteral("нет строки «%1»").arg(key)),
             qPrintable(message));
    // Reading an unknown key is not an error, unlike writing one: it gives an empty string.
    QCOMPARE(readSetting(*DMDB, key), QString());
    // A dataset left in edit state could carry the failed change into the next write; the FM_YEAR
    // write below shows that settings can still be saved.
    QVERIFY(!DMDB->ADOQSetup->isEditing());
    QCOMPARE(snapshot(course), before);
    // The settings still work.
    writeSetting(*DMDB, FM_YEAR, QStringLiteral("2027"));
    QCOMPARE(course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'FM_YEAR'")), QStringLiteral("2027"));
}

void TestBadInput::categoryCode_onlyAnIntegerIsTaken_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a code") << QStringLiteral("2") << true;
    QTest::newRow("letters") << QStringLiteral("abc") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("SQL fragment") << QStringLiteral("1; DROP TABLE files") << false;
    QTest::newRow("fraction") << QStringLiteral("1.5") << false;
    // 99999999999 is above 2147483647, the largest 32-bit signed integer, so it must be refused
    // and not wrapped round to some other category.
    QTest::newRow("too large for an integer") << QStringLiteral("99999999999") << false;
}

void TestBadInput::categoryCode_onlyAnIntegerIsTaken()
{
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    CourseDir course;
    const QString id = course.scalar(QStringLiteral("SELECT min(id) FROM files WHERE type = 1"));
    const QStringList before = snapshot(course);
    DataModule dm;
    Dataset *lectures = DMDB->ADOQLek;
    // There is no locate() here: the edit falls on the row the dataset opened on, and the checks
    // on `id` below expect that to be the lowest id in category 1.
    lectures->edit();
    // A bad number is refused as soon as it is assigned, whereas a NUL in a text is refused only
    // at post().
    const QString message = errorOf([&] { lectures->fieldByName(QStringLiteral("type")).setAsString(typed); });
    if (taken) {
        QCOMPARE(message, QString());
        lectures->post();
        QCOMPARE(course.scalar(QStringLiteral("SELECT type FROM files WHERE id = ?"), {id}), typed);
        QCOMPARE(without(snapshot(course), fileRow(id)), without(before, fileRow(id)));
    } else {
        QCOMPARE(message, QStringLiteral("ADOQLek: '%1' is not a valid integer value").arg(typed));
        // The row is still being edited after the refusal. Posting it must write the old category
        // back, not a zero or a NULL.
        lectures->post();
        QCOMPARE(snapshot(course), before);
    }
}

void TestBadInput::password_hashedAndMatchedExactly_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("almost"); // differs from it in one place only
    // The near miss is the empty string, so this row also shows that an empty password does not
    // open a one-character one.
    QTest::newRow("one character") << QStringLiteral("ж") << QString();
    // Differs only in length, at the far end: hashing just a first part of a long password would
    // let the shorter one in.
    QTest::newRow("10,000 characters") << QString(10000, QChar(0x0416)) << QString(9999, QChar(0x0416));
    // A comparison that treated the password as a C string would stop at the NUL and accept "abc".
    QTest::newRow("NUL inside") << QStringLiteral("abc") + QChar(0) + QStringLiteral("def") << QStringLiteral("abc");
    QTest::newRow("quotes, SQL, emoji, combining") << QStringLiteral("' OR '1'='1'; --") + smile + QStringLiteral("e\u0301")
                                                   << QStringLiteral("' OR '1'='1'; --") + smile + QStringLiteral("e");
    // A password shaped like a stored hash must still be hashed. Were it saved as typed, the
    // "$argon2id$" check would pass, but the contains() check in the test would catch it.
    QTest::newRow("looks like a hash") << QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA")
                                       << QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaB");
}

void TestBadInput::password_hashedAndMatchedExactly()
{
    QFETCH(QString, password);
    QFETCH(QString, almost);
    CourseDir course;
    const QString row = setupRow(course, FM_PASS);
    const QStringList before = snapshot(course);
    DataModule dm;
    writePassword(*DMDB, password);
    const QString stored = course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'FM_PASS'"));
    QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$")), qPrintable(stored));
    QVERIFY(!stored.contains(password));
    QVERIFY(checkAdministrator(*DMDB, QStringLiteral("admin"), password));
    // Nothing but the very same text passes.
    QVERIFY(!checkAdministrator(*DMDB, QStringLiteral("admin"), almost));
    QCOMPARE(without(snapshot(course), row), without(before, row));
}

void TestBadInput::styleName_appliedOrRefusedWithTheError_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("applied"); // empty: refused
    QTest::newRow("listed") << QStringLiteral("Carbon") << QStringLiteral("Carbon");
    // Case is ignored when looking a style up, but the active name must come back in its listed
    // spelling: "sKY" gives "Sky".
    QTest::newRow("listed, other case") << QStringLiteral("sKY") << QStringLiteral("Sky");
    QTest::newRow("plain system look") << QStringLiteral("windows") << QStringLiteral("Windows");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("spaces only") << QStringLiteral("   ") << QString();
    QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('S')) << QString();
    QTest::newRow("NUL after a listed name") << QStringLiteral("Carbon") + QChar(0) << QString();
    QTest::newRow("newline after a listed name") << QStringLiteral("Carbon\n") << QString();
    QTest::newRow("look-alike letters") << QStringLiteral("Саrbоn") << QString(); // Cyrillic С, а, о
    QTest::newRow("SQL fragment") << QStringLiteral("Carbon'; DELETE FROM setup; --") << QString();
    QTest::newRow("format placeholders") << QStringLiteral("%1 %2 %s") << QString();
    QTest::newRow("path") << QStringLiteral("../../resources/looks.json") << QString();
    QTest::newRow("right-to-left") << QStringLiteral("\u202ECarbon") << QString();
    QTest::newRow("emoji") << smile << QString();
}

void TestBadInput::styleName_appliedOrRefusedWithTheError()
{
    QFETCH(QString, name);
    QFETCH(QString, applied);
    CourseDir course;
    const QStringList before = snapshot(course);
    DataModule dm;
    // Starts from a style that no row asks for, so a refused name can be seen to have left it in
    // place.
    QVERIFY(StyleManager::trySetStyle(QStringLiteral("Light"), false));
    DialogRecorder dialogs;
    const bool answer = StyleManager::trySetStyle(name, true);
    if (!applied.isEmpty()) {
        QVERIFY(answer);
        QCOMPARE(StyleManager::activeStyle(), applied);
        QVERIFY(dialogs.shown().isEmpty());
    } else {
        QVERIFY(!answer);
        QCOMPARE(StyleManager::activeStyle(), QStringLiteral("Light"));
        // Must come before first(), which is not valid on an empty list; a failed QCOMPARE leaves
        // the function here.
        QCOMPARE(dialogs.shown().size(), 1);
        const MessageDlg::Shown &box = dialogs.shown().first();
        QCOMPARE(box.kind, MessageDlg::Error);
        QCOMPARE(box.caption, QStringLiteral("Error"));
        // A name too long for a box is shown cut.
        const QString shown = name.size() > 255 ? name.left(254) + QChar(0x2026) : name;
        // With a single arg() call, the "%1 %2 %s" name is inserted as it is and its own markers
        // are not filled in.
        QCOMPARE(box.text, QStringLiteral("Style '%1' not found").arg(shown));
        QCOMPARE(box.buttons, QList<MessageDlg::Button>{MessageDlg::Close});
    }
    QCOMPARE(snapshot(course), before);
    // The style is set through static calls and outlives this test's objects, so it is put back
    // for the runs that follow.
    StyleManager::trySetStyle(QStringLiteral("Windows"), false);
}

void TestBadInput::entryEditor_storesWhatWasTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, cut);
    Run run;
    const QStringList before = snapshot(run.course);
    logout = true;
    FormBehaviour::showForm(FRMAdmin);
    // The entry form is reached the way a user gets there: this button leads to FRMModifi, and its
    // BitBtn2 leads to FRMIE.
    Drive::click(FRMAdmin, "BitBtn1");
    Drive::click(FRMModifi, "BitBtn2");
    typeInto(FRMIE, "Edit2", typed);
    typeInto(FRMIE, "Edit3", typed);
    // The box itself must hold the whole text, even 256 characters; the shortening to 255 happens
    // on the way into the database.
    QCOMPARE(Drive::text(FRMIE, "Edit2"), typed);
    Drive::click(FRMIE, "BitBtn2");

    QCOMPARE(run.dialogs.textsButPageQuestions(), QStringList{QStringLiteral("Данные успешно добавлены!")});
    // The new entry is taken to be the one with the highest id. If nothing had been added, this
    // would pick an old row, and the last comparison would fail because `before` still contains
    // it.
    const QString id = run.course.scalar(QStringLiteral("SELECT max(id) FROM files"));
    QCOMPARE(run.course.scalar(QStringLiteral("SELECT title FROM files WHERE id = ?"), {id}), cut);
    QCOMPARE(run.course.scalar(QStringLiteral("SELECT filename FROM files WHERE id = ?"), {id}), cut);
    QCOMPARE(run.course.scalar(QStringLiteral("SELECT type FROM files WHERE id = ?"), {id}), QStringLiteral("1"));
    QCOMPARE(without(snapshot(run.course), fileRow(id)), before);
}

void TestBadInput::settingsWindow_storesWhatWasTyped()
{
    QFETCH(QString, typed);
    Run run;
    const QStringList before = snapshot(run.course);
    logout = true;
    FormBehaviour::showForm(FRMSetup);
    typeInto(FRMSetup, "Edit1", typed);
    // Edit1 is saved as FM_TITLE and Edit7 as FM_AUHOR, so one save covers two settings.
    typeInto(FRMSetup, "Edit7", typed);
    Drive::click(FRMSetup, "BitBtn1");

    QCOMPARE(run.dialogs.textsButPageQuestions(), QStringList{QStringLiteral("Данные успешно сохранены!")});
    // Settings have no length limit: stored whole.
    QCOMPARE(run.course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'FM_TITLE'")), typed);
    QCOMPARE(run.course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'FM_AUHOR'")), typed);
    QFETCH(QString, shown);
    // The saved title also becomes the main window's caption, which is limited where the setting
    // is not: 256 letters are stored whole but shown as 254 plus "…".
    QCOMPARE(FRMMain->windowTitle(), shown);
    // The row numbers are looked up after the save and used on both snapshots, so a setting
    // deleted and added again under a new number would show up as a difference.
    QCOMPARE(without(without(snapshot(run.course), setupRow(run.course, FM_TITLE)), setupRow(run.course, FM_AUHOR)),
             without(without(before, setupRow(run.course, FM_TITLE)), setupRow(run.course, FM_AUHOR)));
}

// Builds the QApplication that the windows and style calls need. The moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"

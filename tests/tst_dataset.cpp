// The data module and its datasets against a real copy of the sample
// course's database: what every operation shows in the dataset and what it
// leaves in the file.
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"

#include "support/fixture.h"

#include <QtTest>
#include <functional>

namespace {

// Reads each row by index with value() and never moves the current row, so callers can check
// recNo() afterwards. recordCount() counts the rows known so far: on a long list not yet read to
// its end, the result can be shorter than what storedTitles() returns.
QStringList titles(Dataset *dataset)
{
    QStringList result;
    const int column = dataset->fieldIndex(QStringLiteral("title"));
    for (int row = 0; row < dataset->recordCount(); ++row)
        result << dataset->value(row, column).toString();
    return result;
}

// A NULL title, an empty title and an empty dataset all give an empty string here; tests that must
// tell them apart use isNull() or isEmpty() instead.
QString currentTitle(Dataset *dataset)
{
    return dataset->fieldByName(QStringLiteral("title")).asString();
}

// The titles of a category as the file holds them, in the order they were stored.
QStringList storedTitles(const CourseDir &course, int type)
{
    // Asks the database through the fixture and not through the dataset, so comparing it with
    // titles() checks the one against the other. Ids grow as rows are added, which is why a newly
    // posted row comes last here wherever the dataset shows it.
    return course.column(QStringLiteral("SELECT title FROM files WHERE type = ? ORDER BY id"), {type});
}

// The SQL of the running row's engine, where the two differ.
QString perEngine(const char *sqlite, const char *server)
{
    // The choice is made at call time, so this has to run inside a test, after init() has selected
    // the engine.
    return QString::fromUtf8(Engines::server() ? server : sqlite);
}

} // namespace

// Each test makes its own CourseDir first and a DataModule after it. Rows prepared before the
// module is made are what the datasets find when they open, and DMDB is used only once the module
// exists. Locals are destroyed in reverse order, so the module goes before the course it has open.
class TestDataset : public QObject
{
    Q_OBJECT

private slots:
    // These are global data rows: Qt Test runs each test once per engine row, and a test with data
    // rows of its own once for each combination of the two.
    void initTestCase_data() { Engines::addRows(); }
    // Runs before each test and each of its data rows, so the engine is settled before a CourseDir
    // is built.
    void init() { Engines::useRow(); }
    void opensEveryDatasetOnItsFirstRow();
    void opensInTheOrderLabSetupLecturesMiscellaneous();
    void categoryFieldsAreTheProgramsOwn_data();
    void categoryFieldsAreTheProgramsOwn();
    void rowsOfNoCategoryShowNowhere();
    void insertStartsARowAtTheCurrentPosition();
    void appendStartsARowAfterTheLast();
    void editOnAnEmptyDatasetStartsANewRow();
    void postWritesAtOnce();
    void movingAwayPostsAChangedRow();
    void cancelRestoresTheRowAndTheFile();
    void deleteMovesToTheNextOrPreviousRow_data();
    void deleteMovesToTheNextOrPreviousRow();
    void deleteOfAStartedRowOnlyDropsIt();
    void textIsCutAt255_data();
    void textIsCutAt255();
    void nullAndEmptyReadAsEmptyText();
    void errorsNameTheDataset();
    void rejectedPostLeavesTheRowStarted();
    void longListReadsTheRestWhenAskedFor();
    void rowsReadLaterAreChangedLikeTheFirst();
    void rowGoneBeforeItWasShownIsNotWritten();
};

void TestDataset::opensEveryDatasetOnItsFirstRow()
{
    CourseDir course;
    DataModule module;
    // Errors met while opening are collected in `reported` rather than ending the test, so an
    // empty list has to be checked explicitly.
    QCOMPARE(module.reported, QStringList());
    QVERIFY(DMDB->ADOConnection1->isOpen());

    // Pairs each dataset with the value of files.type it should list; the pairing is written out
    // here and does not go through categoryDataset().
    const struct
    {
        Dataset *dataset;
        int type;
    } categories[] = {{DMDB->ADOQLek, 1}, {DMDB->ADOQLab, 2}, {DMDB->ADOQNext, 3}};
    for (const auto &category : categories) {
        QVERIFY(category.dataset->isActive());
        QCOMPARE(titles(category.dataset), storedTitles(course, category.type));
        QCOMPARE(category.dataset->recNo(), 0);
        QVERIFY(category.dataset->bof());
        // first() needs a non-empty list, so the sample course must have at least one row in each
        // category.
        QCOMPARE(currentTitle(category.dataset), storedTitles(course, category.type).first());
    }
    QVERIFY(DMDB->ADOQSetup->isActive());
    QCOMPARE(DMDB->ADOQSetup->recNo(), 0);
    QCOMPARE(DMDB->ADOQSetup->recordCount(), 9);
    QCOMPARE(DMDB->ADOQSetup->fieldByName(QStringLiteral("title")).asString(), QStringLiteral("FM_TITLE"));
}

// Makes all four datasets fail, so that the order of the reported errors reveals the order in
// which they are opened. It also shows that one failure does not stop the next dataset from being
// tried.
void TestDataset::opensInTheOrderLabSetupLecturesMiscellaneous()
{
    // A database every dataset fails on in its own way: the category datasets
    // miss their title column, and the settings have no row identity (on a
    // server, no id column).
    CourseDir course(false);
    // The column is called `name` where the datasets expect `title`; the other three columns are
    // as usual, so the missing title is what the category datasets report.
    course.exec(QStringLiteral("CREATE TABLE files (id INTEGER PRIMARY KEY, name TEXT, filename TEXT, type INTEGER)"));
    // WITHOUT ROWID takes away the implicit rowid SQLite would otherwise give the table. The
    // clause is SQLite's own syntax, so the server gets a plain table.
    course.exec(perEngine("CREATE TABLE setup (title TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID",
                          "CREATE TABLE setup (title TEXT PRIMARY KEY, value TEXT)"));
    DataModule module;

    QStringList components;
    // Keeps the text before the first ": ", so "ADOQLab: Field 'title' not found" becomes
    // "ADOQLab". The full wording depends on the engine for the settings table, so just the first
    // message is compared whole.
    for (const QString &message : std::as_const(module.reported))
        components << message.section(QStringLiteral(": "), 0, 0);
    QCOMPARE(components,
             (QStringList{QStringLiteral("ADOQLab"), QStringLiteral("ADOQSetup"), QStringLiteral("ADOQLek"), QStringLiteral("ADOQNext")}));
    QCOMPARE(module.reported.first(), QStringLiteral("ADOQLab: Field 'title' not found"));
    // A dataset that failed stays closed; the connection itself is open.
    QVERIFY(DMDB->ADOConnection1->isOpen());
    QVERIFY(!DMDB->ADOQLab->isActive());
    QVERIFY(!DMDB->ADOQSetup->isActive());
}

void TestDataset::categoryFieldsAreTheProgramsOwn_data()
{
    // Column names and types here must match the QFETCH lines of the test, which look them up by
    // name at run time.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::newRow("lectures") << 1 << "ADOQLek"
                              << "Тема лекции";
    QTest::newRow("labs") << 2 << "ADOQLab"
                          << "Тема лабораторной работы";
    QTest::newRow("miscellaneous") << 3 << "ADOQNext"
                                   << "Название";
}

void TestDataset::categoryFieldsAreTheProgramsOwn()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(QString, label);
    CourseDir course;
    DataModule module;
    Dataset *dataset = DMDB->categoryDataset(code);
    // Stops the test before a null pointer is used below.
    QVERIFY(dataset);
    QCOMPARE(dataset->name(), name);

    // Collects two lists: the names of all fields in order, and the labels of those meant to be
    // seen. The title is the one visible field, and its label is what differs between the
    // categories.
    QStringList names;
    QStringList visible;
    for (const FieldDef &field : dataset->fields()) {
        names << field.name;
        if (field.visible)
            visible << field.label();
    }
    QCOMPARE(names, (QStringList{QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("filename"), QStringLiteral("type")}));
    QCOMPARE(visible, QStringList{label});

    const QList<FieldDef> &fields = dataset->fields();
    QCOMPARE(fields.at(0).kind, FieldDef::AutoInc);
    QCOMPARE(fields.at(1).kind, FieldDef::Text);
    // This is the limit textIsCutAt255() exercises, counted in UTF-16 units.
    QCOMPARE(fields.at(1).size, 255);
    QCOMPARE(fields.at(1).displayWidth, 41);
    QCOMPARE(fields.at(2).kind, FieldDef::Text);
    QCOMPARE(fields.at(2).size, 255);
    QCOMPARE(fields.at(3).kind, FieldDef::Integer);

    // The id is the database's: the program cannot set it.
    dataset->edit();
    // The row is already in edit state at this point, so the refusal comes from the field itself.
    // errorOf() runs the lambda and returns the text of the error it raised.
    QCOMPARE(errorOf([&] { dataset->fieldByName(QStringLiteral("id")).setAsInteger(999); }),
             name + QStringLiteral(": Field 'id' cannot be modified"));
}

void TestDataset::rowsOfNoCategoryShowNowhere()
{
    CourseDir course;
    course.exec(QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Без категории', 'x.html', NULL)"));
    DataModule module;
    // The NULL test is needed on its own: for a NULL type, NOT IN yields NULL, not true, and the
    // row would be left out.
    const QStringList hidden = course.column(QStringLiteral("SELECT title FROM files WHERE type IS NULL OR type NOT IN (1, 2, 3)"));
    // Also keeps the loop at the end from passing merely because there was nothing to look for.
    QCOMPARE(hidden.size(), 3); // the sample's rows of type 0 and 4, and the one above

    QStringList shown;
    for (int code : {1, 2, 3})
        shown += titles(DMDB->categoryDataset(code));
    // The datasets together list as many rows as have types 1 to 3, so none is dropped or shown
    // twice. scalar() returns text, hence the conversion.
    QCOMPARE(shown.size(), course.scalar(QStringLiteral("SELECT count(*) FROM files WHERE type IN (1, 2, 3)")).toInt());
    for (const QString &title : hidden)
        QVERIFY2(!shown.contains(title), qPrintable(title));
}

// The new row takes the index of the current one and pushes the rest down: with row 1 current
// among five lectures, the new row becomes 1 and the old rows 1 to 4 become 2 to 5.
void TestDataset::insertStartsARowAtTheCurrentPosition()
{
    CourseDir course;
    DataModule module;
    Dataset *lek = DMDB->ADOQLek;
    const QStringList before = titles(lek);
    lek->setRecNo(1);

    lek->insert();
    QCOMPARE(lek->state(), Dataset::State::Insert);
    QCOMPARE(lek->recNo(), 1);
    QCOMPARE(lek->recordCount(), before.size() + 1);
    QCOMPARE(currentTitle(lek), QString());
    lek->fieldByName(QStringLiteral("title")).setAsString(QStringLiteral("Лекция 1а. Среда разработки"));
    lek->fieldByName(QStringLiteral("filename")).setAsString(QStringLiteral("lectures/lecture1a.html"));
    lek->fieldByName(QStringLiteral("type")).setAsInteger(1);
    lek->post();

    QCOMPARE(lek->state(), Dataset::State::Browse);
    QStringList expected = before;
    // The expected list is built by hand because storedTitles() orders by id and would put the new
    // row last. Posting must leave it at index 1, not re-sort the list.
    expected.insert(1, QStringLiteral("Лекция 1а. Среда разработки"));
    QCOMPARE(titles(lek), expected);
    QCOMPARE(lek->recNo(), 1);
    // The file holds the row, and the dataset shows the id the database gave it.
    const QString id =
        course.scalar(QStringLiteral("SELECT id FROM files WHERE filename = ?"), {QStringLiteral("lectures/lecture1a.html")});
    // Without this check a missing row would give "", whose toInt() is 0, and that could equal an
    // id the dataset never received.
    QVERIFY(!id.isEmpty());
    QCOMPARE(lek->fieldByName(QStringLiteral("id")).asInteger(), id.toInt());
    QCOMPARE(course.scalar(QStringLiteral("SELECT title || '|' || type FROM files WHERE id = ?"), {id}),
             QStringLiteral("Лекция 1а. Среда разработки|1"));
}

void TestDataset::appendStartsARowAfterTheLast()
{
    CourseDir course;
    DataModule module;
    Dataset *lab = DMDB->ADOQLab;
    const int count = lab->recordCount();
    lab->append();
    // Rows count from 0, so the old row count is the index of the row just started.
    QCOMPARE(lab->recNo(), count);
    lab->fieldByName(QStringLiteral("title")).setAsString(QStringLiteral("Лабораторная работа 4. Строки"));
    // The category is an ordinary field that the caller must fill in; with another value or none,
    // storedTitles(course, 2) below would not find the row.
    lab->fieldByName(QStringLiteral("type")).setAsInteger(2);
    lab->post();
    QCOMPARE(titles(lab).last(), QStringLiteral("Лабораторная работа 4. Строки"));
    QCOMPARE(storedTitles(course, 2).last(), QStringLiteral("Лабораторная работа 4. Строки"));
}

void TestDataset::editOnAnEmptyDatasetStartsANewRow()
{
    CourseDir course;
    // Done before the module exists, so the dataset opens empty instead of having to notice the
    // deletion.
    course.exec(QStringLiteral("DELETE FROM files WHERE type = 3"));
    DataModule module;
    Dataset *next = DMDB->ADOQNext;
    QVERIFY(next->isEmpty());
    QCOMPARE(next->recNo(), -1);

    next->edit();
    // edit() has no row to change here and turns into an insert. Callers can therefore use edit()
    // without checking for an empty list first, but must not assume the state is Edit afterwards.
    QCOMPARE(next->state(), Dataset::State::Insert);
    QCOMPARE(next->recordCount(), 1);
    next->fieldByName(QStringLiteral("title")).setAsString(QStringLiteral("Глоссарий"));
    next->fieldByName(QStringLiteral("filename")).setAsString(QStringLiteral("misc/glossary.html"));
    next->fieldByName(QStringLiteral("type")).setAsInteger(3);
    next->post();
    QCOMPARE(storedTitles(course, 3), QStringList{QStringLiteral("Глоссарий")});
    QCOMPARE(course.scalar(QStringLiteral("SELECT count(*) FROM files")), QStringLiteral("11")); // 12 - 2 + 1
}

void TestDataset::postWritesAtOnce()
{
    CourseDir course;
    DataModule module;
    Dataset *lek = DMDB->ADOQLek;
    lek->setRecNo(2);
    const int id = lek->fieldByName(QStringLiteral("id")).asInteger();
    // A picture of the other rows of the table, taken before the edit and compared after the post:
    // the update must touch the one row with this id.
    const QStringList others = course.column(QStringLiteral("SELECT title || filename || type FROM files WHERE id <> ? ORDER BY id"), {id});

    lek->edit();
    QCOMPARE(lek->state(), Dataset::State::Edit);
    lek->fieldByName(QStringLiteral("title")).setAsString(QStringLiteral("Лекция 3. Ветвления и циклы"));
    // Nothing is written before the post...
    QCOMPARE(course.scalar(QStringLiteral("SELECT title FROM files WHERE id = ?"), {id}),
             QStringLiteral("Лекция 3. Управляющие конструкции"));
    lek->post();
    // ...and everything at once when it returns, with the data module still open.
    QCOMPARE(course.scalar(QStringLiteral("SELECT title FROM files WHERE id = ?"), {id}), QStringLiteral("Лекция 3. Ветвления и циклы"));
    // The filename was not set during the edit, so it must come through the post unchanged.
    QCOMPARE(course.scalar(QStringLiteral("SELECT filename FROM files WHERE id = ?"), {id}), QStringLiteral("lectures/lecture3.html"));
    QCOMPARE(course.column(QStringLiteral("SELECT title || filename || type FROM files WHERE id <> ? ORDER BY id"), {id}), others);
    QCOMPARE(currentTitle(lek), QStringLiteral("Лекция 3. Ветвления и циклы"));
    QCOMPARE(lek->recNo(), 2);
}

// next() takes the place of post(): leaving a changed row stores it first and then moves, which
// brings the dataset back to Browse on row 1.
void TestDataset::movingAwayPostsAChangedRow()
{
    CourseDir course;
    DataModule module;
    Dataset *lek = DMDB->ADOQLek;
    // Taken before the move, since afterwards the same field reads the id of the next row.
    const int id = lek->fieldByName(QStringLiteral("id")).asInteger();
    lek->edit();
    lek->fieldByName(QStringLiteral("title")).setAsString(QStringLiteral("Введение"));
    lek->next();
    QCOMPARE(lek->state(), Dataset::State::Browse);
    QCOMPARE(lek->recNo(), 1);
    QCOMPARE(course.scalar(QStringLiteral("SELECT title FROM files WHERE id = ?"), {id}), QStringLiteral("Введение"));
}

// Covers both kinds of cancel. After an edit the old values come back; after an insert the started
// row vanishes and the row that was current before it, index 3, is current again.
void TestDataset::cancelRestoresTheRowAndTheFile()
{
    CourseDir course;
    DataModule module;
    Dataset *lek = DMDB->ADOQLek;
    const QStringList before = titles(lek);
    const QStringList stored = course.column(QStringLiteral("SELECT title || filename || type FROM files ORDER BY id"));

    lek->setRecNo(3);
    lek->edit();
    lek->fieldByName(QStringLiteral("title")).setAsString(QStringLiteral("Черновик"));
    lek->cancel();
    QCOMPARE(lek->state(), Dataset::State::Browse);
    QCOMPARE(currentTitle(lek), before.at(3));

    lek->insert();
    lek->fieldByName(QStringLiteral("title")).setAsString(QStringLiteral("Черновик"));
    lek->cancel();
    QCOMPARE(titles(lek), before);
    QCOMPARE(lek->recNo(), 3);
    QCOMPARE(course.column(QStringLiteral("SELECT title || filename || type FROM files ORDER BY id")), stored);
}

// Five lectures have indexes 0 to 4. Deleting index 2 slides Лекция 4 into its place, so the index
// stays 2; deleting index 4 leaves nothing to slide in, so the current row becomes 3.
void TestDataset::deleteMovesToTheNextOrPreviousRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("rowAfter");
    QTest::addColumn<QString>("titleAfter");
    QTest::newRow("first: the next one") << 0 << 0 << "Лекция 2. Переменные и типы данных";
    QTest::newRow("middle: the next one") << 2 << 2 << "Лекция 4. Функции";
    QTest::newRow("last: the previous one") << 4 << 3 << "Лекция 4. Функции";
}

void TestDataset::deleteMovesToTheNextOrPreviousRow()
{
    QFETCH(int, row);
    QFETCH(int, rowAfter);
    QFETCH(QString, titleAfter);
    CourseDir course;
    DataModule module;
    Dataset *lek = DMDB->ADOQLek;
    lek->setRecNo(row);
    // Must be read before remove(), after which the current row is a different one.
    const QString deleted = currentTitle(lek);

    lek->remove();
    QCOMPARE(lek->recordCount(), 4);
    QCOMPARE(lek->recNo(), rowAfter);
    QCOMPARE(currentTitle(lek), titleAfter);
    QVERIFY(!titles(lek).contains(deleted));
    QCOMPARE(course.scalar(QStringLiteral("SELECT count(*) FROM files WHERE title = ?"), {deleted}), QStringLiteral("0"));
    // Counts the rows of all categories: the sample has 14, so 13 means the delete took exactly
    // one.
    QCOMPARE(course.scalar(QStringLiteral("SELECT count(*) FROM files")), QStringLiteral("13"));
}

// remove() on a row that is still being inserted acts like a cancel: the started row goes and the
// stored one stays. The second remove() meets a stored row and deletes it from the database.
void TestDataset::deleteOfAStartedRowOnlyDropsIt()
{
    CourseDir course;
    course.exec(QStringLiteral("DELETE FROM files WHERE type = 3 AND title <> 'Список литературы'"));
    DataModule module;
    Dataset *next = DMDB->ADOQNext;
    QCOMPARE(next->recordCount(), 1);

    next->insert();
    next->fieldByName(QStringLiteral("title")).setAsString(QStringLiteral("Не сохранять"));
    next->remove();
    QCOMPARE(next->state(), Dataset::State::Browse);
    QCOMPARE(titles(next), QStringList{QStringLiteral("Список литературы")});
    QCOMPARE(storedTitles(course, 3), QStringList{QStringLiteral("Список литературы")});

    // Deleting the only row leaves an empty dataset; another delete is an error.
    next->remove();
    QVERIFY(next->isEmpty());
    QCOMPARE(next->recNo(), -1);
    // With no rows, both ends are reported at once, so loops running until eof() stop immediately.
    QVERIFY(next->bof() && next->eof());
    QCOMPARE(storedTitles(course, 3), QStringList());
    QCOMPARE(errorOf([&] { next->remove(); }), QStringLiteral("ADOQNext: Cannot perform this operation on an empty dataset"));
}

// The limit counts UTF-16 units, and a surrogate pair is never split. After 254 letters the pair
// would fill units 255 and 256, so it is dropped whole and 254 units remain. After 253 letters it
// fills units 254 and 255 and stays, and "bc" is cut.
void TestDataset::textIsCutAt255_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    const QString a254(254, QLatin1Char('a'));
    const QString smile = QStringLiteral("\U0001F600"); // two UTF-16 units
    // U+0416 is one UTF-16 unit but two bytes in UTF-8, so this row also shows that the limit is
    // not in bytes: 255 of them take 510 bytes and are kept.
    QTest::newRow("255 kept") << QString(255, QChar(0x0416)) << QString(255, QChar(0x0416));
    QTest::newRow("300 cut") << QString(300, QChar(0x0416)) << QString(255, QChar(0x0416));
    QTest::newRow("pair across the limit dropped whole") << a254 + smile + QStringLiteral("bc") << a254;
    QTest::newRow("pair within the limit kept")
        << QString(253, QLatin1Char('a')) + smile + QStringLiteral("bc") << QString(253, QLatin1Char('a')) + smile;
}

void TestDataset::textIsCutAt255()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    CourseDir course;
    DataModule module;
    Dataset *lek = DMDB->ADOQLek;
    const int id = lek->fieldByName(QStringLiteral("id")).asInteger();
    lek->edit();
    lek->fieldByName(QStringLiteral("title")).setAsString(text);
    lek->fieldByName(QStringLiteral("filename")).setAsString(text);
    // The cut happens when the value is set, so the row already shows the shortened text before it
    // is posted.
    QCOMPARE(currentTitle(lek), stored);
    lek->post();
    QCOMPARE(course.scalar(QStringLiteral("SELECT title FROM files WHERE id = ?"), {id}), stored);
    QCOMPARE(course.scalar(QStringLiteral("SELECT filename FROM files WHERE id = ?"), {id}), stored);
}

void TestDataset::nullAndEmptyReadAsEmptyText()
{
    CourseDir course;
    // Leaves the labs with no rows, for the reads from an empty dataset further down.
    course.exec(QStringLiteral("DELETE FROM files WHERE type = 2"));
    course.exec(QStringLiteral("INSERT INTO files (title, filename, type) VALUES (NULL, '', 3)"));
    DataModule module;

    Dataset *next = DMDB->ADOQNext;
    // The row added above has the highest id of its category, so it is the last one.
    next->last();
    QVERIFY(next->fieldByName(QStringLiteral("title")).isNull());
    QCOMPARE(next->fieldByName(QStringLiteral("title")).asString(), QString());
    QCOMPARE(next->fieldByName(QStringLiteral("filename")).asString(), QString());

    Dataset *lab = DMDB->ADOQLab;
    QVERIFY(lab->isEmpty());
    // Reading a field of an open but empty dataset gives "" or 0 and raises no error, unlike
    // reading from a closed one, which errorsNameTheDataset() covers.
    QCOMPARE(lab->fieldByName(QStringLiteral("title")).asString(), QString());
    QCOMPARE(lab->fieldByName(QStringLiteral("type")).asInteger(), 0);

    // Empty text set into a field is stored as empty text.
    next->edit();
    // QString() is a null string in Qt, yet it must be stored as empty text: setting a field to it
    // is not a way to write NULL.
    next->fieldByName(QStringLiteral("title")).setAsString(QString());
    next->post();
    // scalar() gives one value, and the descending order makes it that of the row just posted.
    // Comparing the title with '' would not say so plainly whether it was NULL, so its type is
    // asked for.
    QCOMPARE(
        course.scalar(perEngine("SELECT typeof(title) FROM files WHERE type = 3 ORDER BY id DESC",
                                "SELECT CASE WHEN title IS NULL THEN 'null' ELSE 'text' END FROM files WHERE type = 3 ORDER BY id DESC")),
        QStringLiteral("text"));
}

void TestDataset::errorsNameTheDataset()
{
    // The empty-dataset error is shown with the deletes above.
    CourseDir course;
    DataModule module;
    // The lambda needs no capture because DMDB is a global.
    QCOMPARE(errorOf([] { DMDB->ADOQLek->fieldByName(QStringLiteral("x")); }), QStringLiteral("ADOQLek: Field 'x' not found"));
    QCOMPARE(errorOf([] { DMDB->ADOQSetup->locate(QStringLiteral("x"), QStringLiteral("FM_TITLE")); }),
             QStringLiteral("ADOQSetup: Field 'x' not found"));

    // Closes one dataset by hand; moving, reading, editing and deleting must then all fail with
    // the same text, so callers see one error whichever call comes first.
    DMDB->ADOQLab->close();
    const QString closed = QStringLiteral("ADOQLab: Cannot perform this operation on a closed dataset");
    QCOMPARE(errorOf([] { DMDB->ADOQLab->first(); }), closed);
    QCOMPARE(errorOf([] { DMDB->ADOQLab->fieldByName(QStringLiteral("title")).asString(); }), closed);
    QCOMPARE(errorOf([] { DMDB->ADOQLab->edit(); }), closed);
    QCOMPARE(errorOf([] { DMDB->ADOQLab->remove(); }), closed);
}

void TestDataset::rejectedPostLeavesTheRowStarted()
{
    // The settings table requires a key; a row without one is refused by the
    // database itself.
    CourseDir course;
    DataModule module;
    Dataset *setup = DMDB->ADOQSetup;
    setup->append();
    setup->fieldByName(QStringLiteral("value")).setAsString(QStringLiteral("без ключа"));
    const QString error = errorOf([&] { setup->post(); });
    // The rest of the message is the engine's own wording and differs between the two, so the test
    // checks just the dataset's name in front and the database's name somewhere inside.
    QVERIFY2(error.startsWith(QStringLiteral("ADOQSetup: ")), qPrintable(error));
    QVERIFY2(error.contains(course.database()), qPrintable(error));
    // A failed post must not lose what was typed: the state stays Insert and the values stay in
    // the row, so the caller can complete it and post again or cancel.
    QCOMPARE(setup->state(), Dataset::State::Insert);
    QCOMPARE(setup->fieldByName(QStringLiteral("value")).asString(), QStringLiteral("без ключа"));
    QCOMPARE(course.scalar(QStringLiteral("SELECT count(*) FROM setup")), QStringLiteral("9"));

    // Completing the row lets the same post through.
    setup->fieldByName(QStringLiteral("title")).setAsString(QStringLiteral("EXTRA"));
    setup->post();
    QCOMPARE(course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'EXTRA'")), QStringLiteral("без ключа"));
}

// Provides main() with a QCoreApplication, so no display is needed. The tests defined below it are
// run as well, since they are declared as slots of the class above.
QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"

void TestDataset::longListReadsTheRestWhenAskedFor()
{
    // Opening a long category reads just its first part. Each case makes one move that needs more
    // rows, then checks that the list is complete and that the move ended on the right row.
    CourseDir course;
    course.addLectures(2 * Dataset::firstRows);
    const QStringList stored = storedTitles(course, 1);
    const struct
    {
        const char *move;
        std::function<void(Dataset *)> action;
        // The index expected after the move. An open list knows firstRows + 1 rows, so its last
        // known index is firstRows, and next() from there must reach firstRows + 1 instead of
        // stopping.
        int row;
    } cases[] = {
        {"next past the rows known",
         [](Dataset *ds) {
             ds->setRecNo(ds->recordCount() - 1);
             ds->next();
         },
         Dataset::firstRows + 1},
        {"last", [](Dataset *ds) { ds->last(); }, int(stored.size()) - 1},
        {"a row number past the end", [](Dataset *ds) { ds->setRecNo(1000000); }, int(stored.size()) - 1},
    };
    for (const auto &c : cases) {
        // A fresh module for each case, because one move reads the list to its end and would leave
        // the next case nothing to test.
        DataModule module;
        Dataset *lek = DMDB->ADOQLek;
        // Preconditions: if the whole list were read at open, the checks after the move would pass
        // without showing anything.
        QVERIFY(lek->canFetchMore());
        QVERIFY(lek->recordCount() < stored.size());
        c.action(lek);
        QVERIFY2(!lek->canFetchMore(), c.move);
        QCOMPARE(lek->recNo(), c.row);
        QCOMPARE(currentTitle(lek), stored.at(c.row));
        // eof() must not stay set from when the known rows ended: after the first case the current
        // row is well short of the last, and eof() has to be false.
        QVERIFY(!lek->eof() || c.row == stored.size() - 1);
        // Every value, read a page at a time, is the file's.
        QCOMPARE(titles(lek), stored);
    }
}

void TestDataset::rowsReadLaterAreChangedLikeTheFirst()
{
    CourseDir course;
    course.addLectures(2 * Dataset::firstRows);
    const QStringList ids = course.column(QStringLiteral("SELECT id FROM files WHERE type = 1 ORDER BY id"));
    {
        // The block ends this module before another is made below, so the second part starts again
        // from a partly read list.
        DataModule module;
        Dataset *lek = DMDB->ADOQLek;
        // Found by id though not read at open; changed and stored.
        const QString far = ids.at(2 * Dataset::firstRows);
        QVERIFY(lek->locate(QStringLiteral("id"), far));
        // With five sample lectures at indexes 0 to 4, the added Тема 1 sits at index 5, so index
        // n holds Тема n - 4. That is where the number in the next check comes from.
        QCOMPARE(lek->recNo(), 2 * Dataset::firstRows);
        QCOMPARE(currentTitle(lek), QStringLiteral("Тема %1").arg(2 * Dataset::firstRows - 4));
        lek->edit();
        lek->fieldByName(QStringLiteral("title")).setAsString(QStringLiteral("Изменённая тема"));
        lek->post();
        QCOMPARE(course.scalar(QStringLiteral("SELECT title FROM files WHERE id = ?"), {far}), QStringLiteral("Изменённая тема"));
        // A search that finds nothing returns false and leaves the current row where it was, so
        // the following next() still starts from the edited row.
        QVERIFY(!lek->locate(QStringLiteral("id"), QStringLiteral("999999")));
        QCOMPARE(lek->recNo(), 2 * Dataset::firstRows);

        // Deleted from the file and the list.
        lek->next();
        const QString deleted = lek->fieldByName(QStringLiteral("id")).asString();
        QCOMPARE(deleted, ids.at(2 * Dataset::firstRows + 1));
        lek->remove();
        QCOMPARE(course.scalar(QStringLiteral("SELECT count(*) FROM files WHERE id = ?"), {deleted}), QStringLiteral("0"));
        QCOMPARE(titles(lek), storedTitles(course, 1));
    }
    // A new row goes after the real last one and is listed once.
    DataModule module;
    Dataset *lek = DMDB->ADOQLek;
    QVERIFY(lek->canFetchMore());
    // append() has to read the remaining rows before it starts the new one. Otherwise the row
    // would land after the last known one, or be met a second time when the rest is read.
    lek->append();
    lek->fieldByName(QStringLiteral("title")).setAsString(QStringLiteral("Новая тема"));
    lek->fieldByName(QStringLiteral("type")).setAsInteger(1);
    lek->post();
    QCOMPARE(titles(lek), storedTitles(course, 1));
    QCOMPARE(titles(lek).last(), QStringLiteral("Новая тема"));
}

void TestDataset::rowGoneBeforeItWasShownIsNotWritten()
{
    CourseDir course;
    course.addLectures(2 * Dataset::firstRows);
    DataModule module;
    Dataset *lek = DMDB->ADOQLek;
    // Moves to the last row without reading its values. Nothing may ask for them before the DELETE
    // below, or the dataset would already hold them and the case would not arise.
    lek->last();
    // Another program deletes the last row before its values were read.
    const QStringList before = course.allFiles();
    course.exec(QStringLiteral("DELETE FROM files WHERE id = (SELECT max(id) FROM files WHERE type = 1)"));
    // The values are asked for here for the first time; the row no longer exists, so it reads as
    // empty and no error is raised.
    QCOMPARE(currentTitle(lek), QString());
    lek->edit();
    lek->fieldByName(QStringLiteral("title")).setAsString(QStringLiteral("Не сохранится"));
    // edit() and setting the field still succeed, so the post is where the loss shows. It must
    // fail instead of updating nothing in silence or adding the row anew.
    QVERIFY(errorOf([lek] { lek->post(); }).contains(QStringLiteral("Row cannot be located")));
    // One row fewer than before, which is the other program's delete; the failed post neither
    // removed nor added any.
    QCOMPARE(course.allFiles().size(), before.size() - 1);
    QCOMPARE(course.scalar(QStringLiteral("SELECT count(*) FROM files WHERE title = 'Не сохранится'")), QStringLiteral("0"));
}

// The teacher's window of the class's results on a course kept on the
// suites' own PostgreSQL server: students send results by plain SQL, as the
// program does; the teacher logs in and reads, narrows and saves them.
#include "admin/admin.h"
#include "admin/autoraize.h"
#include "admin/classresults.h"
#include "controls/form.h"
#include "data/classresults.h"
#include "data/connection.h"
#include "data/publish.h"
#include "reader/main.h"

#include "support/drive.h"
#include "support/fixture.h"
#include "support/pgserver.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QTableView>
#include <QtTest>
#include <ctime>

namespace {

const QString teacher = QStringLiteral("uchitel");
// The name begins with "=" and also holds quotes and ";", so one value needs both the apostrophe
// and the quoting when it is saved as CSV.
const QString formulaName = QStringLiteral("=HYPERLINK(\"http://example.com\";\"Жми\")");
const QString quotedName = QStringLiteral("Петрова \"Маша\"; 9Б");

// The table as the teacher reads it: a "|"-joined line a row.
QStringList shownRows(QTableView *table)
{
    // Cells come from the view's model, not from what is painted. A row that a filter takes out of
    // the model is missing here, while one merely hidden in the view would still be listed.
    QStringList rows;
    const QAbstractItemModel *model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList shownHeader(QTableView *table)
{
    QStringList header;
    for (int column = 0; column < table->model()->columnCount(); ++column)
        header << table->model()->headerData(column, Qt::Horizontal).toString();
    return header;
}

// CSV read by RFC 4180's rules with ";" between cells: every row ends with
// CRLF, a quote appears only around a cell or doubled inside one. Breaking
// a rule leaves `error` set.
QList<QStringList> parseCsv(const QString &text, QString *error)
{
    // The reader goes character by character with two flags. For "a""b";c and CRLF, the first
    // quote sets `quoted`, the doubled one adds a single quote to the cell, the next one sets
    // `closed`, ";" stores a"b, and CRLF stores c and ends the row. On a broken rule it returns
    // the rows finished so far. `error` is written on failure but not cleared on success, so the
    // caller must pass an empty string.
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    bool closed = false; // a quoted cell ended: only ";" or CRLF may follow
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes ";", CR and LF are ordinary text. Only a quote needs a look at the
            // next character: another quote means a literal one, and both are consumed; anything
            // else, or the end of the text, closes the cell.
            if (c != QLatin1Char('"'))
                cell += c;
            else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"'))
                cell += text.at(++i);
            else {
                quoted = false;
                closed = true;
            }
        } else if (c == QLatin1Char(';')) {
            row << cell;
            cell.clear();
            closed = false;
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            ++i;
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
            closed = false;
        } else if (closed || c == QLatin1Char('\r') || c == QLatin1Char('\n') || (c == QLatin1Char('"') && !cell.isEmpty())) {
            *error = QStringLiteral("character %1 breaks the rules").arg(i);
            return rows;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else {
            cell += c;
        }
    }
    // CRLF empties both the cell and the row, so anything still held here belongs to a row that
    // was not ended.
    if (quoted || !cell.isEmpty() || !row.isEmpty())
        *error = QStringLiteral("the last row does not end with CRLF");
    return rows;
}

// "a|b,c|d" as the rows "a|b" and "c|d".
QStringList pairs(const char *rows)
{
    // Empty parts are skipped, so an empty text gives no rows rather than one empty row. A comma
    // separates rows and so cannot stand in a title used here.
    return QString::fromUtf8(rows).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QComboBox *testChoice()
{
    return Drive::child<QComboBox>(FRMClassResults, "ComboTest");
}

QTableView *resultsTable()
{
    return Drive::child<QTableView>(FRMClassResults, "TableResults");
}

// The person logs in and opens the results from the administration window.
void openResults()
{
    // The textbook must already be open. Nothing is checked after the last click, because a course
    // from a folder answers it with a message and not with the results window.
    Drive::logIn(QStringLiteral("admin"), QStringLiteral("kurs2026"));
    FRMAutoraize->close();
    FormBehaviour::showForm(FRMAdmin);
    Drive::click(FRMAdmin, "BitBtn5");
}

// While it lives, names `file` in the first save dialog and accepts it.
struct SaveAnswer
{
    // Create it before the click that opens the dialog. The callback keeps `this`, so the object
    // must stay where it was made; `file` is copied into the callback.
    explicit SaveAnswer(const QString &file)
        : watcher([this, file](QFileDialog *dialog) {
            title = dialog->windowTitle();
            dialog->selectFile(file);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        })
    {
    }
    // Declared ahead of the watcher, whose callback writes to it: the title is built first and
    // destroyed last.
    QString title;
    Drive::DialogWatcher<QFileDialog> watcher;
};

} // namespace

// Qt Test calls initTestCase() once, then init() and cleanup() around each test function and each
// of its data rows. Every test therefore starts from the seven results init() sends, and changes
// made by one are not counted on by another.
class TestClassResults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void teacherSeesBestLastAndTriesByStudentAndTest();
    void filtersNarrowTheTable_data();
    void filtersNarrowTheTable();
    void savedCsvReadsBackAsTheTableShown();
    void csvCells_data();
    void csvCells();
    void failedSaveSaysSoAndLeavesNoFile();
    void studentReadsOnlyHisOwnResults();
    void lostServerGivesAMessageAndKeepsTheTable();
    void folderCourseSaysResultsAreOnTheServer();

private:
    // `role` is the login that sends the result and `name` is what the student typed. `takenUtc`
    // is written without a zone, as "2026-03-01 10:00", because the method adds the UTC offset
    // itself.
    void addResult(const QString &role, const QString &name, const QString &test, const QString &title, int percent,
                   const QString &takenUtc);
    // The current test's database, set anew by init(). The tests derive each person's connection
    // from it with uriAs().
    QString m_uri;
    // Not reset between tests, so keys keep growing and no two results sent in one run share a
    // key.
    int m_keys = 0;
};

void TestClassResults::initTestCase()
{
    // Times are shown in local time: Moscow's, three hours past UTC.
    qputenv("TZ", "Europe/Moscow");
    // The C library takes up the changed TZ here, before a test shows a time. A result taken at
    // 08:00 UTC is then expected as 11:00.
    tzset();
}

void TestClassResults::addResult(const QString &role, const QString &name, const QString &test, const QString &title, int percent,
                                 const QString &takenUtc)
{
    // The statement names no login: the row is tied to a student only by the role that connects,
    // so sending it under another role would give another student's result. Points are worked out
    // of ten, 95 percent being 9.5 of 10. The "+00" fixes the moment as UTC whatever time zone the
    // server's session uses.
    PgServer::instance().exec(
        PgServer::uriAs(m_uri, role),
        QStringLiteral("INSERT INTO results (student_name, test, title, points, total, percent, answers, taken, key)"
                       " VALUES (?, ?, ?, ?, 10, ?, '', CAST(? AS timestamptz), ?)"),
        {name, test, title, percent / 10.0, percent, takenUtc + QStringLiteral("+00"), QStringLiteral("key-%1").arg(++m_keys)});
}

// Three students: Ivanov changed his name and the first test its title
// since; Petrova's earlier try reached the server last.
void TestClassResults::init()
{
    REQUIRE_PG_SERVER();
    m_uri = PgServer::instance().createDatabase();
    {
        // The course folder is needed only for publishing; the block ends it before a test makes a
        // CourseDir of its own.
        CourseDir course;
        Publish::toServer(course.path(), m_uri);
    }
    PgServer &server = PgServer::instance();
    // The roles must exist before the first addResult(), which connects as them. In PostgreSQL
    // roles belong to the whole server, so a new database does not by itself clear them away.
    server.createLoginRole(teacher, QStringLiteral("textbook_teacher"));
    for (const char *student : {"ivanov", "petrova", "sidorov"})
        server.createLoginRole(QLatin1String(student), QStringLiteral("textbook_student"));
    const QString a = QStringLiteral("tests/a.gift");
    const QString b = QStringLiteral("tests/b.gift");
    // For this test Ivanov gets 60, 90 and 70 in order of time, so his best is 90, his last 70 and
    // his tries 3. The best and the last differ on purpose, so that mixing up the two columns
    // shows.
    addResult(QStringLiteral("ivanov"), QStringLiteral("Ваня"), a, QStringLiteral("Дроби"), 60, QStringLiteral("2026-03-01 10:00"));
    // Ivanov took the second test only under his old name, yet the table is expected to show the
    // new one: the name belongs to the student, not to the single result.
    addResult(QStringLiteral("ivanov"), QStringLiteral("Ваня"), b, QStringLiteral("Степени"), 50, QStringLiteral("2026-03-01 11:00"));
    addResult(QStringLiteral("ivanov"), QStringLiteral("Иванов Иван"), a, QStringLiteral("Дроби"), 90, QStringLiteral("2026-03-02 10:00"));
    addResult(QStringLiteral("petrova"), quotedName, a, QStringLiteral("Дроби"), 80, QStringLiteral("2026-03-02 12:00"));
    // The newest result of the first test brings its new title. Petrova took it only under the old
    // title, and her row is expected to carry the new one too.
    addResult(QStringLiteral("ivanov"), QStringLiteral("Иванов Иван"), a, QStringLiteral("Дроби и проценты"), 70,
              QStringLiteral("2026-03-03 10:00"));
    // Her best is 100, but her last must be 80, taken on 2 March. Picking the last row by order of
    // arrival would show 100 with the date of 1 March.
    addResult(QStringLiteral("petrova"), quotedName, a, QStringLiteral("Дроби"), 100, QStringLiteral("2026-03-01 09:00"));
    addResult(QStringLiteral("sidorov"), formulaName, b, QStringLiteral("Степени"), 40, QStringLiteral("2026-03-05 08:00"));
}

void TestClassResults::cleanup()
{
    // The lost server test stops the server, and the next init() needs it. cleanup() also runs
    // after a failed test, so the restart does not depend on how that test ended.
    if (!PgServer::instance().isRunning()) {
        QString why;
        QVERIFY2(PgServer::instance().start(&why), qPrintable(why));
    }
}

void TestClassResults::teacherSeesBestLastAndTriesByStudentAndTest()
{
    CourseDir elsewhere(false);
    // Declared before the textbook, the recorder is destroyed after it. The empty list expected
    // near the end means that no message came up on the way.
    DialogRecorder dialogs;
    Textbook textbook(PgServer::uriAs(m_uri, teacher));
    openResults();

    QVERIFY(FRMClassResults->isVisible());
    QCOMPARE(FRMClassResults->windowTitle(), QStringLiteral("Результаты учеников"));
    QCOMPARE(shownHeader(resultsTable()),
             (QStringList{QStringLiteral("Ученик"), QStringLiteral("Имя"), QStringLiteral("Тест"), QStringLiteral("Лучший результат, %"),
                          QStringLiteral("Последний, %"), QStringLiteral("Когда"), QStringLiteral("Попыток")}));
    // The order fits the names and not the logins: "=" sorts before Cyrillic letters, so sidorov
    // comes first, then Иванов and Петрова, and one student's tests go by title. Ivanov's last try
    // at 10:00 UTC reads 13:00.
    QCOMPARE(shownRows(resultsTable()),
             (QStringList{QStringLiteral("sidorov|") + formulaName + QStringLiteral("|Степени|40|40|05.03.2026 11:00|1"),
                          QStringLiteral("ivanov|Иванов Иван|Дроби и проценты|90|70|03.03.2026 13:00|3"),
                          QStringLiteral("ivanov|Иванов Иван|Степени|50|50|01.03.2026 14:00|1"),
                          QStringLiteral("petrova|") + quotedName + QStringLiteral("|Дроби и проценты|100|80|02.03.2026 15:00|2")}));
    QStringList offered;
    for (int item = 0; item < testChoice()->count(); ++item)
        offered << testChoice()->itemText(item);
    // One entry for each test, not for each title ever sent: the old "Дроби" must not be offered
    // beside "Дроби и проценты".
    QCOMPARE(offered, (QStringList{QStringLiteral("Все тесты"), QStringLiteral("Дроби и проценты"), QStringLiteral("Степени")}));
    // A screen reader names the filters and the table.
    for (QWidget *control :
         {static_cast<QWidget *>(testChoice()), Drive::child<QWidget>(FRMClassResults, "EditName"), static_cast<QWidget *>(resultsTable())})
        QVERIFY2(!Drive::spokenName(control).isEmpty(), qPrintable(control->objectName()));

    // A result sent meanwhile shows on "Обновить".
    addResult(QStringLiteral("sidorov"), formulaName, QStringLiteral("tests/b.gift"), QStringLiteral("Степени"), 95,
              QStringLiteral("2026-03-06 08:00"));
    Drive::click(FRMClassResults, "ButtonRefresh");
    // value(0) gives an empty string for an empty table, so the comparison fails instead of
    // reading past the end. With 95 after 40, both best and last become 95 and the tries 2.
    QCOMPARE(shownRows(resultsTable()).value(0),
             QStringLiteral("sidorov|") + formulaName + QStringLiteral("|Степени|95|95|06.03.2026 11:00|2"));
    QCOMPARE(dialogs.texts(), QStringList());

    // The class's results are for the administrator: leaving takes them away.
    Drive::child<QAction>(FRMMain, "N13")->trigger();
    QVERIFY(!FRMClassResults->isVisible());
}

void TestClassResults::filtersNarrowTheTable_data()
{
    QTest::addColumn<QString>("test");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("rows"); // student and test shown

    const QString all = QStringLiteral("Все тесты");
    const QString powers = QStringLiteral("Степени");
    const QString fractions = QStringLiteral("Дроби и проценты");
    QTest::newRow("one test") << powers << QString() << pairs("sidorov|Степени,ivanov|Степени");
    // Letter case must be ignored for Cyrillic too: "иВАН" finds "Иванов Иван" in both of his
    // rows.
    QTest::newRow("name in other letter case") << all << QStringLiteral("иВАН") << pairs("ivanov|Дроби и проценты,ivanov|Степени");
    // The typed text is looked for in the login as well; "PETR" in Latin letters occurs only
    // there.
    QTest::newRow("part of the login") << all << QStringLiteral("PETR") << pairs("petrova|Дроби и проценты");
    // Both filters apply together. The Cyrillic "ов" is in Иванов and Петрова, and the chosen test
    // then leaves out Ivanov's other row.
    QTest::newRow("test and name") << fractions << QStringLiteral("ов") << pairs("ivanov|Дроби и проценты,petrova|Дроби и проценты");
    QTest::newRow("quote and semicolon") << all << QStringLiteral("\"Маша\";") << pairs("petrova|Дроби и проценты");
    // What is typed is plain text. No login or name holds "%" or "_", so nothing may be shown; as
    // a LIKE pattern, either would match all four rows.
    QTest::newRow("SQL wildcard") << all << QStringLiteral("%") << QStringList{};
    QTest::newRow("one-letter wildcard") << all << QStringLiteral("_") << QStringList{};
    // Pasted between quotes in a query, this would make the condition true for every row. As text
    // it matches none.
    QTest::newRow("SQL text") << all << QStringLiteral("' OR ''='") << QStringList{};
    QTest::newRow("nothing typed") << all << QString()
                                   << pairs("sidorov|Степени,ivanov|Дроби и проценты,ivanov|Степени,petrova|Дроби и проценты");
}

void TestClassResults::filtersNarrowTheTable()
{
    QFETCH(QString, test);
    QFETCH(QString, name);
    QFETCH(QStringList, rows);
    CourseDir elsewhere(false);
    DialogRecorder dialogs;
    Textbook textbook(PgServer::uriAs(m_uri, teacher));
    openResults();

    const int item = testChoice()->findText(test);
    // findText() gives -1 for a missing title, and setting that index would leave the box with no
    // choice, so the test stops here first.
    QVERIFY(item >= 0);
    testChoice()->setCurrentIndex(item);
    Drive::type(FRMClassResults, "EditName", name);

    QStringList shown;
    for (const QString &row : shownRows(resultsTable())) {
        // Splitting is sound because no login, name or title in the fixture holds "|". Cells 0 and
        // 2 are the login and the test.
        const QStringList cells = row.split(QLatin1Char('|'));
        shown << cells.value(0) + QLatin1Char('|') + cells.value(2);
    }
    QCOMPARE(shown, rows);
    QCOMPARE(dialogs.texts(), QStringList());
}

// What the person saves opens in a spreadsheet as the table he sees: the
// byte order mark first, ";" between cells, CRLF after rows; only the name
// a spreadsheet would run as a formula is led by an apostrophe.
void TestClassResults::savedCsvReadsBackAsTheTableShown()
{
    CourseDir elsewhere(false);
    DialogRecorder dialogs;
    Textbook textbook(PgServer::uriAs(m_uri, teacher));
    openResults();
    Drive::type(FRMClassResults, "EditName", QStringLiteral("о")); // Иванов, Петрова, sidorov's name not
    const QStringList header = shownHeader(resultsTable());
    const QStringList rows = shownRows(resultsTable());
    // Ivanov's two tests and Petrova's one. Without the formula name, the file must match the
    // table with no allowance for an apostrophe.
    QCOMPARE(rows.size(), 3);

    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("9Б класс.csv"));
    {
        // The watcher has to be in place before the click, and the block ends it so that the
        // second save is answered only by its own.
        SaveAnswer answer(target);
        Drive::click(FRMClassResults, "ButtonSave");
        QCOMPARE(answer.watcher.seen(), 1);
        QCOMPARE(answer.title, QStringLiteral("Сохранить в CSV"));
    }
    QCOMPARE(dialogs.texts(), QStringList());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QString error;
    // The mark was checked as bytes just above; its three bytes are cut off so that the first cell
    // is compared with the header alone.
    const QList<QStringList> parsed = parseCsv(QString::fromUtf8(bytes.mid(3)), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList read;
    for (const QStringList &row : parsed.mid(1))
        read << row.join(QLatin1Char('|'));
    QCOMPARE(parsed.value(0), header);
    QCOMPARE(read, rows);

    // The whole class, the formula name among them.
    Drive::type(FRMClassResults, "EditName", QString());
    const QString all = folder.filePath(QStringLiteral("все.csv"));
    {
        SaveAnswer answer(all);
        Drive::click(FRMClassResults, "ButtonSave");
    }
    QFile allFile(all);
    QVERIFY(allFile.open(QIODevice::ReadOnly));
    const QList<QStringList> whole = parseCsv(QString::fromUtf8(allFile.readAll().mid(3)), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList expected = shownRows(resultsTable());
    // Row 0 is sidorov's. The "|" ties the replacement to the start of the name cell, and this is
    // the only difference allowed between the file and the table.
    expected[0].replace(QStringLiteral("|=HYPERLINK"), QStringLiteral("|'=HYPERLINK"));
    QStringList wholeRead;
    for (const QStringList &row : whole.mid(1))
        wholeRead << row.join(QLatin1Char('|'));
    QCOMPARE(wholeRead, expected);
    // If the replacement above found nothing and the file had no apostrophe either, the comparison
    // would still pass. This check rules that out, and shows the name's quotes and ";" read back
    // whole.
    QVERIFY(wholeRead.value(0).contains(QStringLiteral("|'=HYPERLINK(\"http://example.com\";\"Жми\")|")));
}

void TestClassResults::csvCells_data()
{
    QTest::addColumn<QString>("cell");
    // The bytes of the one cell alone; csvCells() adds the mark before it and the plain neighbour
    // after it.
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("plain") << QStringLiteral("Иванов") << QByteArray("Иванов");
    QTest::newRow("empty") << QString() << QByteArray("");
    QTest::newRow("separator") << QStringLiteral("9;Б") << QByteArray("\"9;Б\"");
    // A comma gets quotes as well, although cells are separated by ";".
    QTest::newRow("comma") << QStringLiteral("Иванов, Иван") << QByteArray("\"Иванов, Иван\"");
    // Each inner quote is doubled and the cell is put in quotes, which makes three at either end.
    QTest::newRow("quotes") << QStringLiteral("\"Маша\"") << QByteArray("\"\"\"Маша\"\"\"");
    QTest::newRow("line break") << QStringLiteral("а\nб") << QByteArray("\"а\nб\"");
    QTest::newRow("formula") << QStringLiteral("=1+1") << QByteArray("'=1+1");
    // The first character decides, so a telephone number gets the apostrophe just as a formula
    // does.
    QTest::newRow("plus") << QStringLiteral("+79001234567") << QByteArray("'+79001234567");
    QTest::newRow("minus") << QStringLiteral("-2+3") << QByteArray("'-2+3");
    QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QByteArray("'@SUM(A1)");
    QTest::newRow("tab") << QStringLiteral("\t=1") << QByteArray("'\t=1");
    // The apostrophe goes in first and the quotes around it, so it is part of the cell's text. The
    // tab above needs no quotes, while a carriage return does.
    QTest::newRow("carriage return") << QStringLiteral("\r=1") << QByteArray("\"'\r=1\"");
    QTest::newRow("formula with separator") << QStringLiteral("=A1;B1") << QByteArray("\"'=A1;B1\"");
    // An "=" past the first character changes nothing.
    QTest::newRow("equals inside") << QStringLiteral("a=b") << QByteArray("a=b");
}

// One cell beside a plain one, in a row of its own.
void TestClassResults::csvCells()
{
    QFETCH(QString, cell);
    QFETCH(QByteArray, written);
    // For the cell 9;Б the whole output is the mark, "9;Б" in quotes, ;x and CRLF. toCsv() adds no
    // header of its own: the row given is the only one written.
    QCOMPARE(ClassResults::toCsv({{cell, QStringLiteral("x")}}), QByteArray("\xEF\xBB\xBF") + written + QByteArray(";x\r\n"));
}

void TestClassResults::failedSaveSaysSoAndLeavesNoFile()
{
    CourseDir elsewhere(false);
    DialogRecorder dialogs;
    Textbook textbook(PgServer::uriAs(m_uri, teacher));
    openResults();
    QTemporaryDir folder;
    // The parent folder does not exist, so the file cannot be created there.
    const QString target = folder.filePath(QStringLiteral("нет такой папки/результаты.csv"));
    {
        SaveAnswer answer(target);
        Drive::click(FRMClassResults, "ButtonSave");
        QCOMPARE(answer.watcher.seen(), 1);
    }
    QCOMPARE(dialogs.texts().size(), 1);
    // Only the end of the path is compared, since the temporary folder's name changes from run to
    // run. The colon leads to a reason, whose wording is left open.
    QVERIFY2(dialogs.texts().constFirst().contains(QStringLiteral("/нет такой папки/результаты.csv» не сохранён: ")),
             qPrintable(dialogs.texts().constFirst()));
    // Hidden entries are listed too, so a leftover temporary file or a newly made parent folder
    // would also fail the test.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// The server keeps the rights: a student's connection reads his own rows
// alone, whatever the program asks.
void TestClassResults::studentReadsOnlyHisOwnResults()
{
    // The forms are passed by: the same reading functions run over a student's connection, so what
    // is left out is decided by the server and not by a window.
    Connection connection(QStringLiteral("student"), PgServer::uriAs(m_uri, QStringLiteral("ivanov")));
    connection.open();
    QStringList read;
    for (const ClassResult &result : ClassResults::read(connection))
        read << QStringLiteral("%1|%2|%3|%4|%5").arg(result.student, result.name, result.test).arg(result.best).arg(result.tries);
    QStringList tests;
    for (const ClassTest &test : ClassResults::tests(connection))
        tests << test.test;
    // Closed before the comparisons, because a failed QCOMPARE returns from the function at once.
    connection.close();
    QCOMPARE(read,
             (QStringList{QStringLiteral("ivanov|Иванов Иван|tests/a.gift|90|3"), QStringLiteral("ivanov|Иванов Иван|tests/b.gift|50|1")}));
    QCOMPARE(tests, (QStringList{QStringLiteral("tests/a.gift"), QStringLiteral("tests/b.gift")}));
}

void TestClassResults::lostServerGivesAMessageAndKeepsTheTable()
{
    CourseDir elsewhere(false);
    DialogRecorder dialogs;
    Textbook textbook(PgServer::uriAs(m_uri, teacher));
    openResults();
    // Read while the server still runs; this copy is what the table must equal after the failed
    // refresh.
    const QStringList before = shownRows(resultsTable());
    QCOMPARE(before.size(), 4);

    PgServer::instance().stopImmediately();
    Drive::click(FRMClassResults, "ButtonRefresh");
    QCOMPARE(dialogs.texts().size(), 1);
    QVERIFY2(dialogs.texts().constFirst().contains(QStringLiteral("Нет связи с сервером учебника")),
             qPrintable(dialogs.texts().constFirst()));
    QCOMPARE(shownRows(resultsTable()), before);
    // Narrowing still works on the rows read.
    Drive::type(FRMClassResults, "EditName", QStringLiteral("sidorov"));
    // Sidorov's is the first row, so the narrowed table is the first line of the copy.
    QCOMPARE(shownRows(resultsTable()), before.mid(0, 1));
    // Still the one message from the refresh: typing in the filter must not bring up a second.
    QCOMPARE(dialogs.texts().size(), 1);
}

// A course read from a folder has only this machine's results: the button
// says where the class's are instead of opening an empty table.
void TestClassResults::folderCourseSaysResultsAreOnTheServer()
{
    Run run;
    openResults();
    QCOMPARE(run.dialogs.texts(),
             QStringList{QStringLiteral("Результаты учеников собираются только на сервере, а этот учебник открыт из папки")});
    // isBuilt() is asked first, so the window is reached through the pointer only if it exists.
    // Either never built or built but hidden is accepted.
    QVERIFY(!FRMClassResults.isBuilt() || !FRMClassResults->isVisible());
}

// The tests drive real widgets, so they need the application object this macro creates; the
// variant without a GUI would not do.
QTEST_MAIN(TestClassResults)
#include "tst_classresults.moc"

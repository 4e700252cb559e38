// "Сервис → Импортировать курс…", `textbook --import` and a package opened
// directly: a course made by another program brought into a course.
#include "admin/opendialog.h"
#include "admin/packagelist.h"
#include "admin/pagelist.h"
#include "app/course.h"
#include "app/startup.h"
#include "controls/browserpane.h"
#include "data/connection.h"
#include "data/courseimport.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/pages.h"
#include "data/searchindex.h"
#include "data/settings.h"
#include "reader/main.h"

#include "support/drive.h"
#include "support/fixture.h"

#include <QAction>
#include <QComboBox>
#include <QDirIterator>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

namespace {

// The package behind every test of the preview. PACKAGE_FIXTURES has to be defined as a string
// literal, since it is joined to the file name at compile time. importWith also compares with this
// path to know whether a preview should open.
const QString scorm12 = QStringLiteral(PACKAGE_FIXTURES "/RuntimeMinimumCalls_SCORM12.zip");
// The zip's base name. Its letters, digits and underscore pass through the folder naming
// unchanged, so it is also the folder expected under html/.
const QString scormName = QStringLiteral("RuntimeMinimumCalls_SCORM12");

// The items of the preview a person sees: "tick|title|page" each; the tick
// " " for a heading that has none.
QStringList previewRows(const QTableWidget *table)
{
    // Column 0 holds the tick, 1 the title and 3 the page. Each of these items is used without a
    // null check, so every row of the table must have them.
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *tick = table->item(row, 0);
        // Whether the item can be ticked is asked first: an item without a tick still reports
        // Unchecked and would come out as "-" like an unticked page.
        const QString mark = !(tick->flags() & Qt::ItemIsUserCheckable) ? QStringLiteral(" ")
            : tick->checkState() == Qt::Checked                         ? QStringLiteral("x")
                                                                        : QStringLiteral("-");
        rows << mark + QLatin1Char('|') + table->item(row, 1)->text() + QLatin1Char('|') + table->item(row, 3)->text();
    }
    return rows;
}

// The match is on the whole title, with the heading that leads it: "Playing the Game › Par?", not
// "Par?". The first match wins, and a title that is absent gives -1, which callers pass on
// unchecked.
int rowOf(const QTableWidget *table, const QString &title)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 1)->text() == title)
            return row;
    }
    return -1;
}

void selectCell(QTableWidget *table, int row, int column)
{
    // Keys sent afterwards act on the current cell, so this has to come before the space bar
    // (column 0) or typing (column 1).
    table->setFocus();
    table->setCurrentCell(row, column);
}

// Every file and folder under `folder`, by its path there.
QStringList filesIn(const QString &folder)
{
    // Paths are relative so that two trees can be compared with each other, and hidden names are
    // included so that leftovers show up. A folder that is missing or empty gives an empty list.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order, and the lists are compared as they stand.
    files.sort();
    return files;
}

// The catalogue rows after the first `skip`: "title|filename|type" each.
QStringList rowsAfter(const CourseDir &course, int skip)
{
    // New rows take higher ids, so ordering by id leaves those of the sample course first and
    // `skip` cuts exactly them off.
    QStringList rows = course.column(QStringLiteral("SELECT title || '|' || filename || '|' || type FROM files ORDER BY id"));
    return rows.mid(skip);
}

// The catalogue of the course database `file`, or its setting `key`.
QStringList query(const QString &file, const QString &sql)
{
    // Only the first column of each row is kept. A database that does not open or a statement that
    // fails also gives an empty list, so an empty result alone does not tell these cases apart.
    QStringList rows;
    if (!QFileInfo::exists(file))
        return rows; // never made by looking
    {
        // The connection and the query live in an inner block because both must be gone before
        // removeDatabase, or Qt warns that the connection is still in use. The name is fixed, so
        // it has to be freed before the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("importcheck"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(sql);
            while (q.next())
                rows << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("importcheck"));
    return rows;
}

// What one run of the program left behind: its exit code and its two outputs, trimmed at both
// ends.
struct Ran
{
    // Stays -1 when the program did not start, ran out of time or crashed, so a test that expects
    // a particular exit code fails in those cases.
    int code = -1;
    QString out;
    QString err;
};

Ran runProgram(const QStringList &arguments, const QString &home)
{
    // The program runs as a separate process, which the test mode set in initTestCase does not
    // reach. Home, cache and configuration are therefore pointed into the test's own folder
    // through the environment.
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TEXTBOOK_PROGRAM), arguments);
    Ran ran;
    // Also false when the program could not be started. After the two minutes it is killed and
    // waited for, since a QProcess should not be destroyed while its program runs; `ran` then goes
    // back with its defaults.
    if (!program.waitForFinished(120000)) {
        program.kill();
        program.waitForFinished();
        return ran;
    }
    // An exit code means something only after a normal exit; a crash is turned into -1.
    ran.code = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    ran.out = QString::fromUtf8(program.readAllStandardOutput()).trimmed();
    ran.err = QString::fromUtf8(program.readAllStandardError()).trimmed();
    return ran;
}

} // namespace

// Tests of the import by three routes: through the main window with importWith, through
// CourseImport and Course called directly, and through the built program with runProgram. Qt Test
// calls init and cleanup around each test function and around each row of its data, so every case
// starts from a fresh course and none sees what another imported.
class TestImportCourse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void importThroughTheWindow();
    void sameImportTwiceGoesToANewFolder();
    void failureMidwayLeavesNothing();
    void headingsDepthAndHiddenItems();
    // Qt Test pairs a slot ending in _data with the slot of the same name and runs the latter once
    // per row.
    void zipOfPlainPagesIsOfferedAsPages_data();
    void zipOfPlainPagesIsOfferedAsPages();
    void folderNames_data();
    void folderNames();
    void entryWithAQueryOpensItsPage();
    void importCommand_data();
    void importCommand();
    void packageOpenedDirectlyIsReadOnlyAndCached();

private:
    // Chooses the package in the menu item's file dialog, lets `act` work on
    // the preview, and presses "Импортировать" (or "Отмена").
    void importWith(const std::function<void(TFRMPackageList *)> &act, bool accept = true, const QString &package = scorm12);

    // Owned through a pointer so that init can build a new course for each case and cleanup can
    // destroy it at a chosen moment.
    std::unique_ptr<CourseDir> m_course;
    // Ends in a slash; the tests append relative paths to it directly.
    QString m_html;
    // How many catalogue rows the course had before the test touched it: the `skip` given to
    // rowsAfter.
    int m_sampleRows = 0;
};

void TestImportCourse::initTestCase()
{
    // Both switches hold for the whole process, so they are set once, before any window or pane is
    // made. In test mode QStandardPaths gives locations apart from the user's own.
    BrowserPane::setEngineEnabled(false);
    QStandardPaths::setTestModeEnabled(true);
}

void TestImportCourse::init()
{
    // The course comes first because the html folder is derived from its path.
    m_course = std::make_unique<CourseDir>();
    m_html = m_course->path() + QStringLiteral("/html/");
    QDir().mkpath(m_html);
    setHtmlFolder(m_html);
    // Counted before a test can add anything; taken later, it would hide imported rows from
    // rowsAfter.
    m_sampleRows = int(m_course->allFiles().size());
}

void TestImportCourse::cleanup()
{
    // The responder would otherwise go on answering file dialogs in the next case with this one's
    // package. The html folder is unset before the course it points into is destroyed.
    OpenDialog::setResponder({});
    setHtmlFolder(QString());
    m_course.reset();
}

void TestImportCourse::importWith(const std::function<void(TFRMPackageList *)> &act, bool accept, const QString &package)
{
    // A failed check in this helper returns from the helper only; the calling test runs on and may
    // report further failures that follow from the first.
    auto *menuItem = FRMMain->findChild<QAction *>(QStringLiteral("N15"));
    QVERIFY(menuItem);
    // The mode is switched off and on again on every call, so each import also checks that the
    // menu item is enabled for an administrator alone.
    FRMMain->setAdministratorMode(false);
    QVERIFY(!menuItem->isEnabled());
    FRMMain->setAdministratorMode(true); // what a login does
    QVERIFY(menuItem->isEnabled());
    // The path is captured by value because the responder stays set after this function returns,
    // until the next call or cleanup.
    OpenDialog::setResponder([package] { return package; });
    // Has to exist before the menu item is triggered: the preview is worked on and closed while
    // trigger() runs, and the count is read straight after it.
    Drive::DialogWatcher<TFRMPackageList> watcher([&](TFRMPackageList *list) {
        act(list);
        Drive::buttonReading(list, accept ? QStringLiteral("Импортировать") : QStringLiteral("Отмена"))->click();
    });
    menuItem->trigger();
    // One preview for the SCORM package and none for any other file. A test that imports another
    // package with a manifest has to change this condition.
    QCOMPARE(watcher.seen(), package == scorm12 ? 1 : 0);
}

void TestImportCourse::importThroughTheWindow()
{
    // The recorder is made before the window so that messages shown at start are caught too;
    // clear() then drops them, leaving only those of the import.
    DialogRecorder dialogs;
    Textbook textbook;
    dialogs.clear();
    QStringList shown;
    importWith([&](TFRMPackageList *list) {
        auto *table = Drive::child<QTableWidget>(list, "TableItems");
        // The rows are read before any edit, so `shown` holds the preview as first offered.
        shown = previewRows(table);
        // "Par?" unticked with the space bar, "How to Play" retitled, the
        // etiquette part made labs.
        selectCell(table, rowOf(table, QStringLiteral("Playing the Game › Par?")), 0);
        QTest::keyClick(table, Qt::Key_Space);
        selectCell(table, rowOf(table, QStringLiteral("Playing the Game › How to Play")), 1);
        Drive::typeIntoCell(table, QStringLiteral("Как играть"));
        // The category box sits in the heading's row and counts for the whole part. One step down
        // takes it from type 1 to type 2, which the Etiquette rows below confirm.
        auto *category = qobject_cast<QComboBox *>(table->cellWidget(rowOf(table, QStringLiteral("Etiquette")), 4));
        QTest::keyClick(category, Qt::Key_Down);
    });
    // Headings have no tick and no page, and the query of the quiz stays part of its address.
    QCOMPARE(shown.mid(0, 8),
             QStringList({QStringLiteral(" |Playing the Game|(заголовок, без страницы)"),
                          QStringLiteral("x|Playing the Game › How to Play|Playing/Playing.html"),
                          QStringLiteral("x|Playing the Game › Par?|Playing/Par.html"),
                          QStringLiteral("x|Playing the Game › Keeping Score|Playing/Scoring.html"),
                          QStringLiteral("x|Playing the Game › Other Scoring Systems|Playing/OtherScoring.html"),
                          QStringLiteral("x|Playing the Game › The Rules of Golf|Playing/RulesOfGolf.html"),
                          QStringLiteral("x|Playing the Game › Playing Golf Quiz|shared/assessmenttemplate.html?questions=Playing"),
                          QStringLiteral(" |Etiquette|(заголовок, без страницы)")}));
    // The package has 18 pages, as the next test shows; without the unticked "Par?" 17 are left.
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Импортировано записей: 17 (скрытых: 0; файлы в html/%1)").arg(scormName)});

    const QStringList rows = rowsAfter(*m_course, m_sampleRows);
    QCOMPARE(rows.size(), 17);
    const QString folder = scormName + QLatin1Char('/');
    // Rows keep the order of the preview. The retitled entry is stored exactly as typed, without
    // the heading in front, and "Playing/Par.html" is gone.
    QCOMPARE(rows.mid(0, 6),
             QStringList(
                 {QStringLiteral("Как играть|%1Playing/Playing.html|1").arg(folder),
                  QStringLiteral("Playing the Game › Keeping Score|%1Playing/Scoring.html|1").arg(folder),
                  QStringLiteral("Playing the Game › Other Scoring Systems|%1Playing/OtherScoring.html|1").arg(folder),
                  QStringLiteral("Playing the Game › The Rules of Golf|%1Playing/RulesOfGolf.html|1").arg(folder),
                  QStringLiteral("Playing the Game › Playing Golf Quiz|%1shared/assessmenttemplate.html?questions=Playing|1").arg(folder),
                  QStringLiteral("Etiquette › Taking Care of the Course|%1Etiquette/Course.html|2").arg(folder)}));
    // Every part's type: etiquette the labs chosen, the rest lectures.
    for (const QString &row : rows)
        QCOMPARE(row.section(QLatin1Char('|'), 2), row.startsWith(QStringLiteral("Etiquette")) ? QStringLiteral("2") : QStringLiteral("1"));
    // The files under html/<name>/, nothing left beside the pages.
    QVERIFY(QFileInfo(m_html + folder + QStringLiteral("Playing/Playing.html")).isFile());
    // The package's own files are copied whole, the manifest included, not just the pages that
    // have entries.
    QVERIFY(QFileInfo(m_html + folder + QStringLiteral("imsmanifest.xml")).isFile());
    // A working folder with "import" in its name, hidden or not, would be found here beside the
    // course's files.
    QCOMPARE(QDir(m_course->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).filter(QStringLiteral("import")),
             QStringList());
    // The lists show the new entries, and the search finds a word of a page.
    DMDB->ADOQLab->fetchAll();
    // Three labs from the sample course and the four Etiquette pages that were given type 2.
    QCOMPARE(DMDB->ADOQLab->recordCount(), 3 + 4);
    SearchIndex *search = DMDB->search();
    // The index is refreshed in the background. The wait below keeps the event loop running, and a
    // search made before it ends could miss the new pages.
    search->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!search->isRefreshing(), 60000);
    QStringList found;
    for (const SearchHit &hit : search->search(QStringLiteral("Albatross")).hits)
        found << hit.title;
    QVERIFY2(found.contains(QStringLiteral("Playing the Game › Keeping Score")), qPrintable(found.join(QLatin1Char(';'))));
}

void TestImportCourse::sameImportTwiceGoesToANewFolder()
{
    DialogRecorder dialogs;
    Textbook textbook;
    dialogs.clear();
    importWith([](TFRMPackageList *) {});
    importWith([](TFRMPackageList *) {});
    QCOMPARE(dialogs.texts(),
             QStringList({QStringLiteral("Импортировано записей: 18 (скрытых: 0; файлы в html/%1)").arg(scormName),
                          QStringLiteral("Импортировано записей: 18 (скрытых: 0; файлы в html/%1-2)").arg(scormName)}));
    const QStringList rows = rowsAfter(*m_course, m_sampleRows);
    // Two imports of 18. Indexes 0 to 17 belong to the first, so index 18 is the first row of the
    // second, and its path starts with the "-2" folder.
    QCOMPARE(rows.size(), 36);
    QCOMPARE(rows.at(18), QStringLiteral("Playing the Game › How to Play|%1-2/Playing/Playing.html|1").arg(scormName));
    // Equal relative paths in both folders: the second copy is complete and took nothing from the
    // first.
    QCOMPARE(filesIn(m_html + scormName), filesIn(m_html + scormName + QStringLiteral("-2")));
    // Cancelled: nothing more.
    importWith([](TFRMPackageList *) {}, false);
    QCOMPARE(rowsAfter(*m_course, m_sampleRows).size(), 36);
    // Hidden names are listed as well, so a folder prepared for the cancelled import would show.
    QCOMPARE(QDir(m_html).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({scormName, scormName + QStringLiteral("-2")}));
}

// A row refused by the database half-way through: no row, no file.
void TestImportCourse::failureMidwayLeavesNothing()
{
    // The first page with "Rules" in its name is the fifth in the preview,
    // Playing/RulesOfGolf.html. Four rows are accepted before the refusal, so the test fails
    // unless those are taken back as well.
    m_course->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON files WHEN NEW.filename LIKE '%Rules%' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const QStringList before = m_course->allFiles();
    DialogRecorder dialogs;
    Textbook textbook;
    dialogs.clear();
    DMDB->ADOQLek->fetchAll();
    // Remembered to compare the list in memory, not only the table, after the failure.
    const int lectures = DMDB->ADOQLek->recordCount();
    importWith([](TFRMPackageList *) {});
    // Exactly one message, and not the one that reports success.
    QCOMPARE(dialogs.texts().size(), 1);
    QVERIFY2(!dialogs.texts().first().startsWith(QStringLiteral("Импортировано")), qPrintable(dialogs.texts().first()));
    QCOMPARE(m_course->allFiles(), before);
    // Read without fetching again, so this is what the list holds once the import has failed.
    QCOMPARE(DMDB->ADOQLek->recordCount(), lectures);
    QCOMPARE(filesIn(m_html), QStringList());
    QCOMPARE(QDir(m_course->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).filter(QStringLiteral("import")),
             QStringList());
}

// A package's tree as entries: a heading without a page leads its
// children's titles, depth below a page shows as "— ", a hidden item is
// hidden (type 0), every part goes to the category chosen for it.
void TestImportCourse::headingsDepthAndHiddenItems()
{
    QTemporaryDir unpacked;
    // A subfolder, not the temporary folder itself, because the import is expected to leave
    // nothing at this path.
    const QString folder = unpacked.filePath(QStringLiteral("package"));
    QDir().mkpath(folder + QStringLiteral("/p"));
    for (const char *name : {"a.html", "b.html", "c.html", "d.html"}) {
        QFile page(folder + QStringLiteral("/p/") + QString::fromLatin1(name));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body>page</body></html>");
    }
    // Each item is its title, its depth, its page and whether it is hidden. An empty page makes a
    // heading, and an item's parent is the nearest one above it with a smaller depth.
    CoursePackage::Package package;
    package.folder = folder;
    package.items = {{QStringLiteral("Часть 1"), 0, QString(), false},
                     {QStringLiteral("Глава"), 1, QStringLiteral("p/a.html"), false},
                     {QStringLiteral("Раздел"), 2, QStringLiteral("p/c.html#s"), false},
                     {QStringLiteral("Черновик"), 1, QStringLiteral("p/b.html"), true},
                     {QStringLiteral("Часть 2"), 0, QStringLiteral("p/d.html?x=1"), false}};
    const QList<CourseImport::Row> rows = CourseImport::rowsOf(package);
    // The two items at depth 0 are the parts. The list of categories passed to import has one
    // number for each, in the same order: 3 for "Часть 1", 2 for "Часть 2".
    QCOMPARE(CourseImport::topCount(rows), 2);
    DataModule data;
    // The last argument serves for its name: "Курс.zip" becomes the folder "Kurs".
    const CourseImport::Result result = CourseImport::import(*DMDB, m_html, package, rows, {3, 2}, QStringLiteral("/x/Курс.zip"));
    // Five items give four entries, since the heading without a page has no row of its own. The
    // hidden one is counted among the four.
    QCOMPARE(CourseImport::describe(result), QStringLiteral("Импортировано записей: 4 (скрытых: 1; файлы в html/Kurs)"));
    // "Раздел" lies at depth 2: the heading above it gives "Часть 1 › ", and the page "Глава"
    // gives one "— ". The hidden page gets type 0 in place of its part's 3.
    QCOMPARE(rowsAfter(*m_course, m_sampleRows),
             QStringList({QStringLiteral("Часть 1 › Глава|Kurs/p/a.html|3"), QStringLiteral("Часть 1 › — Раздел|Kurs/p/c.html#s|3"),
                          QStringLiteral("Часть 1 › Черновик|Kurs/p/b.html|0"), QStringLiteral("Часть 2|Kurs/p/d.html?x=1|2")}));
    // The unpacked folder is used up by the import; a caller cannot read from it afterwards.
    QVERIFY(!QFileInfo::exists(folder));
    // The entry is "Kurs/p/c.html#s", but the file on disk has no fragment in its name.
    QVERIFY(QFileInfo(m_html + QStringLiteral("Kurs/p/c.html")).isFile());
}

// A zip with pages and no manifest: the teacher is offered to add its pages
// as "Добавить страницы…" does.
void TestImportCourse::zipOfPlainPagesIsOfferedAsPages_data()
{
    QTest::addColumn<bool>("agree");
    QTest::newRow("added") << true;
    QTest::newRow("declined") << false;
}

void TestImportCourse::zipOfPlainPagesIsOfferedAsPages()
{
    QFETCH(bool, agree);
    const QStringList before = m_course->allFiles();
    DialogRecorder dialogs;
    Textbook textbook;
    dialogs.clear();
    // Answers are used in the order the questions come: first whether to add the pages, then
    // whether to copy them. After a refusal the second question is not asked.
    dialogs.answer(agree ? MessageDlg::Yes : MessageDlg::No);
    dialogs.answer(MessageDlg::Yes); // copied into the course's folder
    // Set up before the import starts, because the page list opens while importWith is still
    // running.
    Drive::DialogWatcher<TFRMPageList> pages([](TFRMPageList *list) { Drive::buttonReading(list, QStringLiteral("Добавить"))->click(); });
    importWith([](TFRMPackageList *) {}, true, QStringLiteral(PACKAGE_FIXTURES "/invalid.zip"));
    QVERIFY2(dialogs.texts().value(0).contains(QStringLiteral("imsmanifest.xml")), qPrintable(dialogs.texts().value(0)));
    QVERIFY(dialogs.texts().value(0).contains(QStringLiteral("Добавить страницы")));
    if (!agree) {
        // The offer was the only message: declining brings up neither a second question nor a
        // report.
        QCOMPARE(dialogs.texts().size(), 1);
        QCOMPARE(m_course->allFiles(), before);
        QCOMPARE(filesIn(m_html), QStringList());
        return;
    }
    QCOMPARE(pages.seen(), 1);
    QCOMPARE(dialogs.texts().constLast(), QStringLiteral("Добавлено страниц: 1"));
    // The path inside the zip is kept directly under html/, with no folder named after the package
    // as an import would make.
    QCOMPARE(rowsAfter(*m_course, m_sampleRows), QStringList{QStringLiteral("test|lectures/test.htm|1")});
    QVERIFY(QFileInfo(m_html + QStringLiteral("lectures/test.htm")).isFile());
    QCOMPARE(QDir(m_course->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).filter(QStringLiteral("import")),
             QStringList());
}

void TestImportCourse::folderNames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::newRow("latin kept") << "/x/Golf_course-1.zip"
                                << "Golf_course-1";
    QTest::newRow("cyrillic") << "/x/Основы Сетей.chm"
                              << "Osnovy-Setey";
    // The hard sign is dropped and "ё" becomes "e", so five letters give four.
    QTest::newRow("soft signs") << "/x/объём.epub"
                                << "obem";
    // Only the last extension goes. The leading dots are dropped, and the two spaces and the inner
    // dot each become a single "-".
    QTest::newRow("dots and spaces") << "/x/..my  book.v2.epub"
                                     << "my-book-v2";
    // No character can be kept, so a fixed name stands in and the folder name is never empty.
    QTest::newRow("nothing left") << "/x/★★.zip"
                                  << "package";
    // The percent signs are not decoded: "%2F" leaves "2F", and the dots and percent signs around
    // it shrink to one "-" or vanish at the start.
    QTest::newRow("traversal") << "/x/..%2F..%2Fetc.zip"
                               << "2F-2Fetc";
}

void TestImportCourse::folderNames()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QCOMPARE(CourseImport::folderName(file), name);
}

// An entry's file name with a query and a fragment names its page.
void TestImportCourse::entryWithAQueryOpensItsPage()
{
    QDir().mkpath(m_html + QStringLiteral("pkg"));
    QFile page(m_html + QStringLiteral("pkg/quiz.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><body>quiz</body></html>");
    // Closed so that the content is on disk before the page is looked up and opened.
    page.close();
    for (const QString &name :
         {QStringLiteral("pkg/quiz.html?questions=Playing"), QStringLiteral("pkg/quiz.html#part"), QStringLiteral("pkg/quiz.html?a=b#x")}) {
        const Page found = findPage(name);
        QCOMPARE(found.verdict, Page::Found);
        QCOMPARE(found.path, QStringLiteral("pkg/quiz.html"));
        // The address is everything from the first "?" or "#" on: for "pkg/quiz.html?a=b#x" it is
        // "?a=b#x", while the path stays the bare file.
        QCOMPARE(found.address, name.mid(name.indexOf(QRegularExpression(QStringLiteral("[?#]")))));
        // The pane opens it: no refusal in place of the page.
        BrowserPane pane;
        pane.navigate(pagePath(name));
        QCOMPARE(pane.lastRefusal(), QString());
    }
    // The verdict is about the file without its query.
    QCOMPARE(findPage(QStringLiteral("pkg/none.html?a=b")).verdict, Page::Missing);
    // A path leading out of the html folder is told apart from a missing page, though no file
    // exists at that place either.
    QCOMPARE(findPage(QStringLiteral("../pkg/quiz.html?a=b")).verdict, Page::Outside);
}

void TestImportCourse::importCommand_data()
{
    QTest::addColumn<QString>("folder"); // "" missing, "empty", "course"
    // A folder that does not exist yet; only the "empty" row creates the target beforehand.
    QTest::newRow("new folder") << QString();
    QTest::newRow("empty folder") << QStringLiteral("empty");
    QTest::newRow("existing course") << QStringLiteral("course");
}

void TestImportCourse::importCommand()
{
    QFETCH(QString, folder);
    QTemporaryDir home;
    // The Cyrillic name also checks that a path outside ASCII gets through the command line.
    const QString target = folder == QLatin1String("course") ? m_course->path() : home.filePath(QStringLiteral("Гольф"));
    if (folder == QLatin1String("empty"))
        QVERIFY(QDir().mkpath(target));
    const QString catalogue = QStringLiteral("SELECT title || '|' || filename || '|' || type FROM files ORDER BY id");
    const QString database = target + QStringLiteral("/db.mdb");
    // Empty for the two new courses, as no database exists yet, so the same comparisons below
    // serve all three rows.
    const QStringList before = query(database, catalogue);
    const Ran ran = runProgram({QStringLiteral("--import"), scorm12, target}, home.path());
    QVERIFY2(ran.code == 0, qPrintable(ran.err));
    const QStringList said = ran.out.split(QLatin1Char('\n'));
    QCOMPARE(said.first(), QStringLiteral("Импортировано записей: 18 (скрытых: 0; файлы в html/%1)").arg(scormName));
    const QStringList rows = query(database, catalogue);
    // What the course already listed stays first and unchanged; the 18 new rows follow.
    QCOMPARE(rows.mid(0, before.size()), before);
    QCOMPARE(rows.size(), before.size() + 18);
    QCOMPARE(rows.at(before.size()), QStringLiteral("Playing the Game › How to Play|%1/Playing/Playing.html|1").arg(scormName));
    QVERIFY(QFileInfo(target + QStringLiteral("/html/") + scormName + QStringLiteral("/Playing/Playing.html")).isFile());
    if (folder == QLatin1String("course"))
        return;
    // A new course: its title the package's, an administrator who can log in
    // with the password said once, stored only as its hash.
    QCOMPARE(said.size(), 2);
    // The password is made by the program, so the test can learn it only from this line. If the
    // wording differs, the capture is empty and the next check shows the line.
    const QRegularExpression told(QStringLiteral("^Вход администратора нового учебника: admin, пароль ([A-Za-z0-9]{12}) "));
    const QString password = told.match(said.at(1)).captured(1);
    QVERIFY2(!password.isEmpty(), qPrintable(said.at(1)));
    QVERIFY(!query(database, QStringLiteral("SELECT value FROM setup WHERE title = 'FM_PASS'")).constFirst().contains(password));
    QCOMPARE(query(database, QStringLiteral("SELECT value FROM setup WHERE title = 'FM_TITLE'")),
             QStringList{QStringLiteral("Golf Explained - Minimum Run-time Calls")});
    // Only the database and the pages: no journal, working folder or other leftover, hidden or
    // not.
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({QStringLiteral("db.mdb"), QStringLiteral("html")}));
    {
        // Kept in its own block so that this connection is closed before the program is run on the
        // same course again. Any database error fails the test.
        TDMDB course(database, [](const Error &error) { QFAIL(qPrintable(error.message())); });
        QVERIFY(checkAdministrator(course, QStringLiteral("admin"), password));
        QVERIFY(!checkAdministrator(course, QStringLiteral("admin"), QStringLiteral("kurs2026")));
        QCOMPARE(readSetting(course, FM_YEAR).size(), 4);
    }
    // Refused: nothing made or changed.
    const QStringList after = query(database, QStringLiteral("SELECT id FROM files"));
    // In turn: a package that does not exist, one that is broken, a target that is neither empty
    // nor a course (it holds the course folder made above), a target whose parent folder is
    // missing, and no target at all.
    for (const QStringList &arguments : {QStringList{QStringLiteral("--import"), home.filePath(QStringLiteral("none.zip")), target},
                                         QStringList{QStringLiteral("--import"), QStringLiteral(PACKAGE_FIXTURES "/badscorm.zip"), target},
                                         QStringList{QStringLiteral("--import"), scorm12, home.path()},
                                         QStringList{QStringLiteral("--import"), scorm12, home.filePath(QStringLiteral("none/course"))},
                                         QStringList{QStringLiteral("--import"), scorm12}}) {
        // Listed anew before each run. Cache and configuration lie under this folder too, so a
        // refused run may not leave files there either.
        const QStringList listing = filesIn(home.path());
        const Ran refused = runProgram(arguments, home.path());
        // A crash or a timeout comes back as -1 and does not pass for a refusal.
        QVERIFY2(refused.code == 1 || refused.code == 2, qPrintable(arguments.join(QLatin1Char(' '))));
        QVERIFY(!refused.err.isEmpty());
        QCOMPARE(refused.out, QString());
        QCOMPARE(filesIn(home.path()), listing);
    }
    QCOMPARE(query(database, QStringLiteral("SELECT id FROM files")), after);
}

void TestImportCourse::packageOpenedDirectlyIsReadOnlyAndCached()
{
    QTemporaryDir packages;
    const QString package = packages.filePath(QStringLiteral("книга.epub"));
    // A copy, because its modification time is changed later, and under a Cyrillic name, which
    // gives the folder "kniga" inside the course.
    QVERIFY(QFile::copy(QStringLiteral(PACKAGE_FIXTURES "/accessible_epub_3.epub"), package));
    // Here -1 goes with a course that was opened. Its folder becomes the current directory, which
    // is how the test finds it.
    QCOMPARE(Course::openFromArguments({QStringLiteral("textbook"), package}), -1);
    const QString folder = QDir::currentPath();
    QVERIFY2(folder.startsWith(CourseImport::cacheFolder() + QLatin1Char('/')), qPrintable(folder));
    // Kept to tell later whether the database was written again.
    const QDateTime made = QFileInfo(folder + QStringLiteral("/db.mdb")).lastModified();
    {
        // In a block of its own so that the window is gone before the package is opened a second
        // time.
        DialogRecorder dialogs;
        Textbook textbook;
        QCOMPARE(dialogs.texts(), QStringList());
        QVERIFY(DMDB->ADOConnection1->isReadOnly());
        QCOMPARE(readSetting(*DMDB, FM_TITLE), QStringLiteral("Accessible EPUB 3"));
        // The main window lists the book's chapters, and opens the first.
        auto *list = Drive::child<QAbstractItemView>(FRMMain, "DBGrid1");
        Drive::child<QAbstractButton>(FRMMain, "BitBtn1")->click();
        QCOMPARE(Drive::rows(list).value(0), QStringLiteral("Preface"));
        // Two dashes for an entry two levels below a page, as in an import.
        QVERIFY(Drive::rows(list).contains(QStringLiteral("— — Data Integrity")));
        Drive::clickRow(list, 1);
        auto *pane = Drive::child<BrowserPane>(FRMMain, "WebBrowser1");
        QCOMPARE(pane->lastRefusal(), QString());
        // The fragment stays in the path, so the pane goes to the section and not just to the top
        // of the file.
        QCOMPARE(pane->lastPath(), htmlFolder() + QStringLiteral("kniga/EPUB/pr01.xhtml#I_sect1_d1e137"));
        // Nothing can be written.
        QVERIFY(!errorOf([] { writeSettings(*DMDB, {{FM_TITLE, QStringLiteral("Другое")}}, QString()); }).isEmpty());
        QCOMPARE(htmlFolder(), folder + QStringLiteral("/html/"));
        // Being an administrator is not enough: in a course opened read-only the import stays
        // disabled.
        FRMMain->setAdministratorMode(true);
        QVERIFY(!FRMMain->findChild<QAction *>(QStringLiteral("N15"))->isEnabled());
    }
    // Opened again: the same folder, not made again; a changed file makes a new one.
    QCOMPARE(Course::openFromArguments({QStringLiteral("textbook"), package}), -1);
    QCOMPARE(QDir::currentPath(), folder);
    // The same time of change shows that the second opening used the database as it was.
    QCOMPARE(QFileInfo(folder + QStringLiteral("/db.mdb")).lastModified(), made);
    QFile file(package);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The content stays the same and only the time moves, by a full minute so that coarse file
    // times still differ. A new folder below therefore means that the modification time takes part
    // in choosing it.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    // As the desktop entry gives it.
    QCOMPARE(Course::openFromArguments({QStringLiteral("textbook"), QStringLiteral("--last-course"), package}), -1);
    QVERIFY(QDir::currentPath() != folder);
    QVERIFY(QDir::currentPath().startsWith(CourseImport::cacheFolder() + QLatin1Char('/')));
}

// The class is declared in a .cpp file, so the moc output has to be included below for its slots
// to be found. The macro makes the application object that the windows need before it runs the
// tests.
QTEST_MAIN(TestImportCourse)
#include "tst_importcourse.moc"

// A course handed to Moodle: the visible entries as a SCORM 1.2 package that
// the IMS and ADL schemas accept, with every file the pages use, and the
// course's tests as GIFT files.
#include "admin/opendialog.h"
#include "controls/browserpane.h"
#include "data/dm.h"
#include "data/pages.h"
#include "data/pagetext.h"
#include "data/scormexport.h"
#include "data/zippackage.h"
#include "reader/main.h"

#include "support/drive.h"
#include "support/files.h"
#include "support/fixture.h"

#include <QAction>
#include <QDirIterator>
#include <QProcess>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// The sample course's pages copied into the course folder's html/, read
// from there.
void copySamplePages(const CourseDir &course)
{
    const QDir sample(QStringLiteral(SAMPLE_HTML));
    QDirIterator it(sample.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The path relative to the sample folder keeps the subfolders: a sample file
        // lectures/lecture1.html lands in html/lectures/lecture1.html, where the catalogue's
        // entries and the pages' relative links expect it.
        writeFile(course.path() + QStringLiteral("/html/") + sample.relativeFilePath(file), contentsOf(file));
    }
    // The setting is not tied to the course object and outlasts it, so cleanup() resets it after
    // each test.
    setHtmlFolder(course.path() + QStringLiteral("/html/"));
}

// Runs a program to its end (a minute at most); its exit code, -1 when it
// did not finish.
int run(const QString &program, const QStringList &arguments, const QString &folder = {}, QString *output = nullptr)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // Standard error is merged into the output, so callers find xmllint's complaints and the
    // program's error messages in the one string they get.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // False also comes back when the program could not be started, for example when unzip or
    // xmllint is not installed; that ends in -1 as a timeout does. After kill() the second wait
    // lets the process end before the QProcess is destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAll());
    // After a crash the exit code means nothing, so a crash is reported as -1 too and cannot pass
    // for an expected 0 or 1.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The zip's files, unpacked into a new folder below `parent`.
QString unpack(const QString &zip, const QString &parent)
{
    // The folder name is fixed, so a test unpacks only once below the same parent. A failed unzip
    // gives an empty string, which callers check before they read any file.
    const QString folder = parent + QStringLiteral("/unpacked");
    if (run(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), folder}) != 0)
        return {};
    return folder;
}

// The course exported through the program's data module: the zip's path.
QString exported(const CourseDir &course)
{
    const QString zip = course.path() + QStringLiteral("/course.zip");
    // The data module is local: it has ended by the time the caller gets the path and starts to
    // unpack or compare.
    DataModule data;
    ScormExport::write(*DMDB, zip);
    return zip;
}

// xmllint's verdict on the unpacked package's manifest: empty when it
// validates, else what xmllint said. The IMS schema takes attributes of
// other namespaces strictly but imports no schema for them; validated
// through one that imports both, the ADL attributes are checked too.
QString validationErrors(const QString &folder, const QString &manifest = QStringLiteral("imsmanifest.xml"))
{
    // The schema locations are relative, so they resolve beside both.xsd: the package is checked
    // against the schema files in its own root.
    writeFile(folder + QStringLiteral("/both.xsd"),
              "<?xml version=\"1.0\"?>\n<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
              "<xsd:import namespace=\"http://www.imsproject.org/xsd/imscp_rootv1p1p2\" schemaLocation=\"imscp_rootv1p1p2.xsd\"/>\n"
              "<xsd:import namespace=\"http://www.adlnet.org/xsd/adlcp_rootv1p2\" schemaLocation=\"adlcp_rootv1p2.xsd\"/>\n"
              "</xsd:schema>\n");
    QString output;
    const int code = run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), QStringLiteral("both.xsd"), manifest},
                         folder, &output);
    // The exit code is appended so that a failure is never empty. If xmllint does not run at all,
    // the output is empty and the result is " (xmllint -1)", not a string that reads as valid.
    return code == 0 ? QString() : output + QStringLiteral(" (xmllint %1)").arg(code);
}

// What the tests compare of a manifest. `hrefs` and `files` run in parallel: index i in both
// belongs to the same second-level item. `error` stays empty when the XML was read to its end.
struct Manifest
{
    QString title; // the organisation's
    // "category: title | title …", a line per top-level item.
    QStringList tree;
    QStringList hrefs;          // the items' resources' href, in order
    QList<QStringList> files;   // their files
    QString error;
};

// Reads the manifest in one pass. Items name their resource by identifier only, so resources are
// collected in hashes and joined to the items after the loop, wherever in the file they stand.
Manifest readManifest(const QString &file)
{
    Manifest manifest;
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        manifest.error = QStringLiteral("no manifest");
        return manifest;
    }
    QXmlStreamReader xml(&source);
    QHash<QString, QString> hrefs;
    QHash<QString, QStringList> files;
    QStringList refs;
    // Identifier of the resource opened last; the file elements that follow are booked under it.
    QString resource;
    // 0 is outside the items, 1 inside a category, 2 inside an entry. The same title element means
    // something different at each of these levels.
    int depth = 0; // of items
    QStringList titles;
    QString category;
    while (!xml.atEnd()) {
        xml.readNext();
        // name() is the local name without its prefix, so the comparisons below hold whatever
        // prefix the manifest uses.
        const QString name = xml.name().toString();
        if (xml.isStartElement() && name == QLatin1String("item")) {
            ++depth;
            // Categories have no page of their own, so only second-level items contribute a
            // reference.
            if (depth == 2)
                refs << xml.attributes().value(QStringLiteral("identifierref")).toString();
        } else if (xml.isEndElement() && name == QLatin1String("item")) {
            // Closing an entry takes the depth from 2 to 1 and does nothing more; closing its
            // category reaches 0 and writes the line. With two titles under "Разное" that is
            // "Разное: Вопросы к экзамену | Список литературы". The titles are then cleared, or
            // they would run on into the next category.
            if (--depth == 0) {
                manifest.tree << category + QStringLiteral(": ") + titles.join(QStringLiteral(" | "));
                titles.clear();
            }
        } else if (xml.isStartElement() && name == QLatin1String("title")) {
            // readElementText() also consumes the title's end tag. A child element inside a title
            // is an error to it, so badly escaped markup in a title shows up in `error`.
            const QString text = xml.readElementText();
            if (depth == 0)
                manifest.title = text;
            else if (depth == 1)
                category = text;
            else
                titles << text;
        } else if (xml.isStartElement() && name == QLatin1String("resource")) {
            resource = xml.attributes().value(QStringLiteral("identifier")).toString();
            hrefs.insert(resource, xml.attributes().value(QStringLiteral("href")).toString());
        } else if (xml.isStartElement() && name == QLatin1String("file")) {
            // The first use of an identifier creates its list, and appending keeps document order,
            // which the tests rely on when they expect an item's page to come first.
            files[resource] << xml.attributes().value(QStringLiteral("href")).toString();
        }
    }
    // A syntax error makes atEnd() true and ends the loop, so the lists may hold only what came
    // before it.
    if (xml.hasError())
        manifest.error = xml.errorString();
    // An unknown reference yields an empty href and an empty file list instead of being skipped,
    // so the two lists stay aligned with the items.
    for (const QString &ref : std::as_const(refs)) {
        manifest.hrefs << hrefs.value(ref);
        manifest.files << files.value(ref);
    }
    return manifest;
}

// The sample course's tree as readManifest() words it, a constant per category: five lectures,
// three labs and two other entries, the ten that the tests below count on.
const QString lecturesItem = QStringLiteral("Лекции: Лекция 1. Введение в C++ | Лекция 2. Переменные и типы данных | Лекция 3. Управляющие "
                                        "конструкции | Лекция 4. Функции | Лекция 5. Массивы и указатели");
const QString labsItem = QStringLiteral("Лабораторные работы: Лабораторная работа 1. Линейные и разветвляющиеся программы | Лабораторная работа "
                                    "2. Циклические алгоритмы | Лабораторная работа 3. Функции и одномерные массивы");
const QString miscItem = QStringLiteral("Разное: Вопросы к экзамену | Список литературы");

} // namespace

// Each test builds a course folder of its own, so catalogue changes in one do not reach another. A
// slot ending in _data supplies the rows for the test of the same name, which then runs once per
// row.
class TestScormExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void packageHoldsTheVisibleEntriesInOrder_data();
    void packageHoldsTheVisibleEntriesInOrder();
    void validationCatchesABrokenManifest_data();
    void validationCatchesABrokenManifest();
    void everyLinkedFileAndTestIsInThePackage();
    void packageReadsBackAsTheCourse();
    void entryWithoutItsPageIsLeftOutAndNamed();
    void commandLineWritesThePackage();
    void failureLeavesNoFile_data();
    void failureLeavesNoFile();
    void administratorExportsFromTheMenu();
};

void TestScormExport::initTestCase()
{
    // Done once, before any test opens the main window, and left so for the whole run.
    BrowserPane::setEngineEnabled(false);
}

// Qt Test calls this after every test and row, also after one that failed. The menu test's save
// responder refers to a local variable of that test, so it must not stay installed once the test
// has returned.
void TestScormExport::cleanup()
{
    OpenDialog::setSaveResponder({});
    setHtmlFolder(QString());
}

// Catalogue changes made before the export, and the tree the manifest then
// holds.
void TestScormExport::packageHoldsTheVisibleEntriesInOrder_data()
{
    // The changes are SQL statements, run in order on the course's database before the data module
    // opens it.
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("lastHref");

    const QString sampleTitle = QStringLiteral("Электронный учебник: Основы программирования на C++");
    QTest::newRow("sample course") << QStringList() << sampleTitle << QStringList{lecturesItem, labsItem, miscItem}
                                   << QStringLiteral("misc/literature.html");
    // In SQL a doubled quote stands for one, so ''каждого''' ends as 'каждого' in the title. The
    // href keeps its query and fragment, though the file in the zip is plain misc/exam.html.
    QTest::newRow("markup characters in titles, page with query and fragment")
        << QStringList{QStringLiteral("UPDATE setup SET value = 'C++ <для \"всех\"> & ''каждого''' WHERE title = 'FM_TITLE'"),
                       QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Итоги <b> & \"кавычки\" ''одинарные''', "
                                      "'misc/exam.html?part=2#answers', 3)")}
        << QStringLiteral("C++ <для \"всех\"> & 'каждого'")
        << QStringList{lecturesItem, labsItem, miscItem + QStringLiteral(" | Итоги <b> & \"кавычки\" 'одинарные'")}
        << QStringLiteral("misc/exam.html?part=2#answers");
    // Type 2 holds the labs, and entries of type 4 are not exported. Moving all labs there empties
    // the category, whose heading must then vanish as well.
    QTest::newRow("an empty category left out")
        << QStringList{QStringLiteral("UPDATE files SET type = 4 WHERE type = 2")} << sampleTitle << QStringList{lecturesItem, miscItem}
        << QStringLiteral("misc/literature.html");
}

void TestScormExport::packageHoldsTheVisibleEntriesInOrder()
{
    QFETCH(QStringList, changes);
    QFETCH(QString, title);
    QFETCH(QStringList, tree);
    QFETCH(QString, lastHref);

    CourseDir course;
    copySamplePages(course);
    for (const QString &change : std::as_const(changes))
        course.exec(change);
    // The Cyrillic file name makes sure that writing the zip and handing its path to unzip work
    // outside ASCII.
    const QString zip = course.path() + QStringLiteral("/курс.zip");
    {
        DataModule data;
        const ScormExport::Summary summary = ScormExport::write(*DMDB, zip);
        // The two tests are those of lectures 2 and 3, which no row changes, so the number is the
        // same for each row.
        QCOMPARE(summary.tests, 2);
        QVERIFY(summary.skipped.isEmpty());
    }
    const QString folder = unpack(zip, course.path());
    QVERIFY(!folder.isEmpty());
    const QString errors = validationErrors(folder);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    const Manifest manifest = readManifest(folder + QStringLiteral("/imsmanifest.xml"));
    QVERIFY2(manifest.error.isEmpty(), qPrintable(manifest.error));
    QCOMPARE(manifest.title, title);
    QCOMPARE(manifest.tree, tree);
    // constFirst() and constLast() need a list that is not empty; the comparison of the trees
    // above has already made sure of that.
    QCOMPARE(manifest.hrefs.constFirst(), QStringLiteral("lectures/lecture1.html"));
    QCOMPARE(manifest.hrefs.constLast(), lastHref);
    // The hidden entries' pages are not even in the zip.
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/drafts/draft_lecture.html")));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/drafts/old_lab.html")));
}

// The validation the package passes checks both schemas: a manifest broken
// against either fails it.
void TestScormExport::validationCatchesABrokenManifest_data()
{
    // Each row is a text replacement in a manifest that was valid before. The replacements keep
    // the XML well formed, so only a schema can object.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("SCORM type outside the ADL schema's list") << QStringLiteral("adlcp:scormtype=\"asset\"")
                                                              << QStringLiteral("adlcp:scormtype=\"page\"");
    // Only the attribute's name changes and its value stays, so the complaint can concern nothing
    // but the undeclared name.
    QTest::newRow("attribute the ADL schema does not declare") << QStringLiteral("adlcp:scormtype=") << QStringLiteral("adlcp:kind=");
    QTest::newRow("file without href (IMS schema)") << QStringLiteral("<file href=") << QStringLiteral("<file name=");
}

void TestScormExport::validationCatchesABrokenManifest()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    CourseDir course;
    copySamplePages(course);
    const QString zip = exported(course);
    const QString folder = unpack(zip, course.path());
    QVERIFY(!folder.isEmpty());
    // The untouched manifest has to pass first. That also proves xmllint runs here; otherwise its
    // absence would look like a caught error at the end.
    QVERIFY(validationErrors(folder).isEmpty());
    QString manifest = QString::fromUtf8(contentsOf(folder + QStringLiteral("/imsmanifest.xml")));
    // Tells a text that no longer occurs in the manifest from a schema that lets the broken one
    // through.
    QVERIFY(manifest.contains(from));
    // replace() changes every occurrence. The copy lies beside the original, so the same both.xsd
    // and schema files apply to it.
    writeFile(folder + QStringLiteral("/broken.xml"), manifest.replace(from, to).toUtf8());
    QVERIFY(!validationErrors(folder, QStringLiteral("broken.xml")).isEmpty());
}

// Each item lists its page and every file the page uses, linked pages
// followed; all are in the zip as the course has them; the tests are beside
// them in gift/, byte for byte.
void TestScormExport::everyLinkedFileAndTestIsInThePackage()
{
    CourseDir course;
    copySamplePages(course);
    const QString html = course.path() + QStringLiteral("/html/");
    // A page whose links run two pages deep, to a picture in a folder of its
    // own, with a name that needs escaping in XML.
    writeFile(html + QStringLiteral("misc/a&b.html"),
              "<html><head><title>A</title><link rel=\"stylesheet\" href=\"../style.css\"></head>"
              "<body><a href=\"more/next.html#top\">next</a><a href=\"http://example.org/x.png\">web</a></body></html>");
    writeFile(html + QStringLiteral("misc/more/next.html"), "<html><body><img src=\"../../pics/deep.png?v=1\"></body></html>");
    // The byte 0x89 on its own is not valid UTF-8, so a copy that passed through text conversion
    // would differ from the original.
    writeFile(html + QStringLiteral("pics/deep.png"), "\x89PNG picture");
    course.exec(QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Связи', 'misc/a&b.html', 3)"));
    const QString zip = exported(course);
    const QString folder = unpack(zip, course.path());
    QVERIFY(!folder.isEmpty());
    QVERIFY(validationErrors(folder).isEmpty());
    const Manifest manifest = readManifest(folder + QStringLiteral("/imsmanifest.xml"));
    // The ten entries of the sample course and the one added above.
    QCOMPARE(manifest.files.size(), 11);
    // The page comes first. The link's #top and the picture's ?v=1 are gone from the names, and
    // the picture on the web is not listed.
    QCOMPARE(manifest.files.constLast(),
             (QStringList{QStringLiteral("misc/a&b.html"), QStringLiteral("style.css"), QStringLiteral("misc/more/next.html"),
                          QStringLiteral("pics/deep.png")}));
    for (qsizetype i = 0; i < manifest.files.size(); ++i) {
        const QStringList &files = manifest.files.at(i);
        // The file is the href without query and fragment: misc/exam.html?part=2#answers would
        // give misc/exam.html.
        QCOMPARE(files.constFirst(), manifest.hrefs.at(i).section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0));
        for (const QString &file : files) {
            // Checked apart from the comparison below, because two empty contents would be equal.
            QVERIFY2(!contentsOf(folder + QLatin1Char('/') + file).isEmpty(), qPrintable(file));
            QCOMPARE(contentsOf(folder + QLatin1Char('/') + file), contentsOf(html + file));
            // Every relative link of a page leads to a file listed with it.
            for (const QString &link : PageText::fromFile(html + file).links) {
                const QUrl url(link);
                if (!url.scheme().isEmpty() || url.path().isEmpty() || link.startsWith(QLatin1Char('/')))
                    continue;
                // Links are relative to the page's own folder. From misc/more/next.html,
                // ../../pics/deep.png gives misc/more/../../pics/deep.png, which cleans to
                // pics/deep.png, the form the manifest uses.
                const QString target = QDir::cleanPath(QFileInfo(file).path() + QLatin1Char('/') + url.path());
                QVERIFY2(files.contains(target), qPrintable(file + QStringLiteral(" → ") + target));
            }
        }
    }
    // Below gift/ a test keeps its path within html/, so html/tests/lecture2.gift is found as
    // gift/tests/lecture2.gift.
    for (const QString &test : {QStringLiteral("tests/lecture2.gift"), QStringLiteral("tests/lecture3.gift")}) {
        QVERIFY(!contentsOf(html + test).isEmpty());
        QCOMPARE(contentsOf(folder + QStringLiteral("/gift/") + test), contentsOf(html + test));
    }
}

// The package read back as an imported one is: the same titles in the same
// order, each under its category, each on its page.
void TestScormExport::packageReadsBackAsTheCourse()
{
    CourseDir course;
    copySamplePages(course);
    // This entry shares its page file with the exam questions but has a query and fragment; it
    // must come back as an item of its own.
    course.exec(QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Итоги <b> & \"кавычки\"', 'misc/exam.html?part=2#answers', 3)"));
    const QString zip = exported(course);
    // Here the program's own reader opens the zip, not the unzip tool the other tests use.
    const CoursePackage::Package package = ZipPackage::unpack(zip, course.path() + QStringLiteral("/unpacked"));
    QCOMPARE(package.format, CoursePackage::Format::Scorm12);
    QCOMPARE(package.title, QStringLiteral("Электронный учебник: Основы программирования на C++"));
    QStringList items;
    // One line per item: depth, title, page, and "|hidden" only for a hidden one, so an item
    // wrongly marked hidden fails the comparison. Title, page and mark go in through one arg()
    // call, so a percent sign in a title is not taken for a placeholder.
    for (const CoursePackage::Item &item : package.items)
        items << QStringLiteral("%1|%2|%3%4").arg(item.depth).arg(item.title, item.page, item.hidden ? QStringLiteral("|hidden") : QString());
    // A category has depth 0 and no page, hence the bar at its end; its entries follow it at depth
    // 1.
    QCOMPARE(items, (QStringList{
                        QStringLiteral("0|Лекции|"),
                        QStringLiteral("1|Лекция 1. Введение в C++|lectures/lecture1.html"),
                        QStringLiteral("1|Лекция 2. Переменные и типы данных|lectures/lecture2.html"),
                        QStringLiteral("1|Лекция 3. Управляющие конструкции|lectures/lecture3.html"),
                        QStringLiteral("1|Лекция 4. Функции|lectures/lecture4.html"),
                        QStringLiteral("1|Лекция 5. Массивы и указатели|lectures/lecture5.html"),
                        QStringLiteral("0|Лабораторные работы|"),
                        QStringLiteral("1|Лабораторная работа 1. Линейные и разветвляющиеся программы|labs/lab1.html"),
                        QStringLiteral("1|Лабораторная работа 2. Циклические алгоритмы|labs/lab2.html"),
                        QStringLiteral("1|Лабораторная работа 3. Функции и одномерные массивы|labs/lab3.html"),
                        QStringLiteral("0|Разное|"),
                        QStringLiteral("1|Вопросы к экзамену|misc/exam.html"),
                        QStringLiteral("1|Список литературы|misc/literature.html"),
                        QStringLiteral("1|Итоги <b> & \"кавычки\"|misc/exam.html?part=2#answers"),
                    }));
}

// An entry whose page is gone does not stop the export: it is left out of
// the package, and the message names it.
void TestScormExport::entryWithoutItsPageIsLeftOutAndNamed()
{
    CourseDir course;
    copySamplePages(course);
    course.exec(QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Пропавшая', 'lectures/gone.html', 1)"));
    const QString zip = course.path() + QStringLiteral("/course.zip");
    QString said;
    {
        DataModule data;
        said = ScormExport::describe(ScormExport::write(*DMDB, zip), zip);
    }
    // Only the end is compared, as describe() is also given the zip's path, which differs from run
    // to run. The count stays at 10 because the added entry is not included, and the missing file
    // is named by its path in the catalogue.
    QVERIFY2(said.endsWith(QStringLiteral("записей: 10, файлов страниц: 13, тестов GIFT в папке gift/ архива: 2\n"
                                          "Не вошли в архив:\nlectures/gone.html — файл не найден")),
             qPrintable(said));
    const QString folder = unpack(zip, course.path());
    QVERIFY(!folder.isEmpty());
    QVERIFY(validationErrors(folder).isEmpty());
    QCOMPARE(readManifest(folder + QStringLiteral("/imsmanifest.xml")).tree, (QStringList{lecturesItem, labsItem, miscItem}));
}

// Runs the built program as a process of its own, so its arguments, exit code and printed message
// are tested along with the export.
void TestScormExport::commandLineWritesThePackage()
{
    CourseDir course;
    copySamplePages(course);
    // A folder apart from the course, so that the listing below shows exactly what the export
    // created.
    QTemporaryDir out;
    const QString zip = out.filePath(QStringLiteral("курс.zip"));
    QString output;
    QCOMPARE(run(QStringLiteral(TEXTBOOK_PROGRAM), {QStringLiteral("--export-scorm"), course.path(), zip}, out.path(), &output), 0);
    QVERIFY2(output.contains(QStringLiteral("Курс записан в «%1» (SCORM 1.2): записей: 10").arg(zip)), qPrintable(output));
    // Must come before unpack(), which adds its own folder here. The zip being the only entry
    // shows that no working file was left beside it.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("курс.zip")});
    const QString folder = unpack(zip, out.path());
    QVERIFY(!folder.isEmpty());
    QCOMPARE(readManifest(folder + QStringLiteral("/imsmanifest.xml")).tree, (QStringList{lecturesItem, labsItem, miscItem}));
}

// A failed export says why on standard error, ends with 1 and leaves the
// output's folder as it was: nothing new, an older file unchanged.
void TestScormExport::failureLeavesNoFile_data()
{
    QTest::addColumn<QString>("output");     // inside the output folder
    QTest::addColumn<bool>("courseDatabase"); // the course folder has its db.mdb
    QTest::addColumn<QString>("error");
    // The error texts are fragments, since the full messages contain temporary paths. The folder
    // old.zip and the file kept.zip are made by the test itself; the folder "missing" is never
    // made.
    QTest::newRow("output is a folder") << QStringLiteral("old.zip") << true << QStringLiteral("old.zip»: это папка");
    QTest::newRow("output's folder missing") << QStringLiteral("missing/out.zip") << true << QStringLiteral("out.zip»: папки «");
    QTest::newRow("no course database, older file kept") << QStringLiteral("kept.zip") << false << QStringLiteral("нет файла базы данных");
}

void TestScormExport::failureLeavesNoFile()
{
    QFETCH(QString, output);
    QFETCH(bool, courseDatabase);
    QFETCH(QString, error);
    CourseDir course;
    copySamplePages(course);
    if (!courseDatabase)
        QVERIFY(QFile::remove(course.databasePath()));
    QTemporaryDir out;
    // Both are created for every row, whichever one it aims at, so the expected listing at the end
    // is the same for all.
    QVERIFY(QDir(out.path()).mkdir(QStringLiteral("old.zip")));
    writeFile(out.filePath(QStringLiteral("kept.zip")), "an older export");
    QString said;
    // Exactly 1 is expected: run() gives -1 for a crash or a timeout, so neither passes for an
    // orderly refusal.
    QCOMPARE(run(QStringLiteral(TEXTBOOK_PROGRAM), {QStringLiteral("--export-scorm"), course.path(), out.filePath(output)}, out.path(), &said),
             1);
    QVERIFY2(said.contains(error), qPrintable(said));
    // Hidden entries and subfolders are included, so a leftover with a dot name, a file put into
    // old.zip or a newly made "missing" folder would show up.
    QDirIterator left(out.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList files;
    while (left.hasNext())
        files << QDir(out.path()).relativeFilePath(left.next());
    // The iterator promises no order, so the names are sorted before they are compared.
    files.sort();
    QCOMPARE(files, (QStringList{QStringLiteral("kept.zip"), QStringLiteral("old.zip")}));
    // In the last row this file is the output itself; it would be changed if the export opened it
    // for writing before finding that the database is missing.
    QCOMPARE(contentsOf(out.filePath(QStringLiteral("kept.zip"))), QByteArray("an older export"));
}

// "Сервис → Экспортировать курс…" is there for the administrator only; the
// name typed without ".zip" gets it.
void TestScormExport::administratorExportsFromTheMenu()
{
    CourseDir course;
    copySamplePages(course);
    // Gives the administrator a known password, before the program starts on this course, for the
    // login below.
    course.exec(QStringLiteral("UPDATE setup SET value = 'secret' WHERE title = 'FM_PASS'"));
    DialogRecorder dialogs;
    Textbook textbook;
    // The action is found by its object name; the check that follows stops the test before a null
    // pointer is used.
    auto *exportCourse = FRMMain->findChild<QAction *>(QStringLiteral("N16"));
    QVERIFY(exportCourse);
    QVERIFY(!exportCourse->isEnabled());
    Drive::logIn(QStringLiteral("admin"), QStringLiteral("secret"));
    QVERIFY(exportCourse->isEnabled());
    // Drops whatever the start and the login may have shown, so the count of one below concerns
    // the export alone.
    dialogs.clear();

    const QString zip = course.path() + QStringLiteral("/для Moodle");
    // The responder answers in place of the save dialog. It holds `zip` by reference, which is
    // valid only until this test returns.
    OpenDialog::setSaveResponder([&zip] { return zip; });
    exportCourse->trigger();
    QCOMPARE(dialogs.texts().size(), 1);
    // The message must name the file with the added ending, and unpacking that same name below
    // proves that it was written there.
    QVERIFY2(dialogs.texts().constFirst().startsWith(QStringLiteral("Курс записан в «%1.zip»").arg(zip)), qPrintable(dialogs.texts().constFirst()));
    const QString folder = unpack(zip + QStringLiteral(".zip"), course.path());
    QVERIFY(!folder.isEmpty());
    QCOMPARE(readManifest(folder + QStringLiteral("/imsmanifest.xml")).tree, (QStringList{lecturesItem, labsItem, miscItem}));

    // Cancelled: nothing written, nothing said.
    dialogs.clear();
    // Replaces the first responder, so the same action now runs in the same session with the
    // dialog left without a choice.
    OpenDialog::setSaveResponder([] { return QString(); });
    exportCourse->trigger();
    QVERIFY(dialogs.texts().isEmpty());
}

// The main window and its actions need an application object, which this main function creates
// before it runs the tests. The class with Q_OBJECT is declared in this source file and not in a
// header, so its moc code is included after it.
QTEST_MAIN(TestScormExport)
#include "tst_scormexport.moc"

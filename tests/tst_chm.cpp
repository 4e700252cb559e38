// HTML Help files as courses: the contents file read as the table of
// contents, the pages unpacked and read in the file's own code page, and
// damaged or hostile files refused with nothing left behind.

#include "data/chmpackage.h"
#include "data/errors.h"
#include "data/pagetext.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(PACKAGE_FIXTURES "/") + name;
}

// `bytes` with `from`, which it must hold once, replaced by `to`.
QByteArray replaced(QByteArray bytes, const QByteArray &from, const QByteArray &to)
{
    if (bytes.count(from) != 1)
        qFatal("the fixture does not hold %s once", from.toHex().constData());
    return bytes.replace(from, to);
}

// An item as one line: "title|depth|page".
QStringList describe(const QList<CoursePackage::Item> &items)
{
    QStringList lines;
    for (const CoursePackage::Item &item : items)
        lines << u"%1|%2|%3"_s.arg(item.title).arg(item.depth).arg(item.page);
    return lines;
}

// Restores the default bounds when a test ends, however it ends.
struct LimitsGuard
{
    ChmPackage::Limits saved = ChmPackage::limits();
    ~LimitsGuard() { ChmPackage::setLimits(saved); }
};

} // namespace

class TestChm : public QObject
{
    Q_OBJECT

private slots:
    void packages_data();
    void packages();
    void ownCharsetKept();
    void refused_data();
    void refused();
    void existingFolderKept();
};

void TestChm::packages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("items");
    // The first heading of each item's page as the pane and the search read
    // it; empty for an item without a page.
    QTest::addColumn<QStringList>("headings");

    // Its contents file lies in a folder and names the pages from there.
    const QByteArray english = contentsOf(fixture(u"example.chm"_s));
    const QStringList englishItems{u"page 1|0|page 1.html"_s, u"page 2|0|page 2.html"_s};
    const QStringList englishHeadings{u"Page 1"_s, u"Page 2"_s};
    QTest::newRow("English, contents in a folder") << english << u"test1"_s << englishItems << englishHeadings;
    // #SYSTEM is stored plainly: its name of the contents file is changed in
    // place, and the .hhc there is found all the same.
    const QByteArray unnamed = replaced(english,
                                        QByteArray("\x20\x00"
                                                   "Documents/",
                                                   12),
                                        QByteArray("\x20\x00"
                                                   "Dokuments/",
                                                   12));
    QTest::newRow("contents file not where #SYSTEM says") << unnamed << u"test1"_s << englishItems << englishHeadings;
    // Russian in windows-1251: a heading without a page, a page named in
    // another case, through the CHM's own name, with a backslash; a web
    // address.
    const QByteArray russian = contentsOf(fixture(u"russian-chm/russian.chm"_s));
    const QString russianTitle = u"Учебник по теории множеств"_s;
    const QStringList russianItems{u"Введение|0|vvedenie.htm"_s,
                                   u"Глава 1. Множества & операции|0|"_s,
                                   u"Операции над множествами|1|glava1/operacii.htm#obiedinenie"_s,
                                   u"Задачи|1|glava1/zadachi.htm"_s,
                                   u"Страница в UTF-8|1|glava1/utf8.htm"_s,
                                   u"Сайт кафедры|0|"_s};
    const QStringList russianHeadings{u"Введение в теорию множеств"_s, QString(), u"Операции над множествами"_s, u"Задачи к главе 1"_s,
                                      u"Страница в UTF-8"_s,           QString()};
    QTest::newRow("Russian, windows-1251") << russian << russianTitle << russianItems << russianHeadings;
    // #SYSTEM's language record (code 4) turned into one nobody reads: the
    // language comes from the file's header.
    const QByteArray headerOnly = replaced(russian, QByteArray("\x04\x00\x24\x00\x19\x04", 6), QByteArray("\x63\x00\x24\x00\x19\x04", 6));
    QTest::newRow("language in the header only") << headerOnly << russianTitle << russianItems << russianHeadings;
    // windows-1252, which a page naming no character set is not read in
    // unless told.
    QTest::newRow("German, windows-1252") << contentsOf(fixture(u"german-chm/german.chm"_s)) << u"Übungen zur Physik"_s
                                          << QStringList{u"Größen und Maße|0|groessen.htm"_s} << QStringList{u"Größen und Maße"_s};
}

void TestChm::packages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    QFETCH(QStringList, items);
    QFETCH(QStringList, headings);
    QTemporaryDir temporary;
    const QString file = temporary.filePath(u"book.chm"_s);
    writeFile(file, bytes);
    const QString folder = temporary.filePath(u"course"_s);

    QVERIFY(ChmPackage::isChm(file));
    const CoursePackage::Package package = ChmPackage::unpack(file, folder);
    QCOMPARE(package.format, CoursePackage::Format::Chm);
    QCOMPARE(package.title, title);
    QCOMPARE(package.folder, folder);
    QCOMPARE(describe(package.items), items);
    QStringList read;
    for (const CoursePackage::Item &item : package.items) {
        const QString page = item.page.section(u'#', 0, 0);
        read << (page.isEmpty() ? QString() : PageText::fromFile(folder + u'/' + page).heading);
    }
    QCOMPARE(read, headings);
    // The compiler's own files stay inside.
    QVERIFY(!QFile::exists(folder + u"/#SYSTEM"_s));
}

// A page that names its character set, or is UTF-8, is unpacked as it is.
void TestChm::ownCharsetKept()
{
    QTemporaryDir temporary;
    const QString folder = temporary.filePath(u"course"_s);
    ChmPackage::unpack(fixture(u"russian-chm/russian.chm"_s), folder);
    for (const QString &page : {u"glava1/zadachi.htm"_s, u"glava1/utf8.htm"_s})
        QCOMPARE(contentsOf(folder + u'/' + page), contentsOf(fixture(u"russian-chm/"_s + page)));
}

void TestChm::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("maxFiles");
    QTest::addColumn<QString>("message");

    const QByteArray chm = contentsOf(fixture(u"example.chm"_s));
    const ChmPackage::Limits limits;
    const QString damaged = u"Файл «%1» не является справкой CHM или повреждён"_s;
    QTest::newRow("not a CHM") << QByteArray("<html><body>Page</body></html>") << limits.bytes << limits.files << damaged;
    QTest::newRow("header only") << chm.first(0x60) << limits.bytes << limits.files << damaged;
    QTest::newRow("cut in half") << chm.first(chm.size() / 2) << limits.bytes << limits.files << damaged;
    // The directory's names are stored plainly: a name is changed in place.
    const QByteArray up = replaced(chm, "/page 1.html", "/../page.htm");
    QTest::newRow("name leaving the folder") << up << limits.bytes << limits.files
                                             << u"В файле «%1» есть файл с недопустимым именем «/../page.htm»"_s;
    const QByteArray empty = replaced(chm, "/page 1.html", "//age 1.html");
    QTest::newRow("empty part of a name") << empty << limits.bytes << limits.files
                                          << u"В файле «%1» есть файл с недопустимым именем «//age 1.html»"_s;
    const QByteArray noContents = replaced(chm, "/Documents/Table of Contents.hhc", "/Documents/Table of Contents.txt");
    QTest::newRow("no contents file") << noContents << limits.bytes << limits.files << u"В справке «%1» нет оглавления (файла .hhc)"_s;
    // Its three files hold 917 bytes.
    QTest::newRow("too big") << chm << qint64(512) << limits.files
                             << u"Файл «%1» распаковывается больше чем в 512 байт: такой курс не открывается"_s;
    QTest::newRow("too many files") << chm << limits.bytes << 2 << u"В файле «%1» больше 2 файлов: такой курс не открывается"_s;
}

void TestChm::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, maxBytes);
    QFETCH(int, maxFiles);
    QFETCH(QString, message);
    LimitsGuard guard;
    ChmPackage::setLimits({maxBytes, maxFiles});
    QTemporaryDir temporary;
    const QString file = temporary.filePath(u"book.chm"_s);
    writeFile(file, bytes);
    const QString folder = temporary.filePath(u"book"_s);

    try {
        ChmPackage::unpack(file, folder);
        QFAIL("unpacked");
    } catch (const Error &error) {
        QCOMPARE(error.message(), message.arg(QDir::toNativeSeparators(file)));
    }
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{u"book.chm"_s});
}

// A folder that is there already is not the unpacking's to remove.
void TestChm::existingFolderKept()
{
    QTemporaryDir temporary;
    const QString folder = temporary.filePath(u"course"_s);
    QVERIFY(QDir().mkdir(folder));
    writeFile(folder + u"/notes.txt"_s, "notes");

    QVERIFY_THROWS_EXCEPTION(Error, ChmPackage::unpack(fixture(u"example.chm"_s), folder));
    QCOMPARE(contentsOf(folder + u"/notes.txt"_s), QByteArray("notes"));
}

QTEST_GUILESS_MAIN(TestChm)
#include "tst_chm.moc"

// Courses made by other programs, read from their zips: SCORM and IMS
// packages and EPUB books as their authors' programs wrote them, small ones
// made here for what those leave out, and hostile archives that must be
// refused without a byte left on disk.
#include "data/errors.h"
#include "data/pagetext.h"
#include "data/ziparchive.h"
#include "data/zippackage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <zip.h>

using CoursePackage::Format;
using CoursePackage::Package;
using namespace Qt::StringLiterals;

namespace {

// PACKAGE_FIXTURES is a string literal supplied by the build and joined to the slash by the
// compiler; without it this file does not compile.
QString fixture(const QString &name)
{
    return QStringLiteral(PACKAGE_FIXTURES "/") + name;
}

// Filled by position throughout the file, so the order of the fields matters. A name ending in "/"
// makes a directory, and its bytes are then ignored.
struct Entry
{
    QByteArray name; // as stored
    QByteArray bytes;
    zip_uint32_t mode = 0; // a unix mode for the external attributes, if any
    // Says how libzip is to take the name's bytes. Given as CP437, they are stored without the
    // mark for UTF-8, as names_data() needs.
    zip_flags_t encoding = ZIP_FL_ENC_UTF_8;
    bool encrypted = false;
};

// A zip written with libzip, names stored byte for byte.
void writeZip(const QString &path, const QList<Entry> &entries)
{
    // A failed check in here leaves only this function, and the caller carries on; names()
    // therefore asks whether the test has already failed. `entries` has to live until zip_close(),
    // which is when libzip reads the buffers.
    int code = 0;
    // Truncating starts an empty archive even when a file of that name is already there.
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    QVERIFY(zip);
    for (const Entry &entry : entries) {
        zip_int64_t index;
        if (entry.name.endsWith('/')) {
            index = zip_dir_add(zip, entry.name.constData(), entry.encoding);
        } else {
            // The last argument, 0, leaves the buffer with the QByteArray: libzip neither copies
            // it nor frees it.
            zip_source_t *source = zip_source_buffer(zip, entry.bytes.constData(), zip_uint64_t(entry.bytes.size()), 0);
            index = zip_file_add(zip, entry.name.constData(), source, entry.encoding);
        }
        QVERIFY2(index >= 0, zip_strerror(zip));
        // A unix mode sits in the upper 16 bits of the external attributes, so 0120777 (a symbolic
        // link) is shifted there. Entries with mode 0 keep libzip's own attributes.
        if (entry.mode)
            QCOMPARE(zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, entry.mode << 16), 0);
        if (entry.encrypted)
            QCOMPARE(zip_file_set_encryption(zip, zip_uint64_t(index), ZIP_EM_AES_256, "secret"), 0);
    }
    // The archive is written only now, so errors in the sources or the encryption also come out
    // here.
    QVERIFY2(zip_close(zip) == 0, zip_strerror(zip));
}

QList<Entry> textEntries(const QList<std::pair<const char *, QString>> &files)
{
    QList<Entry> entries;
    for (const auto &[name, text] : files)
        entries << Entry{name, text.toUtf8()};
    return entries;
}

// Title and heading are separate arguments so that a test can tell which of them was read from the
// page.
QString page(const QString &title, const QString &heading)
{
    return QStringLiteral("<html><head><title>%1</title></head><body><h1>%2</h1></body></html>").arg(title, heading);
}

// A plain IMS content package: two organisations (the second the default),
// xml:base on the resources, parameters on an address with a fragment, a
// backslash in an address, a hidden item and a heading item without a page.
void writeContentPackage(const QString &path)
{
    // The addresses are built from the outside in. For r1, "pages/" and "mech/" come before
    // "newton.html#top", and the item's "?step=2" goes in front of the fragment:
    // pages/mech/newton.html?step=2#top. For r2 the backslash becomes a slash and %20 a space,
    // then "#end" is added for i4: pages/sub/Optics one.html#end.
    const QString manifest = QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>\n"
"<manifest identifier='m' xmlns='http://www.imsglobal.org/xsd/imscp_v1p1'>\n"
"  <organizations default='main'>\n"
"    <organization identifier='other'><title>Не эта</title>\n"
"      <item identifier='x' identifierref='r1'><title>Чужой пункт</title></item>\n"
"    </organization>\n"
"    <organization identifier='main'><title>Курс физики</title>\n"
"      <item identifier='i1'><title>Механика</title>\n"
"        <item identifier='i2' identifierref='r1' parameters='?step=2'><title>Законы Ньютона</title></item>\n"
"        <item identifier='i3' identifierref='r2' isvisible='false'><title>Черновик</title></item>\n"
"      </item>\n"
"      <item identifier='i4' identifierref='r2' parameters='#end'><title>Оптика</title></item>\n"
"    </organization>\n"
"  </organizations>\n"
"  <resources xml:base='pages/'>\n"
"    <resource identifier='r1' type='webcontent' href='newton.html#top' xml:base='mech/'/>\n"
"    <resource identifier='r2' type='webcontent' href='sub\\Optics%20one.html'/>\n"
"  </resources>\n"
"</manifest>");
    // The pages are stored under the decoded addresses, so a wrongly resolved one would find no
    // file.
    writeZip(path, textEntries({{"imsmanifest.xml", manifest},
                                {"pages/mech/newton.html", page(QStringLiteral("Ньютон"), QStringLiteral("Три закона"))},
                                {"pages/sub/Optics one.html", page(QStringLiteral("Оптика"), QStringLiteral("Свет"))}}));
}

// An EPUB 2 book: toc.ncx (unless another is given) with a nested point and
// points out of document order, and a chapter in the spine that the table of
// contents leaves out.
QList<Entry> epub2(const QString &otherNcx = QString())
{
    // The container names the package file, and addresses in that file count from its folder:
    // text/one.xhtml becomes OEBPS/text/one.xhtml.
    const QString container = QStringLiteral("<?xml version='1.0'?>\n"
"<container version='1.0' xmlns='urn:oasis:names:tc:opendocument:xmlns:container'>\n"
"  <rootfiles><rootfile full-path='OEBPS/content.opf' media-type='application/oebps-package+xml'/></rootfiles>\n"
"</container>");
    // c3 is in the spine but has no point in toc.ncx, so it can reach the items only through the
    // spine.
    const QString opf = QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>\n"
"<package xmlns='http://www.idpf.org/2007/opf' version='2.0' unique-identifier='id'>\n"
"  <metadata xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title>Сборник задач</dc:title></metadata>\n"
"  <manifest>\n"
"    <item id='ncx' href='toc.ncx' media-type='application/x-dtbncx+xml'/>\n"
"    <item id='c1' href='text/one.xhtml' media-type='application/xhtml+xml'/>\n"
"    <item id='c2' href='text/two.xhtml' media-type='application/xhtml+xml'/>\n"
"    <item id='c3' href='text/three.xhtml' media-type='application/xhtml+xml'/>\n"
"  </manifest>\n"
"  <spine toc='ncx'><itemref idref='c1'/><itemref idref='c2'/><itemref idref='c3'/></spine>\n"
"</package>");
    // The point with playOrder 3 is written first. The items are expected in the order 1, 2, 3,
    // that is the first chapter, its nested task, then the second chapter.
    const QString ncx = QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>\n"
"<ncx xmlns='http://www.daisy.org/z3986/2005/ncx/' version='2005-1'>\n"
"  <navMap>\n"
"    <navPoint id='b' playOrder='3'><navLabel><text>Вторая глава</text></navLabel><content src='text/two.xhtml'/></navPoint>\n"
"    <navPoint id='a' playOrder='1'><navLabel><text>Первая глава</text></navLabel><content src='text/one.xhtml'/>\n"
"      <navPoint id='a1' playOrder='2'><navLabel><text>Задача 1</text></navLabel><content src='text/one.xhtml#t1'/></navPoint>\n"
"    </navPoint>\n"
"  </navMap>\n"
"</ncx>");
    // Titles and headings differ for the first two chapters, so the heading expected in
    // packages_data() cannot come from the title.
    const auto xhtml = [](const QString &title, const QString &heading) {
        return QStringLiteral("<?xml version='1.0' encoding='UTF-8'?><html xmlns='http://www.w3.org/1999/xhtml'><head><title>%1</title></head><body><h1>%2</h1></body></html>")
            .arg(title, heading);
    };
    // The mimetype goes first, where the EPUB container format wants it.
    QList<Entry> entries{Entry{"mimetype", "application/epub+zip"}};
    entries += textEntries({{"META-INF/container.xml", container},
                            {"OEBPS/content.opf", opf},
                            {"OEBPS/toc.ncx", otherNcx.isEmpty() ? ncx : otherNcx},
                            {"OEBPS/text/one.xhtml", xhtml(QStringLiteral("Один"), QStringLiteral("Задачи на движение"))},
                            {"OEBPS/text/two.xhtml", xhtml(QStringLiteral("Два"), QStringLiteral("Задачи на работу"))},
                            {"OEBPS/text/three.xhtml", xhtml(QStringLiteral("Ответы"), QStringLiteral("Ответы"))}});
    return entries;
}

QStringList entriesOf(const QString &folder)
{
    // Hidden and System are asked for too, so that dot files, pipes, devices and links to nowhere
    // are listed. Without them a leftover of a hostile archive could go unnoticed.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Rewrites the headers of a one-entry zip: `local` on the local header,
// `central` on the central directory's.
void patchHeaders(const QString &path, const std::function<void(char *local, char *central)> &patch)
{
    // Takes the first local header and the first central one. They belong to the same entry when
    // the first file added is the one meant, so an archive with more entries works for its first.
    // The patch must keep the length, since the offsets stored in the zip are not updated.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype local = bytes.indexOf(QByteArray("PK\x03\x04", 4));
    const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
    QVERIFY(local >= 0 && central > local);
    patch(bytes.data() + local, bytes.data() + central);
    file.seek(0);
    file.write(bytes);
}

// The sizes a bomb's maker writes.
void lieAboutSize(const QString &path, quint32 size)
{
    patchHeaders(path, [size](char *local, char *central) {
        // The uncompressed size is 22 bytes into a local header and 24 into a central one. Both
        // are changed so that they agree: with size 10 the headers promise 10 bytes while
        // megabytes come out, and only counting the real output can notice it.
        qToLittleEndian(size, local + 22);
        qToLittleEndian(size, central + 24);
    });
}

// Names in UTF-8 without the flag that says so, as old programs write them.
void clearUtf8Flag(const QString &path)
{
    patchHeaders(path, [](char *local, char *central) {
        // Bit 11 (0x0800) of the general flags says that a name is UTF-8; the flags are at 6 in
        // the local header and at 8 in the central one. The name's bytes stay as they are.
        qToLittleEndian<quint16>(qFromLittleEndian<quint16>(local + 6) & ~0x0800, local + 6);
        qToLittleEndian<quint16>(qFromLittleEndian<quint16>(central + 8) & ~0x0800, central + 8);
    });
}

} // namespace

// Lets Qt's meta-type system hold an Entry, as the test data has columns of QList<Entry>.
Q_DECLARE_METATYPE(Entry)

class TestPackages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void packages_data();
    void packages();
    void hostileArchives_data();
    void hostileArchives();
    void names_data();
    void names();
    void formats_data();
    void formats();

private:
    // One folder for all tests, emptied by init() before each. Its path stays the same, so the
    // data functions may build paths from it before init() has run.
    QTemporaryDir m_dir;
};

void TestPackages::init()
{
    // The limits are shared by all archives, and hostileArchives() tightens them, so they are set
    // again before each test. In order: total bytes unpacked, number of files, and ratio of
    // unpacked to packed size. The qint64 is needed because 2 GB is 2147483648, one more than an
    // int holds.
    ZipArchive::setLimits({qint64(2) * 1024 * 1024 * 1024, 100000, 2000});
    QVERIFY(m_dir.isValid());
    for (const QString &name : entriesOf(m_dir.path()))
        QVERIFY(QFileInfo(m_dir.filePath(name)).isDir() ? QDir(m_dir.filePath(name)).removeRecursively()
                                                       : QFile::remove(m_dir.filePath(name)));
}

void TestPackages::packages_data()
{
    // A path to a fixture, or one of the words "cp" and "epub2", for which packages() writes the
    // archive itself.
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("title");
    // Counts all items, while `first` lists only as many from the start as are worth spelling out.
    QTest::addColumn<int>("count");
    // The first items, as u"depth title [page]"_s.
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("hidden"); // every hidden item's title
    QTest::addColumn<QString>("lastTitle");
    QTest::addColumn<QString>("firstHeading"); // of the first item with a page

    QTest::newRow("SCORM 1.2, one SCO")
        << fixture(u"singlesco_scorm12.zip"_s) << int(Format::Scorm12) << u"Golf Explained - CP Single SCO"_s << 1
        << QStringList{u"0 Golf Explained [shared/launchpage.html]"_s} << QStringList() << u"Golf Explained"_s << u"Not implemented yet"_s;
    // A heading item without a page shows empty brackets, and an item's parameters stay part of
    // its page's address.
    QTest::newRow("SCORM 1.2, a tree with parameters")
        << fixture(u"RuntimeMinimumCalls_SCORM12.zip"_s) << int(Format::Scorm12)
        << u"Golf Explained - Minimum Run-time Calls"_s << 22
        << QStringList{u"0 Playing the Game []"_s, u"1 How to Play [Playing/Playing.html]"_s, u"1 Par? [Playing/Par.html]"_s,
                       u"1 Keeping Score [Playing/Scoring.html]"_s, u"1 Other Scoring Systems [Playing/OtherScoring.html]"_s,
                       u"1 The Rules of Golf [Playing/RulesOfGolf.html]"_s,
                       u"1 Playing Golf Quiz [shared/assessmenttemplate.html?questions=Playing]"_s, u"0 Etiquette []"_s}
        << QStringList() << u"Having Fun Quiz"_s << u"Play of the game"_s;
    QTest::newRow("SCORM 2004")
        << fixture(u"RuntimeBasicCalls_SCORM20043rdEdition.zip"_s) << int(Format::Scorm2004)
        << u"Golf Explained - Run-time Basic Calls"_s << 1 << QStringList{u"0 Golf Explained [shared/launchpage.html]"_s}
        << QStringList() << u"Golf Explained"_s << u""_s;
    // The 4 items come from the default organisation alone, though it is the second in the
    // manifest. The hidden item is kept, counted and marked, not dropped.
    QTest::newRow("IMS content package, made here")
        << u"cp"_s << int(Format::ContentPackage) << u"Курс физики"_s << 4
        << QStringList{u"0 Механика []"_s, u"1 Законы Ньютона [pages/mech/newton.html?step=2#top]"_s,
                       u"1 Черновик [pages/sub/Optics one.html]"_s, u"0 Оптика [pages/sub/Optics one.html#end]"_s}
        << QStringList{u"Черновик"_s}
        << u"Оптика"_s << u"Три закона"_s;
    // Depth 2 occurs only in the last row listed, so the nesting is followed further than one
    // level.
    QTest::newRow("EPUB 3, nested navigation")
        << fixture(u"accessible_epub_3.epub"_s) << int(Format::Epub) << u"Accessible EPUB 3"_s << 52
        << QStringList{u"0 Preface [EPUB/pr01.xhtml]"_s, u"1 Conventions Used in This Book [EPUB/pr01.xhtml#I_sect1_d1e137]"_s,
                       u"1 Using Code Examples [EPUB/pr01s02.xhtml]"_s, u"1 Safari® Books Online [EPUB/pr01s03.xhtml]"_s,
                       u"1 How to Contact Us [EPUB/pr01s04.xhtml]"_s, u"1 Acknowledgments [EPUB/pr01s05.xhtml]"_s,
                       u"0 1. Introduction [EPUB/ch01.xhtml]"_s, u"1 The Digital Famine [EPUB/ch01.xhtml#_the_digital_famine]"_s,
                       u"1 Accessibility and Usability [EPUB/ch01s02.xhtml]"_s,
                       u"0 2. Building a Better EPUB: Fundamental Accessibility [EPUB/ch02.xhtml]"_s,
                       u"1 A Solid Foundation: Structure and Semantics [EPUB/ch02.xhtml#_a_solid_foundation_structure_and_semantics]"_s,
                       u"2 Data Integrity [EPUB/ch02.xhtml#_data_integrity]"_s}
        << QStringList() << u"Colophon"_s << u"Preface"_s;
    QTest::newRow("EPUB 3, MathML")
        << fixture(u"linear-algebra.epub"_s) << int(Format::Epub) << u"A First Course in Linear Algebra"_s << 94
        << QStringList{u"0 A First Course in Linear Algebra [EPUB/xhtml/titlepage.xhtml]"_s, u"0 Copyright [EPUB/xhtml/copyright.xhtml]"_s}
        << QStringList() << u"Chapter 22. Definitions"_s << u"A First Course in Linear Algebra"_s;
    // Three items come from the table of contents, and the fourth is the chapter found only in the
    // spine, put at the end at depth 0.
    QTest::newRow("EPUB 2 with toc.ncx, made here")
        << u"epub2"_s << int(Format::Epub) << u"Сборник задач"_s << 4
        << QStringList{u"0 Первая глава [OEBPS/text/one.xhtml]"_s, u"1 Задача 1 [OEBPS/text/one.xhtml#t1]"_s,
                       u"0 Вторая глава [OEBPS/text/two.xhtml]"_s, u"0 Ответы [OEBPS/text/three.xhtml]"_s}
        << QStringList() << u"Ответы"_s << u"Задачи на движение"_s;
}

void TestPackages::packages()
{
    QFETCH(QString, file);
    QFETCH(int, format);
    QFETCH(QString, title);
    QFETCH(int, count);
    QFETCH(QStringList, first);
    QFETCH(QStringList, hidden);
    QFETCH(QString, lastTitle);
    QFETCH(QString, firstHeading);

    // The word is replaced by the real path in the same expression that writes the archive, so
    // from here on `file` is a path in each case.
    if (file == QLatin1String("cp"))
        writeContentPackage(file = m_dir.filePath(QStringLiteral("физика.zip")));
    else if (file == QLatin1String("epub2"))
        writeZip(file = m_dir.filePath(QStringLiteral("задачи.epub")), epub2());
    // The format is recognised from the archive alone, before anything is unpacked, and must agree
    // with what unpack() reports.
    QCOMPARE(int(ZipPackage::formatOf(file)), format);

    const QString folder = m_dir.filePath(QStringLiteral("course"));
    const Package package = ZipPackage::unpack(file, folder);
    QCOMPARE(int(package.format), format);
    QCOMPARE(package.title, title);
    QCOMPARE(package.folder, folder);
    QCOMPARE(package.items.size(), count);
    QStringList seen;
    // mid() stops at the end of a shorter list, so too few items show up as a difference and not
    // as a crash.
    for (const auto &item : package.items.mid(0, first.size()))
        seen << QStringLiteral("%1 %2 [%3]").arg(item.depth).arg(item.title, item.page);
    QCOMPARE(seen, first);
    QStringList seenHidden;
    for (const auto &item : package.items)
        if (item.hidden)
            seenHidden << item.title;
    QCOMPARE(seenHidden, hidden);
    QCOMPARE(package.items.last().title, lastTitle);

    // The first item may be a heading without a page, as in the SCORM tree, so the first one with
    // an address is looked for. The check after it keeps an end iterator from being dereferenced.
    const auto withPage = std::find_if(package.items.begin(), package.items.end(), [](const auto &item) { return !item.page.isEmpty(); });
    QVERIFY(withPage != package.items.end());
    // Cuts the address at the first "?" or "#": pages/mech/newton.html?step=2#top names the file
    // pages/mech/newton.html. Reading it then proves that the address leads to a file really
    // unpacked.
    const QString pageFile = QDir(folder).filePath(withPage->page.section(QRegularExpression(QStringLiteral("[?#]")), 0, 0));
    const PageText text = PageText::fromFile(pageFile);
    QCOMPARE(text.verdict, PageText::Read);
    QCOMPARE(text.heading, firstHeading);
}

void TestPackages::hostileArchives_data()
{
    // Empty means an archive written from `entries`; "bare" means the same but with false sizes
    // and unpacked without looking for a course; anything else is the path of a ready file.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("notAPackage");
    QTest::addColumn<int>("ratio");
    // Recognising a format does not judge the contents, so most of these archives still count as
    // content packages here and are refused only when unpacked.
    QTest::addColumn<int>("format"); // what formatOf() says of it

    // A small manifest that is valid by itself, so that in the rows built by with() the added
    // entry alone is the reason for the refusal.
    const Entry manifest{"imsmanifest.xml", "<manifest><organizations><organization><item identifierref=\"r\"><title>t</title></item>"
                                            "</organization></organizations><resources><resource identifier=\"r\" href=\"a.html\"/>"
                                            "</resources></manifest>"};
    const Entry pageEntry{"a.html", "<h1>a</h1>"};
    // An absolute path inside the test's own folder, so a file that did escape would be found
    // there by the last comparison in hostileArchives().
    const QString outside = m_dir.filePath(QStringLiteral("escaped"));
    const auto with = [&](const Entry &entry) { return QList<Entry>{manifest, pageEntry, entry}; };

    QTest::newRow("..") << QString() << with(Entry{"../escaped", "x"}) << u"«../escaped» в архиве «hostile.zip» ведёт за пределы папки"_s << false << 2000 << int(Format::ContentPackage);
    // Begins inside the course's folder but resolves to ../escaped: one step down, then two up.
    QTest::newRow(".. inside") << QString() << with(Entry{"a/../../escaped", "x"}) << u"ведёт за пределы папки («..»)"_s << false << 2000 << int(Format::ContentPackage);
    // The message shows the name with slashes, so backslashes are turned before the name is
    // judged; otherwise this would pass as one odd file name on systems where a backslash is an
    // ordinary character.
    QTest::newRow("backslashes ..") << QString() << with(Entry{"a\\..\\..\\escaped", "x"}) << u"«a/../../escaped»"_s << false << 2000 << int(Format::ContentPackage);
    QTest::newRow("absolute") << QString() << with(Entry{outside.toUtf8(), "x"}) << u"задан абсолютным путём"_s << false << 2000 << int(Format::ContentPackage);
    // A drive letter makes the path absolute on each system, also where "C:" could be a folder's
    // name.
    QTest::newRow("drive") << QString() << with(Entry{"C:\\escaped", "x"}) << u"«C:/escaped» в архиве «hostile.zip» задан абсолютным путём"_s << false << 2000 << int(Format::ContentPackage);
    QTest::newRow("network") << QString() << with(Entry{"\\\\server\\escaped", "x"}) << u"задан абсолютным путём"_s << false << 2000 << int(Format::ContentPackage);
    // In a zip a symbolic link is an entry whose mode says link and whose contents are the target.
    // Were it created, later entries could be written through it.
    QTest::newRow("symbolic link") << QString() << with(Entry{"link", outside.toUtf8(), 0120777}) << u"«link» в архиве «hostile.zip» является символической ссылкой"_s << false << 2000 << int(Format::ContentPackage);
    QTest::newRow("device") << QString() << with(Entry{"dev", "", 0020644}) << u"является файлом устройства"_s << false << 2000 << int(Format::ContentPackage);
    QTest::newRow("fifo") << QString() << with(Entry{"fifo", "", 0010644}) << u"является каналом (fifo)"_s << false << 2000 << int(Format::ContentPackage);
    // libzip can be built without AES, and then the archive could not be written, so the row is
    // added only where it is supported.
    if (zip_encryption_method_supported(ZIP_EM_AES_256, 1))
        QTest::newRow("encrypted") << QString() << with(Entry{"secret.html", "x", 0, ZIP_FL_ENC_UTF_8, true}) << u"«secret.html» в архиве «hostile.zip» зашифрован"_s << false << 2000 << int(Format::ContentPackage);
    // The headers are honest here: 3 MB against a limit of 2 MB. Deflate cannot reach more than
    // about 1032 to 1, so a ratio limit of 2000 keeps out of the way and the total is what stops
    // it.
    QTest::newRow("bomb") << QString() << with(Entry{"zeros.html", QByteArray(3 * 1024 * 1024, ' ')})
                          << u"Архив «hostile.zip» распаковывается больше чем в 2 МБ: похоже, это zip-бомба; импорт остановлен"_s << false << 2000 << int(Format::ContentPackage);
    // Starts with three entries and adds c.html to h.html, which makes 9, one over the limit of 8.
    // No format is expected, although the manifest is there: the count already stops the archive
    // from being looked into.
    QList<Entry> many = with(Entry{"b.html", "b"});
    for (char c = 'c'; many.size() <= 8; ++c)
        many << Entry{QByteArray(1, c) + ".html", "x"};
    QTest::newRow("too many files") << QString() << many << u"В архиве «hostile.zip» больше 8 файлов: импорт остановлен"_s << false << 2000 << int(Format::None);
    // 1.5 MB stays below the 2 MB total, so only the ratio, lowered to 100 in this row, can refuse
    // it. Spaces pack far tighter than that.
    QTest::newRow("bomb, by its ratio") << QString() << with(Entry{"zeros.html", QByteArray(1536 * 1024, ' ')})
                                        << u"«zeros.html» в архиве «hostile.zip» распаковывается больше чем в 100 раз: похоже, это zip-бомба"_s << false << 100 << int(Format::ContentPackage);
    // lieAboutSize() makes the headers say 10 bytes for these 3 MB, so a check of the declared
    // size would let it through.
    QTest::newRow("bomb, headers lying") << u"bare"_s << QList<Entry>{Entry{"zeros.html", QByteArray(3 * 1024 * 1024, ' ')}}
                                         << u"распаковывается больше чем в 2 МБ: похоже, это zip-бомба"_s << false << 2000 << int(Format::None);
    // Here no entry has a bad name; it is the manifest's address that climbs out of the archive.
    QTest::newRow("manifest escaping") << QString()
        << QList<Entry>{Entry{"imsmanifest.xml", "<manifest><organizations><organization><item identifierref=\"r\"/></organization>"
                                                 "</organizations><resources><resource identifier=\"r\" href=\"../../escaped\"/></resources></manifest>"}}
        << u"Ссылка «../../escaped» в архиве «hostile.zip» ведёт за пределы архива"_s << false << 2000 << int(Format::ContentPackage);
    // The file's presence is enough to recognise the format, so the damage is reported only when
    // the manifest is read in full.
    QTest::newRow("manifest broken") << QString() << QList<Entry>{Entry{"imsmanifest.xml", "<manifest><organizations>"}}
                                     << u"Файл «imsmanifest.xml» в архиве «hostile.zip» повреждён"_s << false << 2000 << int(Format::ContentPackage);
    // Items under resources and an organization outside organizations must not count; the one
    // proper place for them is empty.
    QTest::newRow("manifest, items out of place") << QString()
        << QList<Entry>{Entry{"imsmanifest.xml", "<manifest><resources><item><title>t</title><item/></item></resources>"
                                                 "<organization><title>o</title><item><title>t</title></item></organization>"
                                                 "<organizations/></manifest>"}}
        << u"В imsmanifest.xml архива «hostile.zip» нет ни одной организации: импортировать нечего"_s << false << 2000
        << int(Format::ContentPackage);
    // 200000 levels would exhaust the stack of a reader that calls itself for each one. The text
    // is about 4.2 MB, also over the 2 MB limit, yet the depth is the reason expected in the
    // message.
    const QString deepNcx = u"<ncx><navMap>"_s + u"<navPoint>"_s.repeated(200000) + u"</navPoint>"_s.repeated(200000) + u"</navMap></ncx>"_s;
    QTest::newRow("table of contents too deep") << QString() << epub2(deepNcx)
        << u"Оглавление OEBPS/toc.ncx в архиве «hostile.zip» вложено глубже 100 уровней: импорт остановлен"_s << false << 2000
        << int(Format::Epub);
    QTest::newRow("manifest not at the root") << fixture(QStringLiteral("badscorm.zip")) << QList<Entry>{}
        << u"В архиве «badscorm.zip» imsmanifest.xml лежит в папке «badscorm», а должен быть в корне архива"_s << false << 2000 << int(Format::None);
    // The one row that expects NotAPackage: a sound zip that simply holds no course. The others
    // expect a plain Error.
    QTest::newRow("no manifest") << fixture(QStringLiteral("invalid.zip")) << QList<Entry>{}
        << u"В архиве «invalid.zip» не найден imsmanifest.xml"_s << true << 2000 << int(Format::None);
    QTest::newRow("not a zip") << fixture(QStringLiteral("README.md")) << QList<Entry>{}
        << u"Файл «README.md» — не zip-архив или архив повреждён"_s << false << 2000 << int(Format::None);
}

// Each archive must be refused with the right kind of error and message, and afterwards neither
// the target, nor its parent, nor the test's folder may hold anything new.
void TestPackages::hostileArchives()
{
    QFETCH(QString, file);
    QFETCH(QList<Entry>, entries);
    QFETCH(QString, message);
    QFETCH(bool, notAPackage);
    QFETCH(int, ratio);
    QFETCH(int, format);

    // Small enough for each limit to be passed by an archive made in memory. init() puts the usual
    // ones back before the next row.
    ZipArchive::setLimits({2 * 1024 * 1024, 8, ratio});
    // A bare archive, without a manifest, is unpacked as a zip alone.
    const bool bare = file == QLatin1String("bare");
    if (file.isEmpty() || bare) {
        file = m_dir.filePath(QStringLiteral("hostile.zip"));
        writeZip(file, entries);
        if (bare)
            lieAboutSize(file, 10);
    }
    QCOMPARE(int(ZipPackage::formatOf(file)), format);
    // The target is one level below "out", so that "../escaped" would land in a folder which is
    // otherwise empty and is looked at below. The parent is made here; the target itself must not
    // exist yet.
    const QString folder = m_dir.filePath(QStringLiteral("out/course"));
    QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
    // Taken once the archive and "out" are there, so only what unpacking adds can differ.
    const QStringList before = entriesOf(m_dir.path());
    try {
        if (bare)
            ZipArchive(file).unpack(folder);
        else
            ZipPackage::unpack(file, folder);
        QFAIL("not refused");
    } catch (const ZipPackage::NotAPackage &error) {
        QVERIFY2(notAPackage, qPrintable(error.message()));
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    } catch (const Error &error) {
        QVERIFY2(!notAPackage, qPrintable(error.message()));
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    }
    QVERIFY(!QFileInfo::exists(folder));
    // A temporary folder used beside the target would show up here if it were left behind.
    QCOMPARE(entriesOf(QFileInfo(folder).path()), QStringList());
    QCOMPARE(entriesOf(m_dir.path()), before);
}

void TestPackages::names_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<bool>("flagCleared");

    const QString russian = QStringLiteral("Глава 1/Задачи.html");
    // The three rows hold the same name in different bytes or flags, and each must come out as the
    // same Russian text. The slash makes a folder of its first part, so the decoding is checked
    // for both.
    QTest::newRow("UTF-8, flagged") << russian.toUtf8() << int(ZIP_FL_ENC_UTF_8) << false;
    QTest::newRow("UTF-8, not flagged") << russian.toUtf8() << int(ZIP_FL_ENC_UTF_8) << true;
    // Stored the way DOS programs did: Cyrillic bytes of code page 866 with no flag to tell them
    // from CP437.
    QTest::newRow("CP866") << QByteArray(QStringEncoder("IBM866").encode(russian)) << int(ZIP_FL_ENC_CP437) << false;
}

void TestPackages::names()
{
    QFETCH(QByteArray, name);
    QFETCH(int, encoding);
    QFETCH(bool, flagCleared);

    const QString file = m_dir.filePath(QStringLiteral("names.zip"));
    // The Russian name goes first, because clearUtf8Flag() reaches the first entry only. "empty/"
    // is plain ASCII and reads the same with or without the flag.
    writeZip(file, {Entry{name, "<h1>Текст</h1>", 0, zip_flags_t(encoding)}, Entry{"empty/", {}}});
    if (flagCleared)
        clearUtf8Flag(file);
    // The helpers' checks return from the helpers alone, so a failed write or patch has to stop
    // the test here.
    if (QTest::currentTestFailed())
        return;
    const ZipArchive zip(file);
    QCOMPARE(zip.names(), (QStringList{QStringLiteral("Глава 1/Задачи.html"), QStringLiteral("empty/")}));
    zip.unpack(m_dir.filePath(QStringLiteral("course")));
    // A directory stored without files must still be made.
    QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("course/empty"))).isDir());
    // Reached by the decoded name, so this also proves that the file was given that name on disk.
    QCOMPARE(PageText::fromFile(m_dir.filePath(QStringLiteral("course/Глава 1/Задачи.html"))).heading, QStringLiteral("Текст"));
}

void TestPackages::formats_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<int>("format");

    // The schema element says "ADL SCORM" in each manifest, so it alone may not decide the format.
    // An empty version leaves the schemaversion element out altogether.
    const auto manifest = [](const char *namespaces, const char *version) {
        return Entry{"imsmanifest.xml", QByteArray("<manifest xmlns='http://www.imsglobal.org/xsd/imscp_v1p1' ") + namespaces + "><metadata><schema>ADL SCORM</schema>"
                         + (*version ? QByteArray("<schemaversion>") + version + "</schemaversion>" : QByteArray()) + "</metadata></manifest>"};
    };
    const char *scorm12 = "xmlns:adlcp='http://www.adlnet.org/xsd/adlcp_rootv1p2'";
    const char *scorm2004 = "xmlns:adlcp='http://www.adlnet.org/xsd/adlcp_v1p3'";
    QTest::newRow("SCORM 1.2 by its version") << QList<Entry>{manifest("", "1.2")} << int(Format::Scorm12);
    QTest::newRow("SCORM 1.2 by its namespace") << QList<Entry>{manifest(scorm12, "")} << int(Format::Scorm12);
    // The namespace says 1.2 and the version says 2004: the version is what counts.
    QTest::newRow("SCORM 2004 4th edition") << QList<Entry>{manifest(scorm12, "2004 4th Edition")} << int(Format::Scorm2004);
    QTest::newRow("SCORM 2004, CAM 1.3") << QList<Entry>{manifest("", "CAM 1.3")} << int(Format::Scorm2004);
    QTest::newRow("SCORM 2004 by its namespace") << QList<Entry>{manifest(scorm2004, "")} << int(Format::Scorm2004);
    // With neither a version nor a SCORM namespace it is a plain content package, whatever the
    // schema element says.
    QTest::newRow("IMS content package") << QList<Entry>{manifest("", "")} << int(Format::ContentPackage);
    QTest::newRow("EPUB by its mimetype") << QList<Entry>{Entry{"mimetype", "application/epub+zip"}} << int(Format::Epub);
    QTest::newRow("EPUB by its container") << QList<Entry>{Entry{"META-INF/container.xml", "<container/>"}} << int(Format::Epub);
    // Other formats also begin with a mimetype entry, so its text is compared, not just its
    // presence.
    QTest::newRow("another mimetype") << QList<Entry>{Entry{"mimetype", "application/vnd.oasis.opendocument.text"}} << int(Format::None);
}

// Only recognition is tried here; these archives are too bare to be unpacked as courses.
void TestPackages::formats()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(int, format);

    const QString file = m_dir.filePath(QStringLiteral("package.zip"));
    writeZip(file, entries);
    QCOMPARE(int(ZipPackage::formatOf(file)), format);
}

// Nothing in these tests opens a window, so a core application is enough and no display or
// platform plugin is needed.
QTEST_GUILESS_MAIN(TestPackages)
#include "tst_packages.moc"

/*
 * Writes a course as a SCORM 1.2 zip: a manifest, its schema files, the listed pages with the
 * files they use, and test files in a folder of their own. The catalogue's entries are first
 * sorted into pages, tests and skipped ones, then the pages' links are followed to collect files,
 * and only then is the archive opened. The target changes when the archive is closed at the very
 * end, so an error thrown earlier leaves it as it was. Pages are looked up through the
 * program-wide html folder, which must belong to the course being exported; exporting from a
 * folder switches it for the duration.
 */
#include "data/scormexport.h"

#include "data/categories.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/packagelibraries.h"
#include "data/pages.h"
#include "data/settings.h"
#include "data/testresults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamWriter>
#include <list>
#include <optional>

namespace ScormExport {

using PackageLibraries::libzip;

namespace {

const QString manifestName = QStringLiteral("imsmanifest.xml");
const QStringList schemaFiles{QStringLiteral("imscp_rootv1p1p2.xsd"), QStringLiteral("adlcp_rootv1p2.xsd"),
                              QStringLiteral("imsmd_rootv1p2p1.xsd"), QStringLiteral("ims_xml.xsd")};

QString failure(const QString &zipFile, const QString &why)
{
    // Both texts go in with one call, so a "%2" inside the file's name is not taken for the place
    // of the reason.
    return QStringLiteral("Курс не экспортирован в «%1»: %2").arg(QDir::toNativeSeparators(zipFile), why);
}

// libzip's own words, in English, behind ours.
QString written(const char *why)
{
    return QStringLiteral("архив не записан (%1)").arg(QString::fromLocal8Bit(why));
}

// A zip being written. libzip writes it to a temporary file beside the
// target on close and renames that into place; until then, and when
// anything fails, the target is left as it was.
class ZipWriter
{
public:
    explicit ZipWriter(const QString &file)
        : m_file(file)
    {
        const QFileInfo info(file);
        if (info.isDir())
            throw Error(failure(file, QStringLiteral("это папка")));
        if (!info.absoluteDir().exists())
            throw Error(failure(file, QStringLiteral("папки «%1» нет").arg(QDir::toNativeSeparators(info.absolutePath()))));
        int code = 0;
        // ZIP_TRUNCATE starts from an empty archive even when the target exists, so no old members
        // are carried over.
        m_zip = libzip().zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!m_zip) {
            // A failed open gives no archive to ask for the reason, so a separate error object is
            // made from the code. Its text belongs to that object and is copied into `why` before
            // the object is released.
            zip_error_t error;
            libzip().zip_error_init_with_code(&error, code);
            const QString why = written(libzip().zip_error_strerror(&error));
            libzip().zip_error_fini(&error);
            throw Error(failure(file, why));
        }
    }
    // Reached with an open archive only when close() was not called or failed; discarding drops
    // everything added. The buffers are members, so they outlive this call.
    ~ZipWriter()
    {
        if (m_zip)
            libzip().zip_discard(m_zip);
    }
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    bool has(const QString &name) const { return m_names.contains(name); }

    // The bytes are kept in a list, whose elements do not move as it grows, and the final 0 tells
    // libzip not to free them.
    void addBytes(const QString &name, const QByteArray &bytes)
    {
        // libzip reads the buffer on close.
        const QByteArray &kept = m_buffers.emplace_back(bytes);
        add(name, libzip().zip_source_buffer(m_zip, kept.constData(), zip_uint64_t(kept.size()), 0));
    }
    void addFile(const QString &name, const QString &file)
    {
        // The two zeros mean from the start to the end of the file. It is read on close, so it
        // must stay in place until then.
        add(name, libzip().zip_source_file(m_zip, QFile::encodeName(file).constData(), 0, 0));
    }

    void close()
    {
        // A successful close frees the archive, so the pointer is cleared to keep the destructor
        // from discarding it again. After a failed close the archive is still open, and the
        // destructor discards it.
        if (libzip().zip_close(m_zip) != 0)
            throw Error(failure(m_file, written(libzip().zip_strerror(m_zip))));
        m_zip = nullptr;
    }

private:
    void add(const QString &name, zip_source_t *source)
    {
        // A successful add hands the source over to libzip; after a failed one it is still ours to
        // free. No overwrite flag is given, so a name already in the archive makes the add fail,
        // and callers that may repeat one ask has() first.
        if (!source || libzip().zip_file_add(m_zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            if (source)
                libzip().zip_source_free(source);
            throw Error(failure(m_file, written(libzip().zip_strerror(m_zip))));
        }
        m_names.insert(name);
    }

    QString m_file;
    zip_t *m_zip = nullptr;
    std::list<QByteArray> m_buffers;
    QSet<QString> m_names;
};

struct Listed
{
    QString title;
    QString name;   // the entry's file name, trimmed: path, then ?query or #fragment
    QString suffix; // the ?query and #fragment part
    int category = 0;
};

// The visible entries, category by category, in the lists' order.
QList<Listed> visibleEntries(TDMDB &course)
{
    QList<Listed> entries;
    for (const PageImport::Listed &listed : PageImport::listedEntries(course)) {
        Listed entry;
        entry.title = listed.title;
        entry.name = listed.file.trimmed();
        // Cut at whichever mark comes first: "a.html?x=1#top" becomes the name "a.html" and the
        // suffix "?x=1#top". The name is then looked up as a file, and the suffix returns in the
        // manifest's link.
        const qsizetype cut = entry.name.indexOf(QRegularExpression(QStringLiteral("[?#]")));
        if (cut >= 0) {
            entry.suffix = entry.name.mid(cut);
            entry.name.truncate(cut);
        }
        entry.category = listed.category;
        entries << entry;
    }
    return entries;
}

QString refusalOf(Page::Verdict verdict)
{
    switch (verdict) {
    case Page::Outside:
        return QStringLiteral("файл лежит вне папки учебника");
    case Page::NoName:
        return QStringLiteral("у записи нет файла");
    default:
        return QStringLiteral("файл не найден");
    }
}

// The files `from` uses, itself first, then the rest in the order found.
QList<int> filesOf(const PageImport::Found &found, int from)
{
    QList<bool> taken(found.files.size(), false);
    QList<int> work{from};
    while (!work.isEmpty()) {
        const int file = work.takeLast();
        if (taken.at(file))
            continue;
        taken[file] = true;
        work << found.files.at(file).links;
    }
    QList<int> files{from};
    for (int i = 0; i < int(taken.size()); ++i) {
        if (taken.at(i) && i != from)
            files << i;
    }
    return files;
}

// One manifest entry. `href` keeps the ?query or #fragment so that the page opens as listed, while
// `files` holds plain archive paths.
struct Item
{
    QString title;
    int category = 0;
    QString href;
    QStringList files;
};

// The items must come grouped by category, with codes other than 0 that categoryByCode() knows. A
// category met again after another would open a second item with the same identifier.
QByteArray manifest(const QString &courseTitle, const QList<Item> &items)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    const QString cp = QStringLiteral("http://www.imsproject.org/xsd/imscp_rootv1p1p2");
    const QString adlcp = QStringLiteral("http://www.adlnet.org/xsd/adlcp_rootv1p2");
    // Declared before the first element, so the root carries them and the writer uses these
    // prefixes instead of making up its own.
    xml.writeDefaultNamespace(cp);
    xml.writeNamespace(adlcp, QStringLiteral("adlcp"));
    xml.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("xsi"));
    xml.writeStartElement(cp, QStringLiteral("manifest"));
    xml.writeAttribute(QStringLiteral("identifier"), QStringLiteral("textbook-course"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    // The value is a list of pairs, a namespace and then its schema file; the file names match
    // those put at the archive's root by write().
    xml.writeAttribute(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("schemaLocation"),
                       QStringLiteral("%1 imscp_rootv1p1p2.xsd http://www.imsglobal.org/xsd/imsmd_rootv1p2p1 imsmd_rootv1p2p1.xsd %2 adlcp_rootv1p2.xsd")
                           .arg(cp, adlcp));
    xml.writeStartElement(QStringLiteral("metadata"));
    xml.writeTextElement(QStringLiteral("schema"), QStringLiteral("ADL SCORM"));
    xml.writeTextElement(QStringLiteral("schemaversion"), QStringLiteral("1.2"));
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("organizations"));
    xml.writeAttribute(QStringLiteral("default"), QStringLiteral("ORG-1"));
    xml.writeStartElement(QStringLiteral("organization"));
    xml.writeAttribute(QStringLiteral("identifier"), QStringLiteral("ORG-1"));
    xml.writeTextElement(QStringLiteral("title"), courseTitle);
    int open = 0; // the category whose item is open
    for (int i = 0; i < int(items.size()); ++i) {
        const Item &item = items.at(i);
        // A change of category closes the open heading and starts the next. For categories 1, 1, 2
        // the first two items nest under CATEGORY-1 and the third under CATEGORY-2. A heading has
        // no identifierref, so it opens no page itself.
        if (item.category != open) {
            if (open)
                xml.writeEndElement();
            open = item.category;
            xml.writeStartElement(QStringLiteral("item"));
            xml.writeAttribute(QStringLiteral("identifier"), QStringLiteral("CATEGORY-%1").arg(open));
            xml.writeTextElement(QStringLiteral("title"), categoryByCode(open)->name);
        }
        xml.writeStartElement(QStringLiteral("item"));
        xml.writeAttribute(QStringLiteral("identifier"), QStringLiteral("ITEM-%1").arg(i + 1));
        // Numbers come from the place in `items`, and the resources below count the same list in
        // the same way, so ITEM-3 points at RESOURCE-3. Both loops must keep to one order.
        xml.writeAttribute(QStringLiteral("identifierref"), QStringLiteral("RESOURCE-%1").arg(i + 1));
        xml.writeTextElement(QStringLiteral("title"), item.title);
        xml.writeEndElement();
    }
    // The last heading is still open here; with no items there is none, and closing one would end
    // the organization too early.
    if (open)
        xml.writeEndElement();
    xml.writeEndElement(); // organization
    xml.writeEndElement(); // organizations

    xml.writeStartElement(QStringLiteral("resources"));
    for (int i = 0; i < int(items.size()); ++i) {
        const Item &item = items.at(i);
        xml.writeStartElement(QStringLiteral("resource"));
        xml.writeAttribute(QStringLiteral("identifier"), QStringLiteral("RESOURCE-%1").arg(i + 1));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("webcontent"));
        // In SCORM 1.2 an asset is content that does not talk to the learning system, so these
        // pages are only shown, not tracked.
        xml.writeAttribute(adlcp, QStringLiteral("scormtype"), QStringLiteral("asset"));
        xml.writeAttribute(QStringLiteral("href"), item.href);
        for (const QString &file : item.files) {
            xml.writeEmptyElement(QStringLiteral("file"));
            xml.writeAttribute(QStringLiteral("href"), file);
        }
        xml.writeEndElement();
    }
    xml.writeEndElement(); // resources
    xml.writeEndElement(); // manifest
    xml.writeEndDocument();
    return bytes;
}

QByteArray schemaFile(const QString &name)
{
    // The schemas are built into the program as Qt resources, so failing to open one ends the
    // export.
    QFile file(QStringLiteral(":/scorm/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Файл схемы %1 не найден в программе").arg(name));
    return file.readAll();
}

} // namespace

// Throws Error when the archive cannot be written. Entries that cannot be taken do not stop it:
// they are named in the summary with a reason.
Summary write(TDMDB &course, const QString &zipFile)
{
    Summary summary;
    const QString html = QDir::cleanPath(QDir(htmlFolder()).absolutePath());
    QList<Listed> pages;
    QList<Listed> tests;
    QList<PageImport::Entry> sources;
    for (const Listed &entry : visibleEntries(course)) {
        const Page page = findPage(entry.name);
        if (page.verdict != Page::Found) {
            summary.skipped.append({entry.name.isEmpty() ? entry.title : entry.name, refusalOf(page.verdict)});
            continue;
        }
        Listed found = entry;
        found.name = page.path;
        // Tests get no manifest entry; they are only stored as files further down.
        if (isTestPage(found.name)) {
            tests << found;
            continue;
        }
        PageImport::Entry source;
        source.source = html + QLatin1Char('/') + page.path;
        source.root = html;
        // `sources` and `pages` grow together, so one index means the same entry in both; the
        // matching below depends on it.
        sources << source;
        pages << found;
    }

    // Every page with what it uses; the walk keeps the entries it could
    // take in their order.
    const PageImport::Found found = PageImport::read(sources, course.course(), true);
    summary.skipped << found.skipped;
    QList<Item> items;
    for (int i = 0, taken = 0; i < int(pages.size()); ++i) {
        // Two places move through the lists: i over all pages, `taken` over those the walk kept.
        // With sources A, B, C and A, C kept, A matches, B differs from C and is left out, then C
        // matches. This holds only while the walk keeps the order.
        if (taken >= int(found.entries.size()) || found.entries.at(taken).source != sources.at(i).source)
            continue; // left out by the walk, named in skipped
        const int file = found.entries.at(taken++).file;
        Item item{pages.at(i).title, pages.at(i).category, found.files.at(file).path + pages.at(i).suffix, {}};
        // A file used by several pages is named in each one's resource, though it is stored in the
        // archive once.
        for (int used : filesOf(found, file))
            item.files << found.files.at(used).path;
        items << item;
    }

    QString title = readSetting(course, FM_TITLE).trimmed();
    if (title.isEmpty())
        title = QStringLiteral("Учебник");
    // Opened only after the course has been read, so an error up to here never touches the target.
    ZipWriter zip(zipFile);
    // The manifest and schemas go in first and so claim their names; a course file with the same
    // name is then skipped and reported instead of replacing them.
    zip.addBytes(manifestName, manifest(Dataset::displayText(title), items));
    for (const QString &name : schemaFiles)
        zip.addBytes(name, schemaFile(name));
    for (const PageImport::File &file : found.files) {
        if (zip.has(file.path)) {
            summary.skipped.append({file.path, QStringLiteral("это имя занято описанием пакета")});
            continue;
        }
        zip.addFile(file.path, file.source);
        ++summary.files;
    }
    for (const Listed &test : tests) {
        const QString name = testsFolder + QLatin1Char('/') + test.name;
        if (zip.has(name))
            continue; // the same test listed twice
        zip.addFile(name, findPage(test.name).file);
        ++summary.tests;
    }
    // Names and contents were only registered so far; the archive is written here, so the summary
    // is returned only after this has succeeded.
    zip.close();
    summary.entries = int(items.size());
    return summary;
}

Summary writeFolder(const QString &folder, const QString &zipFile)
{
    const QString database = QDir(folder).absoluteFilePath(QString::fromLatin1(TDMDB::databaseFile));
    if (!QFileInfo(database).isFile())
        throw Error(QStringLiteral("В папке «%1» нет файла базы данных %2").arg(QDir::toNativeSeparators(folder), QString::fromLatin1(TDMDB::databaseFile)));
    // Declared before the course, whose callback refers to it, so it outlives the course. The
    // first error reported is kept, as later ones may only follow from it, and is thrown once the
    // constructor has returned.
    std::optional<Error> failed;
    TDMDB course(database, [&failed](const Error &error) {
        if (!failed)
            failed = error;
    }, nullptr, true);
    if (failed)
        throw *failed;
    // The html folder is shared by the whole program, so it is put back on both ways out, after
    // success and after any exception. Otherwise the course open in the program would look for its
    // pages in the exported folder.
    const QString previous = htmlFolder();
    setHtmlFolder(QDir(folder).absoluteFilePath(QStringLiteral("html")) + QLatin1Char('/'));
    try {
        const Summary summary = write(course, zipFile);
        setHtmlFolder(previous);
        return summary;
    } catch (...) {
        setHtmlFolder(previous);
        throw;
    }
}

QString describe(const Summary &summary, const QString &zipFile)
{
    QString text = QStringLiteral("Курс записан в «%1» (SCORM 1.2): записей: %2, файлов страниц: %3, тестов GIFT в папке %4/ архива: %5")
                       .arg(QDir::toNativeSeparators(zipFile))
                       .arg(summary.entries)
                       .arg(summary.files)
                       .arg(testsFolder)
                       .arg(summary.tests);
    // Skipped entries follow one to a line; when there are none, the text is the single line
    // above.
    if (!summary.skipped.isEmpty()) {
        text += QStringLiteral("\nНе вошли в архив:");
        for (const PageImport::Skipped &skipped : summary.skipped)
            text += QStringLiteral("\n") + skipped.text();
    }
    return text;
}

} // namespace ScormExport

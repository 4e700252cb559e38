/*
 * Turns a SCORM, IMS or EPUB archive into a package: a title and a flat list of items, each with a
 * depth and a page address below the root. unpack reads the table of contents straight from the
 * zip, by scormPackage or epubPackage, and extracts the files only after that has worked; titles
 * still lacking are then taken from the unpacked pages. Addresses found in the documents go
 * through pageOf, which joins, decodes and confines them. The XML loops stop at the first error
 * with what they have so far, so their results count only once the reader has been checked for
 * errors.
 */
#include "data/zippackage.h"

#include "data/pagetext.h"
#include "data/ziparchive.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

using CoursePackage::Format;
using CoursePackage::Item;
using CoursePackage::Package;

namespace {

const QString manifestName = QStringLiteral("imsmanifest.xml");
const QString containerName = QStringLiteral("META-INF/container.xml");
// A manifest, a book's package file or its table of contents: far below this.
const qint64 maxXmlBytes = 16 * 1024 * 1024;
const int maxTocDepth = 100;

bool hasScheme(const QString &href)
{
    // At least two characters before the colon, so "C:" is not taken for a scheme while "http:"
    // and "mailto:" are.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(href).hasMatch();
}

// The folder part of a path or base as written ("a/b/" of "a/b/c.html").
QString folderOf(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// An address without its query and fragment.
QString pathOf(const QString &page)
{
    // Without "?" or "#" indexOf gives -1, and left(-1) returns the whole string.
    return page.left(page.indexOf(QRegularExpression(QStringLiteral("[?#]"))));
}

// `href`, written in the document at `base` (a path below the package's
// root, or a folder ending with '/'), as a page below the root: its path
// joined and decoded, its query and fragment kept as written. Empty for an
// address on another site; an address that climbs out of the package is
// refused.
QString pageOf(const QString &base, const QString &href, const QString &archive)
{
    // A base can carry a scheme through xml:base; whatever is written relative to it is then on
    // another site as well.
    if (href.isEmpty() || hasScheme(href) || hasScheme(base))
        return {};
    QString path = pathOf(href);
    const QString rest = href.mid(path.size());
    // Windows' authoring programs write backslashes, as in zips.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An href of only "#top" points into its own document, so the path becomes base itself. A path
    // starting with "/" is left as it is and refused below.
    if (!path.startsWith(QLatin1Char('/')))
        path = path.isEmpty() ? base : folderOf(base) + path;
    // Decoded before it is cleaned and tested, so "%2e%2e/" counts as "../". From
    // "OEBPS/text/nav.xhtml", the href "../ch%201.html#p2" becomes "OEBPS/ch 1.html#p2".
    path = QDir::cleanPath(QUrl::fromPercentEncoding(path.toUtf8()));
    if (path.startsWith(QLatin1Char('/')) || path == QLatin1String("..") || path.startsWith(QLatin1String("../")))
        throw Error(QStringLiteral("Ссылка «%1» в архиве «%2» ведёт за пределы архива: импорт остановлен").arg(href, archive));
    return path + rest;
}

void checkRead(const QXmlStreamReader &xml, const QString &document, const QString &archive)
{
    // To be called after a reading loop: the reader counts as at its end after an error, so a
    // broken document otherwise looks like a short one.
    if (xml.hasError())
        throw Error(QStringLiteral("Файл «%1» в архиве «%2» повреждён: %3 (строка %4)")
                        .arg(document, archive, xml.errorString())
                        .arg(xml.lineNumber()));
}

// SCORM's rule for an item's parameters: a fragment only where the address
// has none; else a query, started with "?" or continued with "&", before
// the address's fragment.
QString withParameters(const QString &page, QString parameters)
{
    if (page.isEmpty() || parameters.isEmpty())
        return page;
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    if (parameters.startsWith(QLatin1Char('#')))
        return hash >= 0 ? page : page + parameters;
    // Exactly one joint is put in below, so those the manifest wrote are taken off: "&y=2" goes on
    // "a.html?x=1#top" as "a.html?x=1&y=2#top".
    while (parameters.startsWith(QLatin1Char('?')) || parameters.startsWith(QLatin1Char('&')))
        parameters.remove(0, 1);
    if (parameters.isEmpty())
        return page;
    const QString address = hash >= 0 ? page.left(hash) : page;
    const QString fragment = hash >= 0 ? page.mid(hash) : QString();
    const QChar joint = address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return address + joint + parameters + fragment;
}

// ---- SCORM and IMS content packages ----

struct Manifest
{
    // The resource and parameters wait here until scormPackage joins them to a page, since the
    // resources may follow the organisations in the manifest.
    struct ScormItem
    {
        Item item;
        QString resource;
        QString parameters;
    };
    struct Organization
    {
        QString id;
        QString title;
        QList<ScormItem> items;
    };
    Format format = Format::ContentPackage;
    QString title; // from the manifest's metadata
    QString defaultOrganization;
    QList<Organization> organizations;
    QHash<QString, QString> resources; // identifier: the page, xml:base applied
};

Manifest readManifest(const QByteArray &bytes, const QString &archive)
{
    Manifest manifest;
    QXmlStreamReader xml(bytes);
    QStringList open; // local names of the elements we are in
    // Every open <item>'s place in its organisation; -1 for one out of place.
    QList<int> items;
    QString manifestBase, resourcesBase, schemaVersion;
    bool scorm12 = false, scorm2004 = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // open stays in step with the reader: elements whose text is read or which are skipped
            // have their end consumed there, so they are never pushed and takeLast meets only
            // names that were.
            if (open.takeLast() == QLatin1String("item"))
                items.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // The SCORM namespaces may be declared on any element, so each start element that gets
        // here is looked at; they settle the format only when schemaversion does not.
        for (const auto &declaration : xml.namespaceDeclarations()) {
            scorm12 |= declaration.namespaceUri() == QLatin1String("http://www.adlnet.org/xsd/adlcp_rootv1p2");
            scorm2004 |= declaration.namespaceUri() == QLatin1String("http://www.adlnet.org/xsd/adlcp_v1p3");
        }
        const QString name = xml.name().toString();
        const QString parent = open.isEmpty() ? QString() : open.last();
        const auto attributes = xml.attributes();
        const QString base = attributes.value(QLatin1String("xml:base")).toString();
        // Manifests inside the manifest are not read.
        if (name == QLatin1String("manifest") && !open.isEmpty()) {
            xml.skipCurrentElement();
            continue;
        }
        // Tested before name is pushed, so open describes the parents: manifest, organizations,
        // organization make size 3 for a title or item directly in an organisation.
        const bool inMetadata = open.size() >= 2 && open.at(1) == QLatin1String("metadata");
        const bool inOrganization = open.size() == 3 && open.at(1) == QLatin1String("organizations")
                                 && parent == QLatin1String("organization");
        // An item inside one that is out of place is out of place too; -1 carries that down, and
        // no title is then written to an item that was never stored.
        const bool inItem = parent == QLatin1String("item") && items.last() >= 0;
        if ((name == QLatin1String("schemaversion") && inMetadata)
            || (name == QLatin1String("title") && (inMetadata || inOrganization || inItem))) {
            // Child elements are included because metadata may wrap its text in an inner element.
            // The call also moves past the end tag.
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
            if (name == QLatin1String("schemaversion"))
                schemaVersion = text;
            else if (inItem)
                manifest.organizations.last().items[items.last()].item.title = text;
            else if (inOrganization)
                manifest.organizations.last().title = text;
            else if (manifest.title.isEmpty())
                manifest.title = text;
            continue;
        }
        open << name;
        if (name == QLatin1String("manifest")) {
            manifestBase = base;
        } else if (name == QLatin1String("organizations")) {
            manifest.defaultOrganization = attributes.value(QLatin1String("default")).toString();
        } else if (name == QLatin1String("organization") && open.size() == 3 && parent == QLatin1String("organizations")) {
            manifest.organizations.append({attributes.value(QLatin1String("identifier")).toString(), {}, {}});
        } else if (name == QLatin1String("item") && !inOrganization && !inItem) {
            // Gets a place all the same, since every end of an item removes one.
            items << -1;
        } else if (name == QLatin1String("item")) {
            Manifest::ScormItem item;
            // items holds only the open ancestors, as this item is pushed below: 0 for an item
            // directly in the organisation, 1 for its child.
            item.item.depth = int(items.size());
            item.item.hidden = attributes.value(QLatin1String("isvisible")).compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
            item.resource = attributes.value(QLatin1String("identifierref")).toString();
            item.parameters = attributes.value(QLatin1String("parameters")).toString();
            // The size before the append is the index the new item is about to get. An index, not
            // a pointer, as appending may move the list's storage.
            items << int(manifest.organizations.last().items.size());
            manifest.organizations.last().items << item;
        } else if (name == QLatin1String("resources")) {
            // xml:base adds up from manifest through resources to resource: "content/" and
            // "lesson/" turn the href "a.html" into "content/lesson/a.html".
            resourcesBase = folderOf(manifestBase) + base;
        } else if (name == QLatin1String("resource") && parent == QLatin1String("resources")) {
            const QString href = attributes.value(QLatin1String("href")).toString();
            // A resource without href is left out, so an item that refers to it ends up with no
            // page, like a heading.
            if (!href.isEmpty())
                manifest.resources.insert(attributes.value(QLatin1String("identifier")).toString(),
                                          pageOf(folderOf(resourcesBase) + base, href, archive));
        }
    }
    checkRead(xml, manifestName, archive);
    // The stated version goes before the namespaces, and of the namespaces 2004 before 1.2. With
    // none of these it stays a plain content package.
    if (schemaVersion == QLatin1String("1.2"))
        manifest.format = Format::Scorm12;
    else if (schemaVersion.startsWith(QLatin1String("2004")) || schemaVersion.startsWith(QLatin1String("CAM 1.3")))
        manifest.format = Format::Scorm2004;
    else if (scorm2004)
        manifest.format = Format::Scorm2004;
    else if (scorm12)
        manifest.format = Format::Scorm12;
    return manifest;
}

Package scormPackage(const ZipArchive &zip, const QString &archive)
{
    const Manifest manifest = readManifest(zip.read(manifestName, maxXmlBytes), archive);
    if (manifest.organizations.isEmpty())
        throw Error(QStringLiteral("В imsmanifest.xml архива «%1» нет ни одной организации: импортировать нечего").arg(archive));
    // The default may be absent or name no organisation; the first one then serves. Only one
    // organisation is imported.
    auto organization = std::find_if(manifest.organizations.begin(), manifest.organizations.end(),
                                     [&](const Manifest::Organization &o) { return o.id == manifest.defaultOrganization; });
    if (organization == manifest.organizations.end())
        organization = manifest.organizations.begin();
    Package package;
    package.format = manifest.format;
    package.title = !organization->title.isEmpty() ? organization->title : manifest.title;
    for (const Manifest::ScormItem &scormItem : organization->items) {
        Item item = scormItem.item;
        // value gives an empty string for an unknown resource, and withParameters leaves that
        // empty, so the item stays a title without a page.
        item.page = withParameters(manifest.resources.value(scormItem.resource), scormItem.parameters);
        package.items << item;
    }
    return package;
}

// ---- EPUB ----

// The book's package file, as the container names it.
QString opfPath(const ZipArchive &zip, const QString &archive)
{
    if (!zip.contains(containerName))
        throw Error(QStringLiteral("В книге «%1» нет файла %2").arg(archive, containerName));
    QXmlStreamReader xml(zip.read(containerName, maxXmlBytes));
    QString path;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("rootfile"))
            continue;
        const auto attributes = xml.attributes();
        const bool opf = attributes.value(QLatin1String("media-type")) == QLatin1String("application/oebps-package+xml");
        // The first rootfile is a stopgap; the first one with the package media type replaces it
        // and ends the search.
        if (path.isEmpty() || opf)
            path = attributes.value(QLatin1String("full-path")).toString();
        if (opf)
            break;
    }
    checkRead(xml, containerName, archive);
    if (path.isEmpty())
        throw Error(QStringLiteral("Файл %1 в книге «%2» не называет файла книги (.opf)").arg(containerName, archive));
    return pageOf(QString(), path, archive);
}

struct Opf
{
    QString title;
    QString nav; // the EPUB 3 navigation document
    QString ncx; // the EPUB 2 table of contents
    QStringList spine;
};

Opf readOpf(const QByteArray &bytes, const QString &path, const QString &archive)
{
    Opf opf;
    struct Entry { QString page, mediaType; };
    // Entries are gathered first and looked up after the loop, so the spine and its toc attribute
    // may refer to items in any order.
    QHash<QString, Entry> manifest;
    QString tocId;
    QStringList spineIds;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = xml.attributes();
        const auto name = xml.name();
        if (name == QLatin1String("title") && xml.namespaceUri() == QLatin1String("http://purl.org/dc/elements/1.1/")) {
            const QString title = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
            if (opf.title.isEmpty())
                opf.title = title;
        } else if (name == QLatin1String("item")) {
            const QString page = pageOf(path, attributes.value(QLatin1String("href")).toString(), archive);
            const QString mediaType = attributes.value(QLatin1String("media-type")).toString();
            manifest.insert(attributes.value(QLatin1String("id")).toString(), {page, mediaType});
            if (attributes.value(QLatin1String("properties")).split(QLatin1Char(' ')).contains(QLatin1String("nav")))
                opf.nav = page;
            if (mediaType == QLatin1String("application/x-dtbncx+xml") && opf.ncx.isEmpty())
                opf.ncx = page;
        } else if (name == QLatin1String("spine")) {
            tocId = attributes.value(QLatin1String("toc")).toString();
        } else if (name == QLatin1String("itemref")) {
            spineIds << attributes.value(QLatin1String("idref")).toString();
        }
    }
    checkRead(xml, path, archive);
    // The spine's toc attribute outranks the ncx found by media type.
    if (manifest.contains(tocId))
        opf.ncx = manifest.value(tocId).page;
    // An idref that names no item, or an item with no page in the archive, is passed over.
    // Fragments go, as epubPackage compares chapters by file.
    for (const QString &id : spineIds)
        if (manifest.contains(id) && !manifest.value(id).page.isEmpty())
            opf.spine << pathOf(manifest.value(id).page);
    return opf;
}

// EPUB 3: the <nav epub:type="toc"> of the navigation document, its nested
// lists giving the depth. Empty when the document has none or is not
// well-formed (the caller then tries toc.ncx).
QList<Item> readNav(const QByteArray &bytes, const QString &path, const QString &archive)
{
    QList<Item> items;
    QXmlStreamReader xml(bytes);
    // level counts the open elements, navLevel is the level of the toc nav once found (-1 before),
    // and lists counts the open ol elements inside it.
    int lists = 0;
    int navLevel = -1;
    int level = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --level;
            if (navLevel < 0)
                continue;
            if (xml.name() == QLatin1String("ol"))
                --lists;
            // The nav itself has just closed: with navLevel 3, its end brings level to 2. Markup
            // after it is not read, so an error there does not cost the table.
            if (level < navLevel)
                break;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++level;
        const auto name = xml.name();
        if (navLevel < 0) {
            // Looked up by namespace, so any prefix will do; type may hold several words.
            const auto type = xml.attributes().value(QLatin1String("http://www.idpf.org/2007/ops"), QLatin1String("type"));
            if (name == QLatin1String("nav") && type.split(QLatin1Char(' ')).contains(QLatin1String("toc")))
                navLevel = level;
        } else if (name == QLatin1String("ol")) {
            ++lists;
        } else if ((name == QLatin1String("a") || name == QLatin1String("span")) && lists > 0) {
            Item item;
            // A link in the outermost list has lists at 1 and so depth 0. A span without href is a
            // heading, and its page comes out empty.
            item.depth = lists - 1;
            item.page = pageOf(path, xml.attributes().value(QLatin1String("href")).toString(), archive);
            item.title = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
            // readElementText has consumed the end tag, which therefore never reaches the branch
            // that lowers level.
            --level;
            items << item;
        }
    }
    if (xml.hasError())
        return {};
    return items;
}

// EPUB 2: toc.ncx's navPoints, nested, each level in its playOrder.
struct NavPoint
{
    Item item;
    int order = 0;
    QList<NavPoint> children;
};

void readNavPoint(QXmlStreamReader &xml, int depth, QList<NavPoint> &into, const QString &path, const QString &archive)
{
    // Read recursively: a deeper table is a hostile one.
    if (depth >= maxTocDepth)
        throw Error(QStringLiteral("Оглавление %1 в архиве «%2» вложено глубже %3 уровней: импорт остановлен")
                        .arg(path, archive).arg(maxTocDepth));
    NavPoint point;
    point.item.depth = depth;
    // toInt gives 0 for a missing or unreadable playOrder; flatten's stable sort then keeps such
    // points as written.
    point.order = xml.attributes().value(QLatin1String("playOrder")).toInt();
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("navLabel")) {
            // The reader must be on the child's end tag when each branch is done, or the outer
            // loop would end early. This loop gets there by itself; the other branches skip or
            // recurse.
            while (xml.readNextStartElement()) {
                const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
                if (point.item.title.isEmpty())
                    point.item.title = text;
            }
        } else if (xml.name() == QLatin1String("content")) {
            point.item.page = pageOf(path, xml.attributes().value(QLatin1String("src")).toString(), archive);
            xml.skipCurrentElement();
        } else if (xml.name() == QLatin1String("navPoint")) {
            readNavPoint(xml, depth + 1, point.children, path, archive);
        } else {
            xml.skipCurrentElement();
        }
    }
    into << point;
}

void flatten(QList<NavPoint> &points, QList<Item> &items)
{
    // Only siblings are sorted, and a parent comes before its children: orders 3, 1, 2 come out as
    // 1, 2, 3, each followed by its own subtree.
    std::stable_sort(points.begin(), points.end(), [](const NavPoint &a, const NavPoint &b) { return a.order < b.order; });
    for (NavPoint &point : points) {
        items << point.item;
        flatten(point.children, items);
    }
}

QList<Item> readNcx(const QByteArray &bytes, const QString &path, const QString &archive)
{
    QXmlStreamReader xml(bytes);
    QList<NavPoint> points;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("navMap")) {
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("navPoint"))
                    readNavPoint(xml, 0, points, path, archive);
                else
                    xml.skipCurrentElement();
            }
        }
    }
    // Unlike in readNav, a broken document is an error here: no other table of contents is tried
    // after this one.
    checkRead(xml, path, archive);
    QList<Item> items;
    flatten(points, items);
    return items;
}

Package epubPackage(const ZipArchive &zip, const QString &archive)
{
    const QString opfFile = opfPath(zip, archive);
    if (!zip.contains(opfFile))
        throw Error(QStringLiteral("В книге «%1» нет файла %2, который называет %3").arg(archive, opfFile, containerName));
    const Opf opf = readOpf(zip.read(opfFile, maxXmlBytes), opfFile, archive);
    Package package;
    package.format = Format::Epub;
    package.title = opf.title;
    // The EPUB 3 document comes first; toc.ncx is read only when that gave no items.
    if (!opf.nav.isEmpty() && zip.contains(opf.nav))
        package.items = readNav(zip.read(opf.nav, maxXmlBytes), opf.nav, archive);
    if (package.items.isEmpty() && !opf.ncx.isEmpty() && zip.contains(opf.ncx))
        package.items = readNcx(zip.read(opf.ncx, maxXmlBytes), opf.ncx, archive);
    // Chapters the table of contents leaves out still belong to the book;
    // their titles are filled in once they are unpacked.
    QSet<QString> named;
    // Compared without fragments: with entries "c1.html#a" and "c1.html#b" and a spine of cover,
    // c1 and c2, the chapters cover and c2 are added after the table's own. Adding each to named
    // also drops repeats in the spine.
    for (const Item &item : std::as_const(package.items))
        named << pathOf(item.page);
    for (const QString &chapter : opf.spine) {
        if (named.contains(chapter))
            continue;
        named << chapter;
        Item item;
        item.page = chapter;
        package.items << item;
    }
    return package;
}

bool isEpub(const ZipArchive &zip)
{
    if (zip.contains(containerName))
        return true;
    return zip.contains(QStringLiteral("mimetype"))
        && zip.read(QStringLiteral("mimetype"), 1024).trimmed() == "application/epub+zip";
}

} // namespace

namespace ZipPackage {

Format formatOf(const QString &file)
{
    try {
        const ZipArchive zip(file);
        if (zip.contains(manifestName)) {
            try {
                // No archive name is needed: an Error from here is caught and its text dropped.
                return readManifest(zip.read(manifestName, maxXmlBytes), QString()).format;
            } catch (const Error &) {
                return Format::ContentPackage; // a package still; unpacking says what is wrong
            }
        }
        if (isEpub(zip))
            return Format::Epub;
    } catch (const Error &) {
    }
    // Not a zip, unreadable or no known package: all the same to the caller, who gets no reason.
    // unpack throws the reason instead.
    return Format::None;
}

Package unpack(const QString &file, const QString &folder)
{
    const QString archive = QFileInfo(file).fileName();
    const ZipArchive zip(file);
    Package package;
    if (zip.contains(manifestName)) {
        package = scormPackage(zip, archive);
    } else if (isEpub(zip)) {
        package = epubPackage(zip, archive);
    } else {
        // Zipping a folder instead of its contents puts the manifest one level down;
        // "course/imsmanifest.xml" is reported with the folder "course".
        for (const QString &name : zip.names())
            if (name.endsWith(QLatin1Char('/') + manifestName))
                throw Error(QStringLiteral("В архиве «%1» imsmanifest.xml лежит в папке «%2», а должен быть в корне архива")
                                .arg(archive, name.chopped(manifestName.size() + 1)));
        throw NotAPackage(QStringLiteral("В архиве «%1» не найден imsmanifest.xml: это не пакет SCORM или IMS и не книга EPUB")
                              .arg(archive));
    }
    if (package.items.isEmpty())
        throw Error(QStringLiteral("В архиве «%1» нет ни одной страницы: импортировать нечего").arg(archive));
    // Outside the try block below: zip.unpack cleans up after itself, and a folder that already
    // existed must not be removed.
    zip.unpack(folder);
    package.folder = folder;
    try {
        const QDir root(folder);
        for (Item &item : package.items) {
            // Items without a page keep an empty title. Otherwise the page's own title is used or,
            // failing that, its file name.
            if (item.title.isEmpty() && !item.page.isEmpty()) {
                const QString path = pathOf(item.page);
                item.title = PageText::fromFile(root.filePath(path)).title.simplified();
                if (item.title.isEmpty())
                    item.title = QFileInfo(path).fileName();
            }
        }
    } catch (...) {
        QDir(folder).removeRecursively();
        throw;
    }
    // The archive's name without its last suffix: "physics.v2.zip" gives "physics.v2".
    if (package.title.isEmpty())
        package.title = QFileInfo(file).completeBaseName();
    return package;
}

} // namespace ZipPackage

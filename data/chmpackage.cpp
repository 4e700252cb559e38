#include "data/chmpackage.h"

#include "data/errors.h"
#include "data/packagelibraries.h"
#include "data/pagetext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QtEndian>
#include <gumbo.h>
#include <memory>

namespace ChmPackage {

using PackageLibraries::chmlib;

namespace {

Limits current;

// A file is copied out in pieces of this size.
constexpr qint64 piece = 1024 * 1024;
// #SYSTEM holds a few short strings and numbers; more is not read.
constexpr qint64 systemBytes = 64 * 1024;
// Where the pane and the search look for a page's <meta charset>.
constexpr qsizetype headScan = 8192;

using Chm = std::unique_ptr<chmFile, decltype(PackageLibraries::Chmlib::chm_close)>;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

Error corrupt(const QString &file)
{
    return Error(QStringLiteral("Файл «%1» не является справкой CHM или повреждён").arg(native(file)));
}

// A size as a person reads it: "1 ГБ", "300 МБ", "512 байт".
QString sizeText(qint64 bytes)
{
    const struct
    {
        qint64 unit;
        const char16_t *name;
    } units[] = {{qint64(1) << 30, u"ГБ"}, {qint64(1) << 20, u"МБ"}, {qint64(1) << 10, u"КБ"}};
    for (const auto &unit : units) {
        if (bytes >= unit.unit && bytes % unit.unit == 0)
            return QStringLiteral("%1 %2").arg(bytes / unit.unit).arg(QString::fromUtf16(unit.name));
    }
    return QStringLiteral("%1 байт").arg(bytes);
}

// The Windows code page pages of a language are written in, by its LCID
// (the primary language is the low ten bits).
QByteArray codePageOf(quint32 lcid)
{
    switch (lcid) {
    case 0x0C1A: // Serbian and Bosnian in Cyrillic
    case 0x1C1A:
    case 0x201A:
    case 0x281A:
        return "windows-1251";
    case 0x0404: // Chinese in traditional characters
    case 0x0C04:
    case 0x1404:
        return "Big5";
    }
    switch (lcid & 0x3FF) {
    case 0x02: // Bulgarian
    case 0x19: // Russian
    case 0x22: // Ukrainian
    case 0x23: // Belarusian
    case 0x2F: // Macedonian
    case 0x3F: // Kazakh
    case 0x40: // Kyrgyz
    case 0x44: // Tatar
        return "windows-1251";
    case 0x05: // Czech
    case 0x0E: // Hungarian
    case 0x15: // Polish
    case 0x18: // Romanian
    case 0x1A: // Croatian, Serbian in Latin
    case 0x1B: // Slovak
    case 0x1C: // Albanian
    case 0x24: // Slovenian
        return "windows-1250";
    case 0x08:
        return "windows-1253";
    case 0x1F:
        return "windows-1254";
    case 0x0D:
        return "windows-1255";
    case 0x01:
        return "windows-1256";
    case 0x25: // Estonian
    case 0x26: // Latvian
    case 0x27: // Lithuanian
        return "windows-1257";
    case 0x2A:
        return "windows-1258";
    case 0x1E:
        return "windows-874";
    case 0x04:
        return "GBK";
    case 0x11:
        return "Shift_JIS";
    case 0x12:
        return "EUC-KR";
    }
    return "windows-1252";
}

// Bytes [from, from + size) of a file in the CHM; shorter when the CHM is
// damaged.
QByteArray read(chmFile *chm, chmUnitInfo &unit, qint64 from, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const LONGINT64 got =
            chmlib().chm_retrieve_object(chm, &unit, reinterpret_cast<unsigned char *>(bytes.data() + done), LONGUINT64(from + done), size - done);
        if (got <= 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

QByteArray cString(const QByteArray &bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    return end < 0 ? bytes : bytes.first(end);
}

// What the CHM's #SYSTEM file says of it.
struct System
{
    QByteArray contents; // the contents file, as the compiler was given it
    QByteArray title;
    quint32 lcid = 0;
};

// #SYSTEM: a version, then records of a 16-bit code, a 16-bit length and
// that many bytes.
System systemOf(chmFile *chm)
{
    System system;
    chmUnitInfo unit;
    if (chmlib().chm_resolve_object(chm, "/#SYSTEM", &unit) != CHM_RESOLVE_SUCCESS)
        return system;
    const QByteArray bytes = read(chm, unit, 0, qMin(qint64(unit.length), systemBytes));
    qsizetype at = 4;
    while (at + 4 <= bytes.size()) {
        const quint16 code = qFromLittleEndian<quint16>(bytes.constData() + at);
        const quint16 length = qFromLittleEndian<quint16>(bytes.constData() + at + 2);
        const QByteArray data = bytes.mid(at + 4, length);
        at += 4 + length;
        if (code == 0)
            system.contents = cString(data);
        else if (code == 3)
            system.title = cString(data);
        else if (code == 4 && data.size() >= 4)
            system.lcid = qFromLittleEndian<quint32>(data.constData());
    }
    return system;
}

// The language the file's own header names, for a CHM whose #SYSTEM names
// none.
quint32 headerLcid(const QString &file)
{
    QFile chm(file);
    const QByteArray header = chm.open(QIODevice::ReadOnly) ? chm.read(0x18) : QByteArray();
    return header.size() == 0x18 ? qFromLittleEndian<quint32>(header.constData() + 0x14) : 0;
}

// The normal files of a CHM, as its directory lists them; no more than the
// limit and one (to tell that there are too many).
struct Listing
{
    QList<chmUnitInfo> units;
    int limit = 0;
};

int list(chmFile *, chmUnitInfo *unit, void *context)
{
    auto *listing = static_cast<Listing *>(context);
    const char *path = unit->path;
    // The compiler's own files: indexes, the search's data, storage.
    if (path[0] == ':' || (path[0] == '/' && (path[1] == '#' || path[1] == '$')))
        return CHM_ENUMERATOR_CONTINUE;
    listing->units.append(*unit);
    return listing->units.size() > listing->limit ? CHM_ENUMERATOR_SUCCESS : CHM_ENUMERATOR_CONTINUE;
}

// A file's path in the folder: the CHM's name without its leading '/';
// empty when a part of it is empty, "." or "..".
QString pathOf(const QString &name)
{
    const QString path = name.startsWith(QLatin1Char('/')) ? name.mid(1) : name;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
    }
    return path;
}

bool isPage(const QString &path)
{
    return path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) || path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

// A page that names no character set and whose bytes are not UTF-8 is read
// by the pane and the search as windows-1251: it is given a <meta charset>
// with the CHM's code page, after its <head> (or its doctype, or at its start).
QByteArray withCharset(const QByteArray &page, const QByteArray &codePage)
{
    if (!PageText::declaredCharset(page).isEmpty() || PageText::charsetOf(page) != "windows-1251")
        return page;
    static const QRegularExpression head(QStringLiteral("<head\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression doctype(QStringLiteral("^\\s*<!doctype\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    // Latin-1 keeps each byte at its place.
    const QString start = QString::fromLatin1(page.first(qMin(page.size(), headScan)));
    QRegularExpressionMatch match = head.match(start);
    if (!match.hasMatch())
        match = doctype.match(start);
    const qsizetype at = match.hasMatch() ? match.capturedEnd() : 0;
    return page.first(at) + "<meta charset=\"" + codePage + "\">" + page.mid(at);
}

Error notWritten(const QFile &out)
{
    return Error(QStringLiteral("Не удалось записать файл «%1»: %2").arg(native(out.fileName()), out.errorString()));
}

// Copies one file out of the CHM.
void unpackFile(chmFile *chm, chmUnitInfo &unit, const QString &file, const QString &target, const QByteArray &codePage)
{
    QDir().mkpath(QFileInfo(target).path());
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw notWritten(out);
    const qint64 length = qint64(unit.length);
    if (isPage(target) && length <= PageText::maxBytes) {
        const QByteArray bytes = read(chm, unit, 0, length);
        if (bytes.size() != length)
            throw corrupt(file);
        const QByteArray page = withCharset(bytes, codePage);
        if (out.write(page) != page.size())
            throw notWritten(out);
        return;
    }
    for (qint64 from = 0; from < length; from += piece) {
        const QByteArray bytes = read(chm, unit, from, qMin(piece, length - from));
        if (bytes.size() != qMin(piece, length - from))
            throw corrupt(file);
        if (out.write(bytes) != bytes.size())
            throw notWritten(out);
    }
}

// The files unpacked, by their path in the folder and, as HTML Help finds
// them whatever their case, by that path in lower case.
struct Files
{
    QStringList paths;
    QHash<QString, QString> byLowerCase;

    QString find(const QString &path) const
    {
        if (paths.contains(path))
            return path;
        return byLowerCase.value(path.toLower());
    }
};

// The contents file: the one #SYSTEM names, else the first .hhc.
QString contentsFile(const Files &files, const QString &named)
{
    const QString found = files.find(pathOf(QString(named).replace(QLatin1Char('\\'), QLatin1Char('/'))));
    if (!found.isEmpty())
        return found;
    for (const QString &path : files.paths) {
        if (path.endsWith(QLatin1String(".hhc"), Qt::CaseInsensitive))
            return path;
    }
    return {};
}

// An item's page from its Local: relative to the contents file's folder, or
// to the CHM's root when it starts with '/' or names the CHM
// ("ms-its:book.chm::/page.htm"). Empty for a web address.
QString pageOf(QString local, const QString &contents, const Files &files)
{
    local = local.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype inside = local.indexOf(QLatin1String("::"));
    if (inside >= 0) {
        local = local.mid(inside + 2);
        if (!local.startsWith(QLatin1Char('/')))
            local.prepend(QLatin1Char('/'));
    }
    const QUrl url(local);
    if (local.isEmpty() || !url.isValid() || !url.isRelative())
        return {};
    QUrl base;
    base.setScheme(QStringLiteral("chm"));
    base.setPath(QLatin1Char('/') + contents, QUrl::DecodedMode);
    const QUrl resolved = base.resolved(url);
    const QString path = resolved.path(QUrl::FullyDecoded).mid(1);
    if (path.isEmpty())
        return {};
    const QString found = files.find(path);
    QString page = found.isEmpty() ? path : found;
    if (resolved.hasQuery())
        page += QLatin1Char('?') + resolved.query(QUrl::FullyEncoded);
    if (resolved.hasFragment())
        page += QLatin1Char('#') + resolved.fragment(QUrl::FullyEncoded);
    return page;
}

QString attribute(const GumboElement &element, const char *name)
{
    const GumboAttribute *found = gumbo_get_attribute(&element.attributes, name);
    return found ? QString::fromUtf8(found->value) : QString();
}

// The items of a contents file: each <object type="text/sitemap">, its depth
// the number of lists it lies in, less one.
void collectItems(const GumboNode *node, int lists, const QString &contents, const Files &files, QList<CoursePackage::Item> &items)
{
    if (node->type != GUMBO_NODE_ELEMENT)
        return;
    const GumboElement &element = node->v.element;
    if (element.tag == GUMBO_TAG_UL)
        ++lists;
    if (element.tag == GUMBO_TAG_OBJECT && attribute(element, "type").compare(QLatin1String("text/sitemap"), Qt::CaseInsensitive) == 0) {
        CoursePackage::Item item;
        item.depth = qMax(lists - 1, 0);
        bool named = false, located = false;
        for (unsigned i = 0; i < element.children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(element.children.data[i]);
            if (child->type != GUMBO_NODE_ELEMENT || child->v.element.tag != GUMBO_TAG_PARAM)
                continue;
            const QString name = attribute(child->v.element, "name").toLower();
            const QString value = attribute(child->v.element, "value");
            if (name == QLatin1String("name") && !named) {
                item.title = value.simplified();
                named = true;
            } else if (name == QLatin1String("local") && !located) {
                item.page = pageOf(value, contents, files);
                located = true;
            }
        }
        items.append(item);
        return;
    }
    for (unsigned i = 0; i < element.children.length; ++i)
        collectItems(static_cast<const GumboNode *>(element.children.data[i]), lists, contents, files, items);
}

QList<CoursePackage::Item> itemsOf(const QString &folder, const QString &contents, const Files &files, const QByteArray &codePage)
{
    QFile hhc(folder + QLatin1Char('/') + contents);
    if (!hhc.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(native(hhc.fileName()), hhc.errorString()));
    QStringDecoder decoder(codePage.constData());
    // The parser reads UTF-8 only.
    const QByteArray utf8 = QString(decoder.decode(hhc.readAll())).toUtf8();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    QList<CoursePackage::Item> items;
    collectItems(output->root, 0, contents, files, items);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return items;
}

CoursePackage::Package unpackInto(chmFile *chm, const QString &file, const QString &folder)
{
    Listing listing;
    listing.limit = current.files;
    if (!chmlib().chm_enumerate(chm, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, list, &listing))
        throw corrupt(file);
    if (listing.units.size() > current.files)
        throw Error(QStringLiteral("В файле «%1» больше %2 файлов: такой курс не открывается").arg(native(file)).arg(current.files));
    // Every name and the whole size are checked before anything is written.
    Files files;
    qint64 total = 0;
    for (const chmUnitInfo &unit : std::as_const(listing.units)) {
        const QString name = QString::fromUtf8(unit.path);
        const QString path = pathOf(name);
        if (path.isEmpty())
            throw Error(QStringLiteral("В файле «%1» есть файл с недопустимым именем «%2»").arg(native(file), name));
        total += qint64(qMin(unit.length, LONGUINT64(current.bytes) + 1));
        if (total > current.bytes)
            throw Error(QStringLiteral("Файл «%1» распаковывается больше чем в %2: такой курс не открывается")
                            .arg(native(file), sizeText(current.bytes)));
        files.paths.append(path);
        files.byLowerCase.insert(path.toLower(), path);
    }
    const System system = systemOf(chm);
    const QByteArray codePage = codePageOf(system.lcid ? system.lcid : headerLcid(file));
    QStringDecoder decoder(codePage.constData());
    const QString contents = contentsFile(files, decoder.decode(system.contents));
    if (contents.isEmpty())
        throw Error(QStringLiteral("В справке «%1» нет оглавления (файла .hhc)").arg(native(file)));

    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Не удалось создать папку «%1»").arg(native(folder)));
    for (qsizetype i = 0; i < listing.units.size(); ++i)
        unpackFile(chm, listing.units[i], file, folder + QLatin1Char('/') + files.paths.at(i), codePage);
    CoursePackage::Package package;
    package.format = CoursePackage::Format::Chm;
    package.title = QString(decoder.decode(system.title)).simplified();
    if (package.title.isEmpty())
        package.title = QFileInfo(file).completeBaseName();
    package.folder = folder;
    package.items = itemsOf(folder, contents, files, codePage);
    return package;
}

} // namespace

bool isChm(const QString &file)
{
    QFile chm(file);
    return chm.open(QIODevice::ReadOnly) && chm.read(4) == "ITSF";
}

CoursePackage::Package unpack(const QString &file, const QString &folder)
{
    if (QFileInfo::exists(folder))
        throw Error(QStringLiteral("Папка «%1» уже есть").arg(native(folder)));
    Chm chm(isChm(file) ? chmlib().chm_open(QFile::encodeName(file).constData()) : nullptr, chmlib().chm_close);
    if (!chm)
        throw corrupt(file);
    try {
        return unpackInto(chm.get(), file, folder);
    } catch (...) {
        QDir(folder).removeRecursively();
        throw;
    }
}

Limits limits()
{
    return current;
}

void setLimits(const Limits &limits)
{
    current = limits;
}

} // namespace ChmPackage

/*
 * Reads zip archives through libzip and unpacks them under limits on entry count, total size and
 * expansion. The constructor opens the archive and decodes all the names once; after that an
 * entry's position in m_names is its libzip index, and read, checkEntry and copyEntry depend on
 * that. Both ways out, read and unpack, pass entries through checkEntry first. unpack then writes
 * entry by entry with copyEntry, taking each one's real size off a shared byte budget, and removes
 * the folder if anything throws. The limits are a single set for the whole process.
 */
#include "data/ziparchive.h"

#include "data/errors.h"
#include "data/packagelibraries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>


using PackageLibraries::libzip;

namespace {

ZipArchive::Limits &currentLimits()
{
    // Handed out by reference so that setLimits can write through it. An archive looks the limits
    // up when it needs them: the entry count while opening, the sizes while unpacking.
    static ZipArchive::Limits limits{qint64(2) * 1024 * 1024 * 1024, 100000, 2000};
    return limits;
}

// A size for the person: "2 ГБ", "16 МБ".
QString sizeText(qint64 bytes)
{
    // Gigabytes only when they come out whole: 2 GiB gives "2 ГБ", 1.5 GiB gives "1536 МБ". Parts
    // of a megabyte are dropped.
    const qint64 mib = 1024 * 1024;
    if (bytes >= 1024 * mib && bytes % (1024 * mib) == 0)
        return QStringLiteral("%1 ГБ").arg(bytes / (1024 * mib));
    if (bytes >= mib)
        return QStringLiteral("%1 МБ").arg(bytes / mib);
    return QStringLiteral("%1 байт").arg(bytes);
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode does its work only when its result is turned into a QString, so the unused text is
    // needed before hasError means anything.
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// The zip's own flag (bit 11) shows as libzip's strict reading leaving the
// bytes as they are; without it, names in valid UTF-8 are still UTF-8 (as
// most programs write them) and the rest are CP866, as Russian Windows'
// own zip writes them.
QString decodedName(zip_t *zip, qint64 index)
{
    const QByteArray raw(libzip().zip_get_name(zip, zip_uint64_t(index), ZIP_FL_ENC_RAW));
    const QByteArray strict(libzip().zip_get_name(zip, zip_uint64_t(index), ZIP_FL_ENC_STRICT));
    QString name;
    // Byte 0x8F, "П" in CP866, shows the last branch: strict reading converts it from CP437, so it
    // differs from raw, and alone it is not valid UTF-8.
    if (raw == strict || isUtf8(raw))
        name = QString::fromUtf8(raw);
    else
        name = QStringDecoder("IBM866").decode(raw);
    return name.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The name as a path below the folder; empty, with the reason, when it
// would leave it.
QString relativePath(const QString &name, QString *why)
{
    const bool drive = name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter();
    if (name.startsWith(QLatin1Char('/')) || drive) {
        *why = QStringLiteral("задан абсолютным путём");
        return {};
    }
    // Empty parts and "." are dropped: "a/./b//c.html" becomes "a/b/c.html". Any ".." is refused,
    // even in "a/../b", which would stay inside.
    QStringList parts;
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            *why = QStringLiteral("ведёт за пределы папки («..»)");
            return {};
        }
        if (part != QLatin1String("."))
            parts << part;
    }
    return parts.join(QLatin1Char('/'));
}

// Why a unix entry of this mode is not unpacked; empty for a file or folder.
QString refusedMode(zip_uint32_t mode)
{
    // Masking leaves the file type alone: 0120777 gives 0120000, a link. Zero, an entry with no
    // type recorded, passes.
    switch (mode & 0170000) {
    case 0120000:
        return QStringLiteral("является символической ссылкой");
    case 0020000:
    case 0060000:
        return QStringLiteral("является файлом устройства");
    case 0010000:
        return QStringLiteral("является каналом (fifo)");
    case 0140000:
        return QStringLiteral("является сокетом");
    }
    return {};
}

} // namespace

ZipArchive::Limits ZipArchive::limits()
{
    return currentLimits();
}

void ZipArchive::setLimits(const Limits &limits)
{
    currentLimits() = limits;
}

ZipArchive::ZipArchive(const QString &file)
    : m_file(QFileInfo(file).fileName())
{
    int code = 0;
    m_zip = libzip().zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &code);
    if (!m_zip)
        throw Error(QStringLiteral("Файл «%1» — не zip-архив или архив повреждён").arg(m_file));
    const qint64 count = libzip().zip_get_num_entries(m_zip, 0);
    if (count > currentLimits().entries) {
        // The destructor does not run when a constructor throws, so the archive is released here.
        libzip().zip_discard(m_zip);
        throw Error(QStringLiteral("В архиве «%1» больше %2 файлов: импорт остановлен")
                        .arg(m_file).arg(currentLimits().entries));
    }
    for (qint64 i = 0; i < count; ++i)
        m_names << decodedName(m_zip, i);
}

ZipArchive::~ZipArchive()
{
    libzip().zip_discard(m_zip);
}

QByteArray ZipArchive::read(const QString &name, qint64 maxBytes) const
{
    // With duplicate names the first entry is the one read.
    const qint64 index = m_names.indexOf(name);
    if (index < 0)
        throw Error(QStringLiteral("В архиве «%1» нет файла «%2»").arg(m_file, name));
    checkEntry(index);
    zip_file_t *entry = libzip().zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    QByteArray bytes;
    char buffer[65536];
    zip_int64_t got = entry ? 0 : -1;
    // Stops soon after the limit is passed, so bytes never grows more than one buffer beyond
    // maxBytes, whatever size the entry has.
    while (entry && (got = libzip().zip_fread(entry, buffer, sizeof buffer)) > 0 && bytes.size() <= maxBytes)
        bytes.append(buffer, got);
    if (entry)
        libzip().zip_fclose(entry);
    if (got < 0)
        throw Error(QStringLiteral("Архив «%1» повреждён: файл «%2» не читается").arg(m_file, name));
    if (bytes.size() > maxBytes)
        throw Error(QStringLiteral("Файл «%1» в архиве «%2» больше %3").arg(name, m_file, sizeText(maxBytes)));
    return bytes;
}

void ZipArchive::checkEntry(qint64 index) const
{
    const QString &name = m_names.at(index);
    QString why;
    // "./" also reduces to nothing but stands for the folder itself, so only a name without the
    // final slash is refused. The later checks run while why is still empty; the first reason
    // found is the one reported.
    if (relativePath(name, &why).isEmpty() && why.isEmpty() && !name.endsWith(QLatin1Char('/')))
        why = QStringLiteral("не имеет имени");
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Zips made on Unix keep the file mode in the upper 16 bits of the external attributes; for
    // other systems those bits are not looked at.
    if (why.isEmpty()
        && libzip().zip_file_get_external_attributes(m_zip, zip_uint64_t(index), 0, &system, &attributes) == 0
        && system == ZIP_OPSYS_UNIX)
        why = refusedMode(attributes >> 16);
    zip_stat_t stat;
    if (why.isEmpty() && libzip().zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) == 0
        && (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        why = QStringLiteral("зашифрован: зашифрованные архивы не открываются");
    if (!why.isEmpty())
        throw Error(QStringLiteral("Файл «%1» в архиве «%2» %3: импорт остановлен").arg(name, m_file, why));
}

void ZipArchive::unpack(const QString &folder) const
{
    // Has to stay ahead of the try block: its handler deletes the folder, which must therefore be
    // one made by this call.
    if (QFileInfo::exists(folder))
        throw Error(QStringLiteral("Папка «%1» уже есть").arg(QDir::toNativeSeparators(folder)));
    // Everything is checked before anything is written.
    for (qint64 i = 0; i < m_names.size(); ++i)
        checkEntry(i);
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Не удалось создать папку «%1»").arg(QDir::toNativeSeparators(folder)));
    try {
        const QDir root(folder);
        // With a limit of 2048 MiB, a first file of 500 MiB leaves 1548 MiB for the rest.
        qint64 left = currentLimits().totalBytes;
        for (qint64 i = 0; i < m_names.size(); ++i) {
            QString why;
            const QString path = root.filePath(relativePath(m_names.at(i), &why));
            const bool isFolder = m_names.at(i).endsWith(QLatin1Char('/'));
            // Zips need not list their folders, so a file's parent is made here too.
            if (!QDir().mkpath(isFolder ? path : QFileInfo(path).path()))
                throw Error(QStringLiteral("Не удалось создать папку для «%1» из архива «%2»").arg(m_names.at(i), m_file));
            if (!isFolder)
                left -= copyEntry(i, path, left);
        }
    } catch (...) {
        QDir(folder).removeRecursively();
        throw;
    }
}

// Inflates one entry into `path`, counting the bytes as they come.
qint64 ZipArchive::copyEntry(qint64 index, const QString &path, qint64 budget) const
{
    const QString &name = m_names.at(index);
    zip_stat_t stat;
    libzip().zip_stat_init(&stat);
    libzip().zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat);
    // An unknown compressed size counts as zero, so with a ratio of 2000 the check below refuses
    // the entry once it passes its first megabyte.
    const qint64 compressed = (stat.valid & ZIP_STAT_COMP_SIZE) ? qint64(stat.comp_size) : 0;
    const Limits limits = currentLimits();

    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Не удалось записать «%1» из архива «%2»: %3").arg(name, m_file, out.errorString()));
    zip_file_t *entry = libzip().zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!entry)
        throw Error(QStringLiteral("Архив «%1» повреждён: файл «%2» не читается").arg(m_file, name));
    // Closes the entry on every way out, the throws in the loop included.
    struct Closer { zip_file_t *entry; ~Closer() { libzip().zip_fclose(entry); } } closer{entry};

    qint64 written = 0;
    char buffer[65536];
    zip_int64_t got;
    while ((got = libzip().zip_fread(entry, buffer, sizeof buffer)) > 0) {
        written += got;
        if (written > budget)
            throw Error(QStringLiteral("Архив «%1» распаковывается больше чем в %2: похоже, это zip-бомба; импорт остановлен")
                            .arg(m_file, sizeText(limits.totalBytes)));
        // Dividing avoids a product that could overflow. With 10,000 bytes compressed and a ratio
        // of 2000, the entry is refused once written reaches 20,002,000.
        if (written > 1024 * 1024 && written / limits.ratio > compressed)
            throw Error(QStringLiteral("Файл «%1» в архиве «%2» распаковывается больше чем в %3 раз: похоже, это zip-бомба; импорт остановлен")
                            .arg(name, m_file).arg(limits.ratio));
        if (out.write(buffer, got) != got)
            throw Error(QStringLiteral("Не удалось записать «%1» из архива «%2»: %3").arg(name, m_file, out.errorString()));
    }
    if (got < 0)
        throw Error(QStringLiteral("Архив «%1» повреждён: файл «%2» не читается").arg(m_file, name));
    // Buffered bytes may fail only now; without this a short file would pass for a complete one.
    if (!out.flush())
        throw Error(QStringLiteral("Не удалось записать «%1» из архива «%2»: %3").arg(name, m_file, out.errorString()));
    return written;
}

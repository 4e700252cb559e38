/*
 * Sends a package file to the reader for its kind: ChmPackage when isChm knows the file,
 * ZipPackage otherwise. formatOf and unpack ask in the same order, so the format named and the
 * reader used agree.
 */
#include "data/coursepackage.h"

#include "data/chmpackage.h"
#include "data/errors.h"
#include "data/zippackage.h"

#include <QDir>
#include <QFileInfo>

namespace CoursePackage {

Format formatOf(const QString &file)
{
    if (ChmPackage::isChm(file))
        return Format::Chm;
    return ZipPackage::formatOf(file);
}

QString formatName(Format format)
{
    switch (format) {
    case Format::Scorm12:
        return QStringLiteral("SCORM 1.2");
    case Format::Scorm2004:
        return QStringLiteral("SCORM 2004");
    case Format::ContentPackage:
        return QStringLiteral("IMS Content Package");
    case Format::Epub:
        return QStringLiteral("EPUB");
    case Format::Chm:
        return QStringLiteral("CHM");
    case Format::None:
        // Leaves for the empty text below. Without a default branch the compiler can warn of a
        // format that has no name here.
        break;
    }
    return {};
}

Package unpack(const QString &file, const QString &folder)
{
    if (!QFileInfo(file).isFile())
        throw Error(QStringLiteral("Файл «%1» не найден").arg(QDir::toNativeSeparators(file)));
    if (ChmPackage::isChm(file))
        return ChmPackage::unpack(file, folder);
    return ZipPackage::unpack(file, folder);
}

} // namespace CoursePackage

#pragma once

#include "data/coursepackage.h"
#include "data/errors.h"

#include <QString>

// Zips: unpacked safely (no name leaves the folder: "..", absolute names,
// symbolic links and device files are refused; the unpacked size is bounded
// against zip bombs; names in UTF-8 or in CP866, as Russian Windows writes
// them), then read as a SCORM/IMS package (imsmanifest.xml at the root) or an
// EPUB book.
namespace ZipPackage {

// SCORM 1.2, SCORM 2004, ContentPackage, Epub, or None, by what the zip
// holds; None also for a file that is not a zip.
CoursePackage::Format formatOf(const QString &file);

// As CoursePackage::unpack, for a zip. A zip with no imsmanifest.xml
// anywhere that is not an EPUB either throws NotAPackage: it may still hold
// plain pages, which the caller can offer to add as such. A manifest in a
// folder rather than at the root is a plain Error naming the folder.
CoursePackage::Package unpack(const QString &file, const QString &folder);

class NotAPackage : public Error
{
public:
    using Error::Error;
    QString className() const override { return QStringLiteral("NotAPackage"); }
};

} // namespace ZipPackage

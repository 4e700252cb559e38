#pragma once

#include "data/coursepackage.h"

#include <QString>
#include <QtGlobal>

// Microsoft HTML Help files (.chm), read with chmlib: every file unpacked
// safely, the contents file (.hhc) read as the table of contents, pages kept
// in the file's own code page (its #SYSTEM language; windows-1251 for
// Russian) and read as such by the pane and the search.
namespace ChmPackage {

// True when `file` starts as a CHM does ("ITSF").
bool isChm(const QString &file);

// As CoursePackage::unpack, for a CHM.
CoursePackage::Package unpack(const QString &file, const QString &folder);

// Bounds of one unpacking: a file that would unpack into more bytes or more
// files than these is refused before anything is written.
struct Limits
{
    qint64 bytes = qint64(1024) * 1024 * 1024;
    int files = 50000;
};
// The bounds in force; tests lower them.
Limits limits();
void setLimits(const Limits &limits);

} // namespace ChmPackage

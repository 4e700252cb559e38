#pragma once

#include "data/pageimport.h"

#include <QList>
#include <QString>

class TDMDB;

// A course handed to a learning management system (Moodle) as a SCORM 1.2
// package: one zip with imsmanifest.xml and its schema files at the root,
// one organisation titled as the course, three top-level items for the
// categories (an empty one left out), under them one item per visible entry
// in the lists' order. Each entry's page is an asset (the pages make no
// run-time calls) listing itself and every file it uses, copied into the zip
// under its path inside the html folder. Hidden entries are left out.
//
// The course's tests (GIFT files) are no pages a player can show: they are
// left out of the organisation and written under gift/ in the zip, with
// their paths inside the html folder, for Moodle's question bank.
namespace ScormExport {

// The folder inside the zip the tests go to.
inline const QString testsFolder = QStringLiteral("gift");

struct Summary
{
    int entries = 0; // items in the organisation
    int files = 0;   // files of the pages copied in
    int tests = 0;   // GIFT files written under gift/
    // Entries and files left out, and why.
    QList<PageImport::Skipped> skipped;
};

// Writes the course `course` (its pages in the html folder) into `zipFile`:
// to a temporary file beside it, renamed into place once whole, so a failure
// leaves `zipFile` as it was (or absent). Files beyond PageImport's bounds
// are left out, named in skipped. Throws Error.
Summary write(TDMDB &course, const QString &zipFile);
// The same for the course folder `folder` (db.mdb and html/), read only.
Summary writeFolder(const QString &folder, const QString &zipFile);

// What was written, for the person: "Курс записан в «…»: …", with a line
// for each file left out.
QString describe(const Summary &summary, const QString &zipFile);

} // namespace ScormExport

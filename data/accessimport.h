#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Courses kept in Access format (Jet 3, Jet 4, ACE), read with libmdb and
// turned into the program's SQLite format. Every failure throws Error with a
// text for the user; a failure writes nothing beside the Access file.
//
// libmdb runs in a helper process, textbook-access beside the program,
// stopped at the time and memory limits(): a file it does not read within
// them is reported as damaged. The caller waits with the windows painted but
// their input held.
//
// What each Access type becomes:
//   AutoNumber                   INTEGER PRIMARY KEY AUTOINCREMENT
//   Long Integer, Integer, Byte  INTEGER
//   Yes/No                       INTEGER, 1 or 0
//   Single, Double, Currency     REAL (Single as its shortest decimal form)
//   Decimal                      NUMERIC
//   Date/Time                    TEXT "YYYY-MM-DD HH:MM:SS"
//   Text(n), Memo, Hyperlink     TEXT, UTF-8
//   Replication ID               TEXT "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
//   OLE Object, Binary           BLOB
//   Attachment, multi-value      INTEGER (the key of its hidden table)
namespace AccessImport {

enum class Format { None, Jet3, Jet4, Ace };

struct Limits
{
    int seconds;
    qint64 megabytes; // of the helper's resident memory
};
Limits limits();
void setLimits(const Limits &limits);

// Told true once a read has gone on for half a second, false when it ends:
// for a box that says so.
void setWaitNotice(std::function<void(bool waiting)> notice);

// By the file's header; None for any other file, or one that cannot be read.
Format formatOf(const QString &path);

// The file's own tables, by name; throws when the file cannot be read whole.
QStringList tablesOf(const QString &path);

// Every table of `source` with all its rows into the new SQLite file
// `target`, which must not exist; a failure leaves no `target` behind.
void convert(const QString &source, const QString &target);

// Where the original of a course converted in place is kept:
// db.access.mdb beside db.mdb.
QString keptOriginalPath(const QString &path);

// Converts the Access file `path` in place: the SQLite file is written
// under another name, the original is kept byte for byte at
// keptOriginalPath(), then the new file takes the name `path` in one rename.
// Interrupted at any point, `path` holds either the original or the whole
// converted file.
void convertInPlace(const QString &path);

// A converted copy of `path` in the user's cache, made again when the
// original has changed since; its path.
QString cachedCopy(const QString &path);

// The helper process's work, by its arguments: "tables <file>" or
// "convert <source> <target>". The answer goes to the standard output.
int helperMain(const QStringList &args);

} // namespace AccessImport

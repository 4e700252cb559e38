#pragma once

#include <QString>

// A course folder (db.mdb and html/) and a course on a PostgreSQL server,
// one made into the other.
namespace Publish {

struct Summary
{
    int entries = 0;      // catalogue rows written (added or changed)
    int entriesGone = 0;  // removed: gone from the folder
    int settings = 0;     // setup rows written
    int pagesSent = 0;    // files of html/ sent: new or changed
    int pagesKept = 0;    // already on the server as they are
    int pagesGone = 0;    // removed: gone from the folder
};

// Copies the course in `folder` into the server's database `uri`, making
// the course's tables (data/serverschema.h) when it has none, all in one
// transaction: a publish that fails or is killed leaves the server's course
// as it was. Run again, it sends only what changed. A course kept in Access
// format is read from its converted copy. Throws Error.
Summary toServer(const QString &folder, const QString &uri);
// The same for a course whose database file and pages folder are given apart
// (the course open in the program).
Summary toServer(const QString &database, const QString &html, const QString &uri);

// Writes the course on the server `uri` into `folder` (made when missing;
// one that holds a db.mdb already is refused): a db.mdb and html/ that open
// as any course folder. Throws Error; nothing half-written is left.
void toFolder(const QString &uri, const QString &folder);

// A course on a server is read on this computer from a copy of its own: a
// course folder in the user's cache (db.mdb and html/) that the program opens
// as any other and keeps reading when the server is away. Its files come from
// a store shared by every course, each kept once by its SHA-256
// (<cache>/pages/<hash>), so a file is fetched from the server only when it
// is new or changed.
QString copyFolderFor(const QString &course); // course: TDMDB::course()
QString storeFolder();

struct CopyUpdate
{
    int fetched = 0; // files the server sent
    int removed = 0; // gone from the server
};
// Brings the copy in `folder` up to date with the server `uri`: the list of
// files and their hashes in one query, then only what the copy lacks. Throws
// Error (the copy is then as before, or newer in part: every file in it is
// whole).
CopyUpdate updateCopy(const QString &uri, const QString &folder);

// One line for the person who published: what was sent.
QString describe(const Summary &summary);

} // namespace Publish

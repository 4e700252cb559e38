#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

class Connection;
class QThread;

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
// Brings the files of the copy in `folder` up to date with the server `uri`
// (read through `from`, or a connection of its own): the list of files and
// their hashes in one query, then only what the copy lacks. Throws Error (the
// copy is then as before, or newer in part: every file in it is whole). The
// copy's catalogue is written apart, by writeCatalogueCopy.
CopyUpdate updateCopy(const QString &uri, const QString &folder);
CopyUpdate updateCopy(const Connection &from, const QString &folder);

// Writes the catalogue and settings of the server `uri` into the copy's
// db.mdb in `folder`, on a connection of its own that asks no password; the
// copy is read only when a later start finds the server away. Whole or not
// at all: `stop`, looked at before each row, leaves the db.mdb there as it
// was and answers false. Throws Error.
bool writeCatalogueCopy(const QString &uri, const QString &folder, const std::atomic<bool> &stop);

// writeCatalogueCopy run on a thread of its own at idle priority, so a large
// catalogue never holds the window up nor slows it. Destroyed, it stops a
// copy being written and waits for its thread.
class CatalogueCopy
{
public:
    CatalogueCopy(const QString &uri, const QString &folder);
    ~CatalogueCopy();
    CatalogueCopy(const CatalogueCopy &) = delete;
    CatalogueCopy &operator=(const CatalogueCopy &) = delete;
    // Writes the copy now; asked while one is being written, once more
    // after it, so the copy ends as the server is then.
    void start();
    bool isRunning() const;

private:
    void run();

    const QString m_uri;
    const QString m_folder;
    mutable std::mutex m_lock;
    bool m_running = false; // under m_lock
    bool m_again = false;   // under m_lock
    std::atomic<bool> m_stop{false};
    std::unique_ptr<QThread> m_thread;
};

// One line for the person who published: what was sent.
QString describe(const Summary &summary);

} // namespace Publish

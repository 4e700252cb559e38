#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Pages a teacher brings into a category of the course at once: which pages,
// under which names and titles, and which files are copied into the html
// folder for them. Pages inside the html folder are taken where they lie;
// pages from elsewhere are copied into the category's folder there
// (lectures/, labs/, misc/), with the files they use by relative links
// (pictures, styles, scripts, linked pages) from the same folder tree.
class Dataset;

class TDMDB;

namespace PageImport {

// Every path is taken with its symbolic links resolved: a file is copied
// only when it really lies inside the folder tree it is taken from, and the
// course's database never.

// Bounds of one import: more files, or more bytes together, are not copied.
constexpr int maxFiles = 50000;
constexpr qint64 maxTotalBytes = qint64(1024) * 1024 * 1024;

struct Entry
{
    QString source;      // the page's file as chosen
    QString root;        // the folder tree its copy keeps: the folder chosen, or the page's own
    QString filename;    // its page name, once copied
    QString title;       // <title>, else the first heading, else the file name
    bool listed = false; // the catalogue already names this file
    int file = -1;       // its copy among the files brought in; -1 when taken where it lies
};

// A file brought in by the pages: a page, or what a page uses.
struct File
{
    QString source; // the file itself, symbolic links resolved
    QString path;   // its path in the folder tree, as the pages link to it
    qint64 size = 0;
    QString title;        // of a page, as Entry::title
    QList<int> links;     // the files it uses, by their index
    QString target;       // page name of its copy; set by plan()
    bool present = false; // the target holds the same bytes already
};

// A file left out, and why, in words for the teacher.
struct Skipped
{
    QString file;
    QString reason;
    // "file — reason"
    QString text() const { return file + QStringLiteral(" — ") + reason; }
};

// What the chosen pages bring in: the pages, every file they use from the
// same folder tree (by relative links, linked pages followed), and what is
// left out. The slow part of an import (every page is read): for any thread.
struct Found
{
    QList<Entry> entries;
    QList<File> files;
    QList<Skipped> skipped;
};

struct Copy
{
    QString source;
    QString target; // page name of the copy
    qint64 size = 0;
};

struct Plan
{
    QList<Entry> entries;
    QList<File> files;
    QList<Skipped> skipped;
    // Copies whose target already exists with other contents.
    QStringList clashes;
};

// Every HTML page among `chosen` (files, and folders with their
// subfolders), by name: source and root set.
QList<Entry> pagesIn(const QStringList &chosen);

// The pages and files `pages` bring in; the course's database file (and its
// journals) is never among them. Pages inside the html folder are taken where
// they lie, their links not followed, unless `followAll` (a course handed on
// whole, every page with the files it uses).
Found read(const QList<Entry> &pages, const QString &databaseFile, bool followAll = false);

// Names, titles and copies for what was found. Copies go to the folder of
// the category with the code `category` (data/categories.h), or to its
// subfolder `subfolder` when given.
// `listed` are the page names the catalogue has.
Plan plan(const Found &found, int category, const QStringList &listed, const QString &subfolder = {});

// The copies `entries` of `plan` need: their own and those of the files
// they use, in the order found; a target that holds the same bytes already
// is not copied again.
QList<Copy> copiesFor(const Plan &plan, const QList<Entry> &entries);

// A subfolder of the category's folder where the copies for what was
// found clash with nothing: "<name>", "<name>-2", ...
QString freeSubfolder(const Found &found, int category, const QString &name);

// Copies the files and answers the page names of those it made new; when one
// copy fails, those are removed again and the error is thrown. Nothing is
// written outside the html folder.
QStringList copyFiles(const QList<Copy> &copies);
// Removes copies copyFiles() made new (after a failed save).
void removeCopies(const QStringList &made);

// An entry of the catalogue's three lists.
struct Listed
{
    QString title; // as the lists show it
    QString file;  // its page name as stored
    int category = 0;
};
// The entries the three lists hold, category by category, in their order.
QList<Listed> listedEntries(TDMDB &course);
// Their page names.
QStringList listedNames(TDMDB &course);

// Adds one entry per page, of the category `types[i]` (1 to 3, or 0 for a
// hidden entry), all in one transaction: all of them are stored, or none.
// The category lists show the new rows.
void addEntries(TDMDB &course, const QList<Entry> &entries, const QList<int> &types);

} // namespace PageImport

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

namespace PageImport {

// The folder inside the html folder a category's copied pages go to.
QString categoryFolder(int category);

struct Entry
{
    QString source;      // the page's file as chosen
    QString root;        // the folder tree its copy keeps: the folder chosen, or the page's own
    QString filename;    // its page name, once copied
    QString title;       // <title>, else the first heading, else the file name
    bool listed = false; // the catalogue already names this file
};

struct Copy
{
    QString source;
    QString target; // page name of the copy
};

struct Plan
{
    QList<Entry> entries;
    QList<Copy> copies;
    // Copies whose target already exists with other contents.
    QStringList clashes;
};

// Every HTML page among `chosen` (files, and folders with their
// subfolders), by name: source and root set.
QList<Entry> pagesIn(const QStringList &chosen);

// Names, titles and copies for `pages`. Copies go to
// categoryFolder(category), or to its subfolder `subfolder` when given; a
// target that holds the same bytes already is not copied again. `listed` are
// the page names the catalogue has.
Plan plan(const QList<Entry> &pages, int category, const QStringList &listed, const QString &subfolder = {});

// A subfolder of categoryFolder(category) where the copies for `pages`
// clash with nothing: "<name>", "<name>-2", ...
QString freeSubfolder(const QList<Entry> &pages, int category, const QString &name);

// Copies the files and answers the page names of those it made new; when one
// copy fails, those are removed again and the error is thrown. Nothing is
// written outside the html folder.
QStringList copyFiles(const QList<Copy> &copies);
// Removes copies copyFiles() made new (after a failed save).
void removeCopies(const QStringList &made);

// The page names the catalogue's three lists hold.
QStringList listedNames();

// Adds one entry of `category` per page to `dataset`, all in one
// transaction: all of them are stored, or none.
void addEntries(Dataset *dataset, int category, const QList<Entry> &entries);

} // namespace PageImport

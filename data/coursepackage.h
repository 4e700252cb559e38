#pragma once

#include <QList>
#include <QString>

// A course made by another program, unpacked and read: a SCORM 1.2 or 2004
// package, a plain IMS content package, an EPUB book (all zips), or a
// Microsoft HTML Help file. What it holds becomes a course's entries: its
// own table of contents, in order, with the depth of each item.
namespace CoursePackage {

enum class Format { None, Scorm12, Scorm2004, ContentPackage, Epub, Chm };

struct Item
{
    QString title;
    int depth = 0;        // 0 for a top-level item
    // The item's page in the unpacked folder: relative, '/'-separated, with
    // its query (a SCORM item's parameters) and fragment as the package
    // gives them; empty for an item that only heads others.
    QString page;
    bool hidden = false;  // the package hides it (SCORM's isvisible="false")
};

struct Package
{
    Format format = Format::None;
    QString title;   // the package's own title: the organisation's, the book's
    QString folder;  // where it was unpacked
    QList<Item> items;
};

// By the file's first bytes and, for a zip, by what it holds (a manifest at
// the root, an EPUB's mimetype). None for anything else.
Format formatOf(const QString &file);

// The format's name for the person: "SCORM 1.2", "EPUB", ...
QString formatName(Format format);

// Unpacks `file` into `folder` (made; it must not exist yet) and reads its
// table of contents. Throws Error with a text naming what is wrong or
// missing; on any failure `folder` is removed again.
Package unpack(const QString &file, const QString &folder);

} // namespace CoursePackage

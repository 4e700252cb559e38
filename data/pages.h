#pragma once

#include <QString>

// The course's pages: files inside the html folder beside the program, named
// by the catalogue's `filename` relative to that folder. The one rule for
// page names, used by the browser pane and the entry editor alike.

// The html folder beside the program, with a trailing separator, or the one
// set for the run.
QString htmlFolder();
// Pages from `folder` (with a trailing separator) instead of html/ beside the
// program: a course opened by its folder.
void setHtmlFolder(const QString &folder);
// The page of an entry: the html folder followed by the entry's file name as
// stored.
QString pagePath(const QString &filename);

// What a page name comes to.
struct Page
{
    enum Verdict { Found, NoName, Missing, Outside };
    Verdict verdict = NoName;
    // Found: the file, with symbolic links resolved, and its path inside the
    // html folder as it was named (cleaned, forward slashes).
    QString file;
    QString path;
    // The query and fragment after the file's name ("?a=b#x"), when the name
    // has them: a package's entry opens its page with its parameters.
    QString address;
};

// A page is a file inside the html folder, symbolic links resolved. An empty
// name names none; a folder is not a page. A name that names no file but
// does before its first '?' or '#' is that file with its address.
Page findPage(const QString &name);

// `path` (any file) as a page name: relative to the html folder, with forward
// slashes, symbolic links of the part that exists resolved. Empty when the
// path does not lie inside that folder.
QString pageNameOf(const QString &path);

#pragma once

#include "data/coursepackage.h"

#include <QList>
#include <QString>

class TDMDB;

// A course package (data/coursepackage.h) brought into a course: its files
// under html/<name>/, one catalogue entry per item with a page. All or
// nothing: the rows go in one transaction, and the files are removed again
// when anything fails.
//
// Items that only head others have no entry of their own: their title
// leads their children's ("Часть 1 › Глава"), so the lists and the search
// still read it, and a top-level heading still chooses the category of
// everything below it. Below an item with a page, the depth shows as "— "
// per level ("— Раздел").
namespace CourseImport {

// One row of the preview: an item of the package.
struct Row
{
    QString title; // its ancestors' prefixes included; editable
    QString page;  // as the package names it; empty for a heading
    int depth = 0;
    bool hidden = false;
    int top = 0; // the index of the top-level item it falls under
    bool ticked = true;
};

struct Result
{
    int entries = 0; // catalogue rows made
    int hidden = 0;  // of them, hidden (type 0)
    QString folder;  // the folder in html/ the files went to
    QString password; // the administrator's, of a course made new: told once
};

// "Импортировано записей: N (скрытых: H; файлы в html/<folder>)", and for
// a course made new the administrator's login and password.
QString describe(const Result &result);

// Every item of `package` as a row, ticked, in order.
QList<Row> rowsOf(const CoursePackage::Package &package);

// The number of top-level items: the categories to choose.
int topCount(const QList<Row> &rows);

// A folder name for the package file `file`: its base name with Latin
// letters, digits, '-' and '_' kept, Cyrillic transliterated, anything else
// made '-'; "package" when nothing is left.
QString folderName(const QString &file);

// `name`, or "name-2", "name-3"... : the first that `html` does not hold.
QString freeFolder(const QString &html, const QString &name);

// Moves the unpacked package's files to <html>/<free folder>/ and adds the
// ticked rows with a page as entries: category `categories[row.top]` (1 to
// 3), or 0 for a hidden item. Throws Error; then nothing is added and no
// file is left in `html`. `package.folder` is gone once it succeeds.
Result import(TDMDB &course, const QString &html, const CoursePackage::Package &package, const QList<Row> &rows,
              const QList<int> &categories, const QString &file);

// A new course in `folder` (made when missing; it must hold no db.mdb):
// the program's tables, with the settings a new course starts with and
// `title` as its title. Login "admin" with a new random password, which is
// answered: it is stored only as its hash.
QString makeCourse(const QString &folder, const QString &title);

// The package `file` into the course in `folder`, every item ticked and
// every top-level item a lecture; into a new course (makeCourse, the
// package's title) when `folder` is missing or empty, made beside it and
// renamed into place once whole. Throws Error; then nothing is changed.
Result intoFolder(const QString &file, const QString &folder);

// The course `file` is opened as directly: a course folder in the user's
// cache (<cache>/packages/<key of the file's path, size and time>), made by
// intoFolder the first time and again when the file has changed. Throws
// Error.
QString cachedCourse(const QString &file);
// Where those course folders are kept.
QString cacheFolder();

} // namespace CourseImport

#pragma once

#include <QString>
#include <QStringList>

// The course a run opens. Started with no argument, the program reads
// db.mdb from its working directory and the pages from html/ beside itself.
// Started with a course folder, that folder becomes the working directory,
// and its html/ holds the pages when there is none beside the program.
// Started with --last-course (the desktop entry), it opens the course opened
// last, or asks for a folder when there is none. Started with a postgresql://
// URI, it opens the course kept in that database on a server. Started with
// a course package (.zip, .chm, .epub), it opens the course made of it in
// the user's cache, read-only.
namespace Course {

// Applies the command line (the program's name first). Returns -1 when
// start-up goes on, or the exit code to end with: an unusable folder has
// been reported, or the person cancelled the choice.
int openFromArguments(const QStringList &arguments);
// The database of the course chosen: db.mdb in the working directory, or a
// server's URI.
QString database();
// The course is opened read-only: a package opened directly.
bool isReadOnly();
// `--publish FOLDER URI`, `--export URI FOLDER` and `--import FILE FOLDER`: tools for scripts, run
// without a window.
bool isCommand(const QString &argument);
// Runs one; its exit code. What it did goes to standard output, an error to
// standard error.
int runCommand(const QStringList &arguments);
// Makes `database` (a file or a server's URI) the course the run opens.
void choose(const QString &database);

} // namespace Course

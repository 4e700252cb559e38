#pragma once

#include <QString>
#include <QStringList>

// The course a run opens. Started with no argument, the program reads
// db.mdb from its working directory and the pages from html/ beside itself.
// Started with a course folder, that folder becomes the working directory,
// and its html/ holds the pages when there is none beside the program.
// Started with --last-course (the desktop entry), it opens the course opened
// last, or asks for a folder when there is none.
namespace Course {

// Applies the command line (the program's name first). Returns -1 when
// start-up goes on, or the exit code to end with: an unusable folder has
// been reported, or the person cancelled the choice.
int openFromArguments(const QStringList &arguments);

} // namespace Course

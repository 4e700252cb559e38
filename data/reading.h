#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>

// What the user keeps for a course is filed under this key: the SHA-1 of the
// course's name (TDMDB::course()), in hex.
QString courseKey(const QString &course);

// Where the reader stopped in a course, kept between runs per
// course and per system user in the user's own settings
// (~/.config/textbook/reading.conf), never in the course.
struct Reading
{
    int category = 0;  // Category::index (data/categories.h): 0 lectures, 1 lab works, 2 miscellaneous
    QString entryId;   // the entry current in that category, if any
    QString page;      // the page shown, by its name inside the html folder
    QPointF scroll;    // where that page was scrolled to
    double zoom = 1.0; // of every page
    QByteArray splitter;
    // The reader's night mode: the user's own, kept for every course alike.
    bool nightMode = false;
    bool listShown = true; // the list beside the page, or the page alone

    // What was kept for `course` (TDMDB::course()); defaults when nothing was.
    static Reading load(const QString &course);
    // Keeps it; a settings file that cannot be written loses it quietly. A
    // settings file that is a symbolic link is never read or written.
    void save(const QString &course) const;

    // The name and surname a student gave once for his teachers to see on
    // his results, kept for every course alike; empty when none was given.
    static QString studentName();
    // Kept simplified and at most 255 characters long.
    static void saveStudentName(const QString &name);
};

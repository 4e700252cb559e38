#pragma once

#include "data/testresults.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

class TDMDB;

// How far the student has come in a course since his term started: the
// entries read and the tests' best results, as the lists mark them and the
// "Прогресс" window counts them.
namespace Progress {

// The page an entry's file name stands for, as pages read and results are
// keyed: cleaned, without a package's parameters ("?…", "#…").
QString pageKey(const QString &filename);

struct Best
{
    int percent = -1; // -1: not taken
    QDateTime date;
};
// The best result of each test (by its page key) among `results` taken at
// `since` or later (all when `since` is invalid); of equal ones, the first.
QHash<QString, Best> bestResults(const QList<TestResult> &results, const QDateTime &since);

struct TestLine
{
    QString title;
    QString file;
    Best best;
};
struct Category
{
    QString name; // "Лекции", "Лабораторные работы", "Разное"
    int read = 0;
    int total = 0; // entries that are pages, tests aside
    QList<TestLine> tests;
};
// The three categories of `course` with what of them is read and how each
// test went; `read` and `best` by page key.
QList<Category> categories(TDMDB &course, const QHash<QString, QDateTime> &read, const QHash<QString, Best> &best);

// What the lists and the window say of them.
QString readTip(const QDateTime &when);  // "Прочитано 12.12.2026 14:05"
QString bestText(const Best &best);      // "85 % (12.12.2026)", "не пройден"
QString bestTip(const Best &best);       // "Лучший результат: 85 % (12.12.2026)"
QString percent(int percent);            // "85 %"

} // namespace Progress

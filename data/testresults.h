#pragma once

#include "data/gift.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class TDMDB;

// A test of the course: a catalogue entry whose page is a GIFT file.
struct CourseTest
{
    QString title;
    QString category; // "Лекции", "Лабораторные работы" or "Разное"
    QString file;     // inside the html folder
};

bool isTestPage(const QString &filename);
// The test at `file` inside the html folder, read whole, or its error.
GiftTest readCourseTest(const QString &file);
// Every test of the course checked: "title (file): 5 вопросов: …" or its
// first error, a line each.
QStringList checkCourseTests(TDMDB &course);
// The tests among the entries of the three categories of `course`, in
// their order.
QList<CourseTest> courseTests(TDMDB &course);

// One test taken: when, which, and how well.
struct TestResult
{
    QDateTime date;
    QString test;  // the test's file inside the html folder
    QString title; // its entry's title when taken
    double points = 0;
    int total = 0; // graded questions
    int percent = 0;
    // Made when the test ends; the server keeps each key once.
    QString key;
    // The name the student gave for his teacher; empty when he gave none.
    QString student;
    // What was answered, a JSON array of {"q": question, "a": answer}.
    QString answers;
};

class QFile;

// The results of a course, kept per system user and course in
// the user's own data folder (~/.local/share/textbook/results/<course>),
// never in the course: a line of JSON each, added at the end, so a result
// written never costs an earlier one.
namespace TestResults {

// `course`: the course's name, TDMDB::course().
QString fileFor(const QString &course);
// Oldest first; lines that cannot be read are passed over. A results file
// that is a symbolic link is not read; `error` then says so.
QList<TestResult> load(const QString &course, QString *error = nullptr);
// Adds a result; the error text when it could not be written (also when the
// file is a symbolic link, which is never written through), else empty.
QString add(const QString &course, const TestResult &result);

// A result as a line of its file, and back; nothing when the line is no
// result. Fields a line lacks (written by an earlier version) are empty.
QByteArray line(const QString &course, const TestResult &result);
std::optional<TestResult> parse(const QByteArray &line);
// Opens `path` with open(2) `flags` without following a symbolic link at its
// end, so that a link put there cannot make the program read or write another
// file; only a regular file is opened. The reason when it cannot be.
QString openUnfollowed(QFile &file, const QString &path, int flags);

} // namespace TestResults

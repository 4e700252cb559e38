#pragma once

#include "controls/messagedlg.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <functional>

// Suites whose cases run on both engines: SQLite in a course folder and a
// course on a PostgreSQL server (the suites' own, tests/support/pgserver.h).
namespace Engines {
// The rows, for initTestCase_data().
void addRows();
// For init(): the engine of the row running, used by every CourseDir made
// after. A server row fails when the suites' server cannot start.
void useRow();
// The running row is the server's.
bool server();
} // namespace Engines

// A fresh copy of the sample course's database in a temporary working
// directory; the previous working directory comes back on destruction. On
// the server engine (Engines::useRow), the course is published into a new
// database of the suites' server instead, and the directory holds no db.mdb.
class CourseDir
{
public:
    // With `copyDatabase` false the directory starts empty (the server's
    // database holds no course).
    explicit CourseDir(bool copyDatabase = true);
    ~CourseDir();

    QString path() const { return m_dir.path(); }
    QString databasePath() const { return m_dir.filePath(QStringLiteral("db.mdb")); }
    // What the program is given to open the course: the database file, or
    // the server's URI.
    QString database() const { return m_uri.isEmpty() ? databasePath() : m_uri; }
    bool isServer() const { return !m_uri.isEmpty(); }
    // Runs one statement on the database behind the program's back.
    void exec(const QString &sql, const QVariantList &values = {}) const;
    // The first column of every row a query returns, as text.
    QStringList column(const QString &sql, const QVariantList &values = {}) const;
    QString scalar(const QString &sql, const QVariantList &values = {}) const;
    // The whole catalogue, a row "id|title|filename|type" each, by id.
    QStringList allFiles() const;
    // Adds lectures "Тема 1" to "Тема <count>" behind the sample's five.
    void addLectures(int count) const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
    QString m_uri;
};

// The server course made last, or db.mdb in the working directory.
QString currentCourseDatabase();

// A course on a small filesystem of its own (tmpfs), mounted over a fresh
// course directory, so a test can fill it or make it read-only. Mounting
// needs root; unavailable() says why there is no mount.
class MountedCourse
{
public:
    explicit MountedCourse(const QString &size = QStringLiteral("2m"));
    ~MountedCourse();

    QString unavailable() const { return m_unavailable; }
    CourseDir &course() { return m_course; }
    // mount -o remount,<options>; false when refused.
    bool remount(const QString &options);
    // Takes every free byte with a file of its own; free() removes it.
    void fill();
    void free();

private:
    CourseDir m_course;
    QString m_unavailable;
    bool m_mounted = false;
};

// Answers the program's message boxes for a test and remembers them.
// Each box takes the next queued answer, or its first button.
class DialogRecorder
{
public:
    DialogRecorder();
    ~DialogRecorder();

    void answer(MessageDlg::Button button) { m_answers.append(button); }
    const QList<MessageDlg::Shown> &shown() const { return m_shown; }
    QStringList texts() const;
    // The boxes and their texts less the entry editor's question about a
    // file name that is no page of the course, for cases whose files are not
    // in the html folder (the question is answered yes).
    QList<MessageDlg::Shown> shownButPageQuestions() const;
    QStringList textsButPageQuestions() const;
    void clear() { m_shown.clear(); }

private:
    QList<MessageDlg::Shown> m_shown;
    QList<MessageDlg::Button> m_answers;
};

// The data module alone, as start-up creates it (DMDB), on the course made
// last (CourseDir), or db.mdb in the current working directory. The errors it reports while opening are kept, in order.
class DataModule
{
public:
    DataModule();
    ~DataModule();

    QStringList reported;
};

// The whole program as start-up builds it, on the course directory, or on
// `course` when given (a server course as another role).
class Textbook
{
public:
    explicit Textbook(const QString &course = {});
    ~Textbook();
};

// A server course open (Textbook): its window shown, and the copy's
// catalogue, written behind it once drawn, in the cache (the db.mdb a later
// start reads while the server is away). False when it is not there within
// `timeoutMs`.
bool courseCopyWritten(int timeoutMs = 10000);

// The program looks for its pages beside its executable: puts the sample
// course's pages beside the test's.
void putSamplePagesBesideProgram();

// The message of the program's error that `action` raises; empty when it
// raises none.
QString errorOf(const std::function<void()> &action);

#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// The catalogue's columns, table files.
inline const QString idField = QStringLiteral("id");
inline const QString titleField = QStringLiteral("title");
inline const QString filenameField = QStringLiteral("filename");
inline const QString typeField = QStringLiteral("type");

struct Category;
class Connection;
class DataSource;
class Dataset;
class Error;
class SearchIndex;
class StudentNotes;
class QSqlDriver;
class QTimer;

// The data module: the program's only database connection and the four
// datasets every window reads and changes. Created first at start-up.
class TDMDB : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *databaseFile = "db.mdb";
    static constexpr int textSize = 255;

    // Opens the course (its database file, relative to the working
    // directory, or a server's URI: data/serveruri.h), then the datasets in
    // the order ADOQLab, ADOQSetup, ADOQLek, ADOQNext. A failure is handed to
    // `report` and the rest goes on; a dataset that failed stays closed.
    // `readOnly`: nothing is written, whatever the file allows (a server
    // course's copy read while the server is away).
    TDMDB(const QString &course, const std::function<void(const Error &)> &report, QObject *parent = nullptr, bool readOnly = false);
    ~TDMDB() override;

    // What the user's own records of the course (where he stopped, his
    // results, its search index) are filed under: the database file's
    // absolute path (for a course kept in Access format, its converted
    // copy's), or the server's URI without any password (also while its
    // copy is read because the server is away).
    QString course() const;
    // A course on a server: its URI as given, also while the program reads
    // the course's copy because the server is away (setServer); empty for a
    // course folder.
    QString server() const { return m_server; }
    void setServer(const QString &uri) { m_server = uri; }

    // Category codes: 1 lectures, 2 labs, 3 miscellaneous (data/categories.h).
    // The dataset and data source of a category; nullptr for any other code.
    Dataset *categoryDataset(int code) const;
    DataSource *categorySource(int code) const;

    // A server course read from its copy while the server was away: reads
    // `course`, the server's, from now on as a start does, each dataset
    // keeping its current row, changes by others heard. Throws when it
    // cannot be opened, the copy read on; a dataset that fails to read is
    // handed to `report` and keeps its rows.
    void switchTo(const QString &course, const std::function<void(const Error &)> &report);
    // How often a server course's connection is checked (and, once back
    // after a loss, made to listen again); for tests. Takes effect for
    // courses opened after.
    static void setServerCheckInterval(int milliseconds);

    // The course's search index, opened on first use (start-up does not pay
    // for it) and read again whenever an entry is stored or deleted here.
    SearchIndex *search();
    // The student's own bookmarks, notes and pages read in this course
    // (data/studentnotes.h); its file is read on first use.
    StudentNotes *notes();

    std::unique_ptr<Connection> ADOConnection1;

signals:
    // A course on a server: the catalogue or the settings were changed, by
    // this program or any other, and the datasets read again.
    void courseChanged();
    // A course on a server: files of its pages were changed.
    void pagesChanged();

public:
    Dataset *ADOQLek;
    Dataset *ADOQLab;
    Dataset *ADOQNext;
    Dataset *ADOQSetup;
    DataSource *DSLek;
    DataSource *DSLab;
    DataSource *DSNext;
    DataSource *DSSetup;

private:
    // Hears the server announce changes (LISTEN), a moment's worth at once.
    void listen();
    void checkServer();
    QTimer *m_courseHeard = nullptr;
    QTimer *m_pagesHeard = nullptr;
    const QSqlDriver *m_heardFrom = nullptr;
    QString m_course;
    QString m_server;
    SearchIndex *m_search = nullptr;
    std::unique_ptr<StudentNotes> m_notes;
    Dataset *makeCategory(const Category &category);
    // The condition choosing a category's rows, in the engine's SQL.
    QString categoryFilter(int code) const;
};

extern TDMDB *DMDB;

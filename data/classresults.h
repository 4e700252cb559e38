#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class Connection;

// What a click on "Результаты учеников" says on a course read from a folder:
// students' results reach the teacher only through a server.
inline const QString classResultsServerOnlyText =
    QStringLiteral("Результаты учеников собираются только на сервере, а этот учебник открыт из папки");

// One student's tries at one test of a course on a server.
struct ClassResult
{
    QString student; // the login role
    QString name;    // the name he gave with his latest try at any test
    QString test;    // the test's file
    QString title;   // the test's title at its latest try by anyone
    int best = 0;    // per cent
    int last = 0;    // per cent
    QDateTime lastTaken;
    int tries = 0;
};

// A test someone has taken: its file and its title at the latest try.
struct ClassTest
{
    QString test;
    QString title;
};

// The results table of a course on a server, read with the rights of the
// connected role (a student's role sees only his own rows).
namespace ClassResults {

// Per student and test, one test only when `test` is not empty. Throws
// DatabaseError when the server fails, Error on a course read from a folder.
QList<ClassResult> read(const Connection &connection, const QString &test = {});
// Every test with a result, by title.
QList<ClassTest> tests(const Connection &connection);
// `name` is part of the login or the name, in any letter case.
bool matchesName(const ClassResult &result, const QString &name);

// A table as CSV the way a spreadsheet opens it on a double click: UTF-8
// with a byte order mark, ";" between cells, CRLF after each row, cells
// quoted where they need it (RFC 4180), and a cell that a spreadsheet would
// run as a formula (= + - @, tab, CR first) led by an apostrophe.
QByteArray toCsv(const QList<QStringList> &rows);
// Writes `bytes` to `path` whole or not at all; throws Error with a Russian
// text when it cannot.
void writeFile(const QString &path, const QByteArray &bytes);

} // namespace ClassResults

// The results as the teacher's window shows them: read from the server per
// test, narrowed by name as it is typed without asking the server again,
// sorted by name, then by test.
class ClassResultsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { StudentColumn, NameColumn, TestColumn, BestColumn, LastColumn, TakenColumn, TriesColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // Reads the results of `test` (every test when empty) anew; on failure
    // the rows shown stay and the error is thrown on.
    void load(const Connection &connection, const QString &test);
    void setNameFilter(const QString &name);

    const QList<ClassResult> &shown() const { return m_shown; }
    // The header and the rows shown, each cell as the table shows it.
    QList<QStringList> table() const;
    // The rows shown, as CSV, into `path`.
    void saveCsv(const QString &path) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString text(const ClassResult &result, int column) const;
    void narrow();

    QList<ClassResult> m_read;
    QList<ClassResult> m_shown;
    QString m_name;
};

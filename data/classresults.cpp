/*
 * Reads students' test results from a course's server, orders them as a Russian reader expects and
 * turns them into table cells or CSV. A load runs one statement grouped by student and test and
 * sorts the rows in memory. The model keeps the whole set it read and derives from it the narrower
 * set the view shows, so typing a name costs no query. The export takes the narrowed rows through
 * the same text function that fills the cells, so both agree.
 */
#include "data/classresults.h"

#include "data/connection.h"
#include "data/errors.h"

#include <QCollator>
#include <QDir>
#include <QSaveFile>
#include <QSqlQuery>
#include <algorithm>

namespace {

// A student's latest try gives his name, a test's latest try its title, so
// that each shows one way on every row.
const QString readStatement =
    QStringLiteral("SELECT r.student::text,"
                   " (SELECT n.student_name FROM results n WHERE n.student = r.student ORDER BY n.taken DESC, n.id DESC LIMIT 1),"
                   " r.test, (SELECT t.title FROM results t WHERE t.test = r.test ORDER BY t.taken DESC, t.id DESC LIMIT 1),"
                   " r.best, r.last, r.taken, r.tries"
                   " FROM (SELECT student, test, max(percent) AS best, (array_agg(percent ORDER BY taken DESC, id DESC))[1] AS last,"
                   " max(taken) AS taken, count(*) AS tries FROM results %1 GROUP BY student, test) AS r");

QSqlQuery run(const Connection &connection, const QString &sql, const QVariantList &values = {})
{
    // Checked before any SQL is sent: the statements use PostgreSQL syntax (::text, array_agg with
    // an order, DISTINCT ON) that a course in an SQLite file could not run.
    if (!connection.isServer())
        throw Error(classResultsServerOnlyText);
    return connection.execute(connection.name(), sql, values);
}

// Names and titles as a Russian reader sorts them, whatever the server's
// collation.
QCollator &collator()
{
    // Built once, on first use. Numeric mode puts "Тест 2" before "Тест 10"; names that differ
    // only in letter case compare equal, and the next key decides.
    static QCollator instance = [] {
        QCollator made{QLocale(QLocale::Russian)};
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(true);
        return made;
    }();
    return instance;
}

// The first key that differs decides. The login comes before the title, so two students of the
// same name keep their rows in separate blocks. Rows equal in all four keys give false, as
// std::sort requires.
bool before(const ClassResult &a, const ClassResult &b)
{
    for (const auto &[x, y] : {std::pair{&a.name, &b.name}, {&a.student, &b.student}, {&a.title, &b.title}, {&a.test, &b.test}}) {
        if (const int order = collator().compare(*x, *y))
            return order < 0;
    }
    return false;
}

QString csvCell(QString value)
{
    // The apostrophe goes in before the quoting, so that it ends up inside the quotes: =1;2
    // becomes '=1;2 and then "'=1;2". An empty cell has no first character to look at and stays
    // empty.
    static const QString formulaStart = QStringLiteral("=+-@\t\r");
    if (!value.isEmpty() && formulaStart.contains(value.front()))
        value.prepend(QLatin1Char('\''));
    static const QString special = QStringLiteral(";,\"\r\n");
    if (std::any_of(value.cbegin(), value.cend(), [](QChar c) { return special.contains(c); }))
        value = QLatin1Char('"') + value.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return value;
}

} // namespace

namespace ClassResults {

QList<ClassResult> read(const Connection &connection, const QString &test)
{
    // The condition goes only into the grouped inner query. The lookup of the name still covers
    // all tests, so a student is called the same whichever test is picked. The test itself is
    // bound as a value, not pasted into the SQL.
    QSqlQuery query = test.isEmpty() ? run(connection, readStatement.arg(QString()))
                                     : run(connection, readStatement.arg(QStringLiteral("WHERE test = ?")), {test});
    QList<ClassResult> results;
    while (query.next()) {
        // Filled by position: the order of the SELECT's columns must follow the order of
        // ClassResult's fields.
        results.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(), query.value(3).toString(),
                        query.value(4).toInt(), query.value(5).toInt(), query.value(6).toDateTime(), query.value(7).toInt()});
    }
    std::sort(results.begin(), results.end(), before);
    return results;
}

QList<ClassTest> tests(const Connection &connection)
{
    // DISTINCT ON keeps the first row of each test, so the sort by taken and id, newest first,
    // makes that the latest try. PostgreSQL wants the sort to begin with test.
    QSqlQuery query = run(connection,
                          QStringLiteral("SELECT DISTINCT ON (test) test, title FROM results"
                                         " ORDER BY test, taken DESC, id DESC"));
    QList<ClassTest> found;
    while (query.next())
        found.append({query.value(0).toString(), query.value(1).toString()});
    std::sort(found.begin(), found.end(), [](const ClassTest &a, const ClassTest &b) {
        const int order = collator().compare(a.title, b.title);
        return order != 0 ? order < 0 : a.test < b.test;
    });
    return found;
}

bool matchesName(const ClassResult &result, const QString &name)
{
    // A blank name trims to an empty string, which is part of any text: clearing the filter brings
    // all rows back.
    const QString part = name.trimmed();
    return result.student.contains(part, Qt::CaseInsensitive) || result.name.contains(part, Qt::CaseInsensitive);
}

QByteArray toCsv(const QList<QStringList> &rows)
{
    QString text;
    for (const QStringList &row : rows) {
        QStringList cells;
        for (const QString &cell : row)
            cells << csvCell(cell);
        text += cells.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Written beside the target and renamed over it: a failure leaves the
    // file as it was, never half written.
    QSaveFile file(path);
    const auto failed = [&] {
        return Error(QStringLiteral("Файл «%1» не сохранён: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw failed();
    if (file.write(bytes) != bytes.size()) {
        // The error is built before the cancelling so that it carries the reason the write failed.
        const Error error = failed();
        file.cancelWriting();
        throw error;
    }
    // Buffered bytes may fail to reach the disk only now, and only this call replaces the target.
    if (!file.commit())
        throw failed();
}

} // namespace ClassResults

void ClassResultsModel::load(const Connection &connection, const QString &test)
{
    // Read before the reset begins: an exception from the server then leaves the views with a
    // valid model, not inside an unfinished reset.
    QList<ClassResult> read = ClassResults::read(connection, test);
    beginResetModel();
    m_read = std::move(read);
    narrow();
    endResetModel();
}

void ClassResultsModel::setNameFilter(const QString &name)
{
    beginResetModel();
    m_name = name;
    narrow();
    endResetModel();
}

void ClassResultsModel::narrow()
{
    // Starts from the full set each time, so a shortened name finds its rows again. Copying keeps
    // the sorted order. Callers wrap this in a model reset, since the rows change at once.
    m_shown.clear();
    std::copy_if(m_read.cbegin(), m_read.cend(), std::back_inserter(m_shown),
                 [this](const ClassResult &result) { return ClassResults::matchesName(result, m_name); });
}

QString ClassResultsModel::text(const ClassResult &result, int column) const
{
    switch (column) {
    case StudentColumn:
        return result.student;
    case NameColumn:
        return result.name;
    case TestColumn:
        return result.title;
    case BestColumn:
        return QString::number(result.best);
    case LastColumn:
        return QString::number(result.last);
    case TakenColumn:
        return result.lastTaken.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    case TriesColumn:
        return QString::number(result.tries);
    default:
        return {};
    }
}

QList<QStringList> ClassResultsModel::table() const
{
    QList<QStringList> rows;
    QStringList header;
    for (int column = 0; column < ColumnCount; ++column)
        header << headerData(column, Qt::Horizontal).toString();
    rows << header;
    for (const ClassResult &result : m_shown) {
        QStringList row;
        for (int column = 0; column < ColumnCount; ++column)
            row << text(result, column);
        rows << row;
    }
    return rows;
}

void ClassResultsModel::saveCsv(const QString &path) const
{
    ClassResults::writeFile(path, ClassResults::toCsv(table()));
}

int ClassResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int ClassResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ClassResultsModel::data(const QModelIndex &index, int role) const
{
    // The row check guards the at() below; an unknown column ends in an empty text.
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    if (role == Qt::DisplayRole)
        return text(m_shown.at(index.row()), index.column());
    // Relies on the order of Column: this picks the best, the last and the tries, and leaves out
    // the date between them.
    if (role == Qt::TextAlignmentRole && index.column() >= BestColumn && index.column() != TakenColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ClassResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // In the order of Column; table() takes its first row from here too.
    static const QStringList headers{
        QStringLiteral("Ученик"),       QStringLiteral("Имя"),   QStringLiteral("Тест"),   QStringLiteral("Лучший результат, %"),
        QStringLiteral("Последний, %"), QStringLiteral("Когда"), QStringLiteral("Попыток")};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return headers.value(section);
}

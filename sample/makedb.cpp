// Builds the sample course's database from its SQL text: makedb <sql> <db>.
// Statements end with ';' at the end of a line; lines starting with "--"
// are comments.
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: makedb <sql file> <database file>\n";
        return 2;
    }
    QFile sql(args.at(1));
    if (!sql.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream(stderr) << "cannot read " << args.at(1) << '\n';
        return 1;
    }
    {
        // The inner block ends the life of `db` and its queries before removeDatabase below, which
        // expects no open use of the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("makedb"));
        db.setDatabaseName(args.at(2));
        if (!db.open()) {
            QTextStream(stderr) << db.lastError().text() << '\n';
            return 1;
        }
        // One transaction for the whole file: a failing statement returns before the commit, so
        // what ran ahead of it is not committed.
        db.transaction();
        QString statement;
        const QStringList lines = QString::fromUtf8(sql.readAll()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (line.trimmed().startsWith(QLatin1String("--")))
                continue;
            // The split took the line break away; put back, it ends a trailing "--" comment and
            // stays inside text values that span lines.
            statement += line + QLatin1Char('\n');
            // Only a ';' closing the line ends a statement: "a; b;" on one line goes to a single
            // exec.
            if (!line.trimmed().endsWith(QLatin1Char(';')))
                continue;
            QSqlQuery query(db);
            if (!query.exec(statement)) {
                QTextStream(stderr) << query.lastError().text() << "\nin: " << statement;
                return 1;
            }
            statement.clear();
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("makedb"));
    return 0;
}

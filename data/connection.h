#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// The one connection to the textbook database: an SQLite file named relative
// to the working directory. It is opened for reading and writing and is never
// created; a file that is missing, not SQLite or without the textbook's
// tables is refused with a clear error and left untouched.
class Connection
{
public:
    Connection(const QString &name, const QString &fileName);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QString name() const { return m_name; }
    // How long a write waits for another program's lock before failing.
    static constexpr int busyTimeoutMs = 5000;

    // Throws DatabaseError("<name>: ...") when the file cannot serve.
    void open();
    void close();
    bool isOpen() const;
    QSqlDatabase database() const;

    // A user-facing text for a failed statement; `component` names the
    // dataset or connection the error is reported for.
    [[noreturn]] void fail(const QString &component, const QSqlError &error) const;

private:
    QString absolutePath() const;

    QString m_name;
    QString m_fileName;
};

#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Every failure the program reports is one of these. The message is what the
// user sees; database errors start with the name of the component that
// raised them ("ADOQLek: ...").
class Error : public std::exception
{
public:
    explicit Error(const QString &message);

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    virtual QString className() const { return QStringLiteral("Error"); }
    // Where the error was raised, for the start-up failure box.
    const void *address() const { return m_address; }

private:
    QString m_message;
    QByteArray m_utf8;
    const void *m_address;
};

class DatabaseError : public Error
{
public:
    // "<component>: <text>"
    DatabaseError(const QString &component, const QString &text);
    QString className() const override { return QStringLiteral("DatabaseError"); }
};

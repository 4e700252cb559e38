/*
 * Converts the message to UTF-8 once, at construction, since what() hands out a bare pointer.
 */
#include "data/errors.h"

Error::Error(const QString &message)
    : m_message(message)
    , m_utf8(message.toUtf8())
    , m_address(__builtin_return_address(0))
{
}

DatabaseError::DatabaseError(const QString &component, const QString &text)
    : Error(component + QStringLiteral(": ") + text)
{
}

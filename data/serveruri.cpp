/*
 * Tells a server course from a file by the start of its name, splits a server's URI into
 * parameters through libpq, and removes the password from a URI for display. parameters() gets the
 * libpq functions from libPq(), which loads them on first use, and passes a rejected URI through
 * withoutPassword() before naming it in the error.
 */
#include "data/serveruri.h"

#include "data/errors.h"

#include <QLibrary>
#include <QRegularExpression>
#include <libpq-fe.h>

namespace {

// libpq itself reads the URI, so that every form it takes is taken. It is
// loaded here only for a course on a server: a course in a folder does not
// pay for it at start-up.
struct LibPq
{
    decltype(&PQconninfoParse) parse = nullptr;
    decltype(&PQconninfoFree) free = nullptr;
    decltype(&PQfreemem) freeMemory = nullptr;
};

const LibPq &libPq()
{
    // Runs once, at the first call; a load that failed is remembered too, so later calls get the
    // same null pointers and parameters() checks them.
    static const LibPq functions = [] {
        LibPq loaded;
        QLibrary library(QStringLiteral("pq"), 5);
        if (library.load()) {
            loaded.parse = reinterpret_cast<decltype(&PQconninfoParse)>(library.resolve("PQconninfoParse"));
            loaded.free = reinterpret_cast<decltype(&PQconninfoFree)>(library.resolve("PQconninfoFree"));
            loaded.freeMemory = reinterpret_cast<decltype(&PQfreemem)>(library.resolve("PQfreemem"));
        }
        return loaded;
    }();
    return functions;
}

} // namespace

namespace ServerUri {

bool isServer(const QString &course)
{
    return course.startsWith(QLatin1String("postgresql://")) || course.startsWith(QLatin1String("postgres://"));
}

QList<std::pair<QString, QString>> parameters(const QString &uri)
{
    const LibPq &pq = libPq();
    if (!pq.parse || !pq.free)
        throw Error(QStringLiteral("Не найдена библиотека PostgreSQL (libpq): учебник на сервере открыть нельзя"));
    char *message = nullptr;
    // libpq allocates both the option array and the message, so each goes back to libpq's own
    // release function.
    PQconninfoOption *options = pq.parse(uri.toUtf8().constData(), &message);
    if (!options) {
        const QString why = message ? QString::fromUtf8(message).trimmed() : QString();
        if (message && pq.freeMemory)
            pq.freeMemory(message);
        throw Error(QStringLiteral("Неверный адрес учебника на сервере «%1»: %2").arg(withoutPassword(uri), why));
    }
    QList<std::pair<QString, QString>> found;
    // The array ends with an entry whose keyword is null; an option the URI leaves out has a null
    // value.
    for (const PQconninfoOption *option = options; option->keyword; ++option) {
        if (option->val)
            found.append({QString::fromUtf8(option->keyword), QString::fromUtf8(option->val)});
    }
    pq.free(options);
    return found;
}

QString withoutPassword(const QString &uri)
{
    // user:password@ and password= in the query.
    static const QRegularExpression inUser(QStringLiteral("^(postgres(?:ql)?://[^:@/?]*):[^@/?]*@"));
    // The separator before the parameter is kept and the one after it taken:
    // "?password=x&sslmode=require" becomes "?sslmode=require".
    static const QRegularExpression inQuery(QStringLiteral("([?&])password=[^&]*&?"));
    QString shown = uri;
    shown.replace(inUser, QStringLiteral("\\1@"));
    shown.replace(inQuery, QStringLiteral("\\1"));
    // A password that stood last leaves its "?" or "&" behind.
    if (shown.endsWith(QLatin1Char('?')) || shown.endsWith(QLatin1Char('&')))
        shown.chop(1);
    return shown;
}

} // namespace ServerUri

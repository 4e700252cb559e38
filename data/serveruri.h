#pragma once

#include <QList>
#include <QString>
#include <utility>

// A course kept on a PostgreSQL server is named by a libpq connection URI,
// postgresql://[user[:password]@][host][:port][/dbname][?param=value&...];
// anything else names a course's database file.
namespace ServerUri {

bool isServer(const QString &course);

// The URI's parameters as libpq reads them (host, port, dbname, user,
// password, sslmode, ...), only those it sets. Throws Error with a Russian
// text when the URI cannot be read.
QList<std::pair<QString, QString>> parameters(const QString &uri);

// The URI as it may be shown, remembered or filed under: any password left
// out (a password belongs in ~/.pgpass, never in the program's own files).
QString withoutPassword(const QString &uri);

} // namespace ServerUri

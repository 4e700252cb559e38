#pragma once

#include <QSqlDatabase>

// What a course kept on a PostgreSQL server is made of: its tables, the two
// group roles a school puts its people into, the rights the server enforces
// whatever program connects, and the triggers that announce changes.
//
//   textbook_schema  the schema's version, one row
//   files, setup     the catalogue and the settings, as in a course folder
//   pages            every file of html/ by path, with its SHA-256 (hex)
//   results          finished tests, one row each, unique by the key the
//                    program makes when the test ends
//
// textbook_teacher reads and changes files, setup and pages, reads every
// result and adds results in his own name only; textbook_student reads the
// course, adds results in his own name only and reads only his own. Changes
// to files and setup are announced on the channel "textbook_course" (payload:
// the table's name), changes to pages on "textbook_pages".
//
// Every function takes an open QPSQL connection and throws DatabaseError
// (component: the connection's name) with a Russian text on failure.
namespace ServerSchema {

inline constexpr int latestVersion = 3;
inline constexpr const char *teacherRole = "textbook_teacher";
inline constexpr const char *studentRole = "textbook_student";
inline constexpr const char *courseChannel = "textbook_course";
inline constexpr const char *pagesChannel = "textbook_pages";

// The stored version; 0 when the database has none of the textbook's tables.
int version(const QSqlDatabase &db);
// Makes the newest schema in an empty database, in one transaction: all of it
// or nothing. A database that already holds a course is refused untouched.
void create(QSqlDatabase db);
// Brings the schema from the stored version to the newest, a transaction per
// step; an empty database gets what create() makes.
void migrate(QSqlDatabase db);
// What migrate() does, inside a transaction the caller holds (publishing
// makes the tables and fills them in one).
void migrateWithin(const QSqlDatabase &db);
// The connected role reads the course but cannot change it.
bool isStudent(const QSqlDatabase &db);

} // namespace ServerSchema

#pragma once

#include "data/password.h"

#include <QList>
#include <QString>
#include <utility>

class TDMDB;

// The textbook's settings: rows of table `setup`, key in `title`, value in
// `value`, reached through the course's ADOQSetup. Nothing is cached: every read
// locates the row again.
inline const QString FM_TITLE = QStringLiteral("FM_TITLE");
inline const QString FM_LOGIN = QStringLiteral("FM_LOGIN");
inline const QString FM_PASS = QStringLiteral("FM_PASS");
inline const QString FM_STYLE = QStringLiteral("FM_STYLE");
inline const QString FM_NAME_PROG = QStringLiteral("FM_NAME_PROG");
inline const QString FM_NAME_PR = QStringLiteral("FM_NAME_PR");
inline const QString FM_AUHOR = QStringLiteral("FM_AUHOR");
inline const QString FM_YEAR = QStringLiteral("FM_YEAR");
// "1": the course's tests show their questions and options in a new order
// at each start. A course without the row keeps the order written.
inline const QString FM_TEST_SHUFFLE = QStringLiteral("FM_TEST_SHUFFLE");

// The value of `key`; empty text when the row is missing.
QString readSetting(TDMDB &course, const QString &key);
// Whether the course has a row for `key`.
bool hasSetting(TDMDB &course, const QString &key);
// Locate, edit, set `value`, post. A missing row is an error: the program
// never adds rows to `setup`, and never writes another key's row instead.
void writeSetting(TDMDB &course, const QString &key, const QString &value);
// Stores the password's hash in FM_PASS.
void writePassword(TDMDB &course, const QString &password);
// Saves the settings all or nothing: the password's hash is made first (an
// empty password leaves FM_PASS as it is), every key is looked up before
// anything is written, then all are written in one transaction. A failure
// changes nothing and throws "Настройки не сохранены: <why>".
using SettingValues = QList<std::pair<QString, QString>>;
void writeSettings(TDMDB &course, const SettingValues &values, const QString &password);

// What a login is checked against, read from the database.
struct Credentials
{
    QString login;
    QString password;
    bool hasPassword = false; // there is an FM_PASS row
};
Credentials readCredentials(TDMDB &course);
// Login equal to the stored login exactly, password matching the stored
// form; Damaged when the stored hash cannot be used. Touches no database, so
// it may run on any thread.
Password::Verdict checkCredentials(const Credentials &stored, const QString &login, const QString &password);
// Login equal to FM_LOGIN exactly, password matching the stored FM_PASS;
// false when there is no FM_PASS row.
bool checkAdministrator(TDMDB &course, const QString &login, const QString &password);
// After a successful check: a password still stored in plain text (as a
// delivered database may hold it) is replaced by its hash. A database that
// cannot be written keeps the plain value; the login is not refused for it.
void hashPlainPassword(TDMDB &course, const QString &password);

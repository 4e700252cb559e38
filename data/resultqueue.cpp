/*
 * Holds finished test results on disk until the course's server has them, and gathers one
 * student's results from the places they are kept. Adding appends one line and syncs it to disk;
 * sending inserts the lines into the server's table one by one and rewrites the queue after each.
 * Both hold the same lock file meanwhile, so neither loses the other's change. The result's key
 * ties the steps together: the server passes over a key it already has, and the merged list shows
 * a keyed result once. Failures come back as text, through the return value or an error pointer.
 */
#include "data/resultqueue.h"

#include "data/connection.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/files.h"
#include "data/serveruri.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace ResultQueue {
namespace {

// Two programs of the same user on the same course take turns at the queue.
constexpr int lockWaitMs = 5000;

QString notQueued(const QString &why)
{
    return QStringLiteral("Результат не поставлен в очередь на отправку учителю: %1").arg(why);
}

QString lockRefused(const QString &path)
{
    return QStringLiteral("очередь %1 занята другой копией программы").arg(path);
}

// The queue's lines as they are, a torn last one (a kill while adding)
// included: a line is only ever taken out once it is sent.
QList<QByteArray> readLines(const QString &path, QString *error)
{
    QFile file;
    const QString refused = TestResults::openUnfollowed(file, path, O_RDONLY);
    if (!refused.isEmpty()) {
        // A queue not made yet is simply empty and no error; a symbolic link in its place is
        // refused and reported.
        if (error && QFileInfo(path).isSymLink())
            *error = refused;
        return {};
    }
    // A final newline gives one empty part more: "A\nB\n" splits into A, B and an empty line,
    // which rewrite() drops.
    return file.readAll().split('\n');
}

// The queue made anew beside the old and renamed over it.
QString rewrite(const QString &path, const QList<QByteArray> &lines)
{
    // The name is fixed, and O_TRUNC clears what a killed run left there. The caller must hold the
    // queue's lock, or two programs could write this file at once.
    const QString fresh = path + QStringLiteral(".new");
    QFile file;
    QString refused = TestResults::openUnfollowed(file, fresh, O_WRONLY | O_CREAT | O_TRUNC);
    if (!refused.isEmpty())
        return refused;
    QByteArray bytes;
    for (const QByteArray &line : lines) {
        if (!line.isEmpty())
            bytes += line + '\n';
    }
    // The bytes must be on disk before the rename: otherwise a power cut could leave the queue's
    // name on a file whose contents were never written.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
        return file.errorString();
    file.close();
    return replaceFile(fresh, path);
}

// An empty student name turns into NULL and then into the connected role's name. The conflict
// clause makes a repeated insert of one key succeed without a second row, which send() relies on
// after an interrupted run.
const QString insertStatement =
    QStringLiteral("INSERT INTO results (student_name, test, title, points, total, percent, answers, taken, key)"
                   " VALUES (COALESCE(NULLIF(?, ''), current_user::text), ?, ?, ?, ?, ?, ?, CAST(? AS timestamptz), ?)"
                   " ON CONFLICT (key) DO NOTHING");

void insert(const Connection &connection, const TestResult &result)
{
    // The values stand in the order of the statement's columns. The time goes as UTC text with
    // milliseconds, so the cast does not depend on the session's time zone.
    connection.execute(connection.name(), insertStatement,
                       {result.student, result.test, result.title, result.points, result.total, result.percent, result.answers,
                        result.date.toUTC().toString(Qt::ISODateWithMs), result.key});
}

} // namespace

QString fileFor(const QString &course)
{
    QString path = TestResults::fileFor(course);
    // The path must end in ".jsonl", six characters: "abc.jsonl" becomes "abc" and then
    // "abc.queue.jsonl".
    path.chop(int(qstrlen(".jsonl")));
    return path + QStringLiteral(".queue.jsonl");
}

QString add(TDMDB &course, const TestResult &result)
{
    const QString path = fileFor(course.course());
    // The lock file lies in the same folder, so the folder has to exist before the lock is tried.
    QDir().mkpath(QFileInfo(path).path());
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(lockWaitMs))
        return notQueued(lockRefused(path));
    QFile file;
    // Reading is needed as well as appending, for the look at the last byte below.
    const QString refused = TestResults::openUnfollowed(file, path, O_RDWR | O_APPEND | O_CREAT);
    if (!refused.isEmpty())
        return notQueued(refused);
    QByteArray bytes = TestResults::line(course.course(), result);
    // A line torn by a kill is ended first, so this one stays whole.
    char last = '\n';
    // Starting from a newline means that an empty file, or a byte that cannot be read, adds
    // nothing. With "A\nB" on disk the new line C is written as "\nC", so B and C stay apart.
    if (file.size() > 0 && ::pread(file.handle(), &last, 1, file.size() - 1) == 1 && last != '\n')
        bytes.prepend('\n');
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
        return notQueued(file.errorString());
    return {};
}

// Reads without the lock: the rename in rewrite() shows it either the old queue or the new one.
// Lines that do not parse or have no key are left out, as send() leaves them unsent.
QList<TestResult> waiting(TDMDB &course, QString *error)
{
    QList<TestResult> results;
    QString refused;
    for (const QByteArray &line : readLines(fileFor(course.course()), &refused)) {
        if (const std::optional<TestResult> result = TestResults::parse(line); result && !result->key.isEmpty())
            results << *result;
    }
    if (error && !refused.isEmpty())
        *error = QStringLiteral("Очередь результатов не прочитана: %1").arg(refused);
    return results;
}

int send(TDMDB &course, QString *error, const Watcher &watcher)
{
    const auto failed = [error](const QString &why) {
        if (error)
            *error = why;
    };
    if (course.server().isEmpty())
        return 0;
    const QString path = fileFor(course.course());
    // The lock is a file of its own because rewrite() replaces the queue file itself. It is held
    // until the return, so a line added elsewhere cannot fall between the reading and the
    // rewriting.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(lockWaitMs)) {
        failed(lockRefused(path));
        return 0;
    }
    QString refused;
    QList<QByteArray> lines = readLines(path, &refused);
    // This also clears the caller's text when nothing was refused, so an empty text at the end
    // means that no failure was met.
    failed(refused);
    const auto readable = [](const QByteArray &line) {
        const std::optional<TestResult> result = TestResults::parse(line);
        return result && !result->key.isEmpty();
    };
    if (std::none_of(lines.cbegin(), lines.cend(), readable))
        return 0;

    int sent = 0;
    try {
        Connection connection(QStringLiteral("ResultQueue"), course.server());
        connection.askNoPassword();
        connection.open();
        // A line that is no result stays where it is, unsent.
        for (qsizetype i = 0; i < lines.size();) {
            const std::optional<TestResult> result = TestResults::parse(lines.at(i));
            if (!result || result->key.isEmpty()) {
                ++i;
                continue;
            }
            // The insert comes before the removal. A kill between them leaves the line queued, and
            // the next send meets the key's conflict and only takes the line out; the other order
            // could lose the result.
            insert(connection, *result);
            if (watcher)
                watcher(Moment::Stored, result->key);
            // The next line moves into place i, so i does not advance here. With lines A, bad, B:
            // A goes at 0, bad is passed at 0, B goes at 1, and bad alone remains.
            lines.removeAt(i);
            if (const QString notWritten = rewrite(path, lines); !notWritten.isEmpty()) {
                failed(QStringLiteral("Очередь результатов не записана: %1").arg(notWritten));
                return sent;
            }
            ++sent;
            if (watcher)
                watcher(Moment::Dequeued, result->key);
        }
    } catch (const Error &why) {
        // The line being sent and those after it are still in the queue file; the count tells how
        // many were stored and taken out before.
        failed(why.message());
    }
    return sent;
}

QList<TestResult> onServer(TDMDB &course, QString *error)
{
    QList<TestResult> results;
    try {
        Connection connection(QStringLiteral("ResultQueue"), course.server());
        connection.askNoPassword();
        connection.open();
        // A teacher reads every result: his own are asked for.
        QSqlQuery query = connection.execute(connection.name(), QStringLiteral("SELECT test, title, points, total, percent, taken, key,"
                                                                               " student_name, answers FROM results"
                                                                               " WHERE student = current_user ORDER BY taken, id"));
        while (query.next()) {
            TestResult result;
            result.test = query.value(0).toString();
            result.title = query.value(1).toString();
            result.points = query.value(2).toDouble();
            result.total = query.value(3).toInt();
            result.percent = query.value(4).toInt();
            result.date = query.value(5).toDateTime();
            result.key = query.value(6).toString();
            result.student = query.value(7).toString();
            result.answers = query.value(8).toString();
            results << result;
        }
    } catch (const Error &why) {
        if (error)
            *error = why.message();
    }
    return results;
}

QList<Mine> mine(TDMDB &course, QString *away, QString *notRead)
{
    QList<Mine> all;
    QSet<QString> keys;
    const auto take = [&](const QList<TestResult> &results, bool waiting) {
        for (const TestResult &result : results) {
            // Lines written before results had keys are each their own.
            if (result.key.isEmpty() || !keys.contains(result.key))
                all.append({result, waiting});
            keys.insert(result.key);
        }
    };
    // The first copy of a key wins, so the order of these calls matters. The queue goes first: a
    // result both waiting and kept on this computer is listed once, marked as waiting.
    take(waiting(course, notRead), true);
    take(onServer(course, away), false);
    take(TestResults::load(course.course(), notRead), false);
    // Stable, so results of the same time keep the order waiting, server, local.
    std::stable_sort(all.begin(), all.end(), [](const Mine &a, const Mine &b) { return a.result.date < b.result.date; });
    return all;
}

QList<Mine> studentResults(TDMDB &course, QString *away, QString *notRead)
{
    if (!course.server().isEmpty())
        return mine(course, away, notRead);
    QList<Mine> results;
    for (const TestResult &result : TestResults::load(course.course(), notRead))
        results.append({result});
    return results;
}

} // namespace ResultQueue

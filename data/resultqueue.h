#pragma once

#include "data/testresults.h"

#include <QList>
#include <QString>
#include <functional>

class TDMDB;

// Results of a course on a server on their way to its table `results`. A
// finished test is queued in the user's own data folder, beside his results
// file (<course>.queue.jsonl, a line each, as the results file has them), and
// sent from there oldest first. Each line sent is taken out by writing the
// queue anew beside it and renaming it over the old, so a kill at any moment
// leaves the old queue or the new one; a result sent again after such a kill
// is one row still, the server keeping each key once.
namespace ResultQueue {

// `course`: TDMDB::course().
QString fileFor(const QString &course);
// Queues a result; the error text when it could not be written, else empty.
QString add(TDMDB &course, const TestResult &result);
// What waits, oldest first; `error` says so when the queue cannot be read.
QList<TestResult> waiting(TDMDB &course, QString *error = nullptr);

// The moments of a send, for whoever watches it: a result stored on the
// server, then taken out of the queue.
enum class Moment { Stored, Dequeued };
using Watcher = std::function<void(Moment, const QString &key)>;
// Sends what waits, oldest first, and stops at the first result the server
// does not take, so the order taken is the order stored. The number sent;
// `error` gets why the rest still waits. Nothing is sent for a course
// folder, and nothing opened when nothing waits.
int send(TDMDB &course, QString *error = nullptr, const Watcher &watcher = {});
// The server's results of the role connected, oldest first, or `error` why
// they cannot be read.
QList<TestResult> onServer(TDMDB &course, QString *error);

// A result as the student's list of his results shows it.
struct Mine
{
    TestResult result;
    bool waiting = false; // in the queue still
};
// His results of the course: the server's, those kept on this computer and
// those waiting, each once (by key), oldest first. `away` gets why the
// server's are not among them; `notRead` why the local ones are not.
QList<Mine> mine(TDMDB &course, QString *away, QString *notRead);
// The student's results wherever the course is: mine() for a course on a
// server, those of his results file for a course folder (none waiting).
QList<Mine> studentResults(TDMDB &course, QString *away, QString *notRead);

} // namespace ResultQueue

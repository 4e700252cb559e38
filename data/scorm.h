#pragma once

#include <QByteArray>
#include <QString>

// What a package's pages (SCOs) keep through the pane's run-time, per
// system user and course in the user's own data folder
// (~/.local/share/textbook/scorm/<course key>.json), never in the course: for
// each page, its place (location), its own data (suspend data), how it was
// last left, its statuses and the time spent in it. A page left "suspend"
// starts again where it was; any other starts anew. An attempt that ends
// with a score, or passed or failed, is a result among the course's test
// results (and, for a course on a server, in its queue to the server).
namespace Scorm {

// `course`: TDMDB::course().
QString fileFor(const QString &course);
// The run-time's calls for the course open (see WebEngine::Runtime): "load"
// gives the page's stored values and a new attempt's token; "commit" keeps
// the values `data` of the attempt `token`, "finish" keeps them and ends the
// attempt. The answer is JSON; a failure's is {"error": text}.
QByteArray answer(const QString &page, const QString &call, const QString &token, const QByteArray &data);

} // namespace Scorm

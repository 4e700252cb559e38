/*
 * Answers the calls a course page makes about its run-time data: it hands out stored values, keeps
 * new ones and turns a finished attempt into a test result. A load reads the course's JSON store
 * and registers an attempt under a new token; later commits and the finish must bring that token
 * with the same page and course. The store is read and written whole on each such call, while the
 * attempts live only in this process. A finish with a score or verdict goes to the local results
 * and, for a server course, to the queue, which is sent from the event loop afterwards.
 */
#include "data/scorm.h"

#include "data/categories.h"
#include "data/classresults.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/reading.h"
#include "data/resultqueue.h"
#include "data/testresults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <optional>
#include "data/logging.h"

namespace {

// A file bigger than this is no store of the run-time's: each page keeps
// at most 64,000 characters of its own data, and a course has few pages that
// keep any.
constexpr qint64 maxStore = 16 * 1024 * 1024;

// The attempts begun in this run, by token: which page, and whether it ended.
struct Attempt
{
    QString course;
    QString page;
    bool finished = false;
};

// Made on first use and kept until the program ends. Finished attempts stay in it, which is how a
// second finish with the same token is told from a first.
QHash<QString, Attempt> &attempts()
{
    static QHash<QString, Attempt> all;
    return all;
}

// An empty object comes back both for an empty store and for a failure, so callers must look at
// `error`, which may not be null, before they write. Writing after a failure would replace the
// pages kept.
QJsonObject readStore(const QString &course, QString *error)
{
    const QString path = Scorm::fileFor(course);
    QFile file;
    const QString refused = TestResults::openUnfollowed(file, path, O_RDONLY);
    if (!refused.isEmpty()) {
        // No file yet: nothing kept.
        if (QFileInfo(path).isSymLink())
            *error = QStringLiteral("Ответы страниц курса не прочитаны: %1").arg(refused);
        return {};
    }
    // The size is looked at before reading, so an oversized file is never loaded into memory.
    if (file.size() > maxStore) {
        *error = QStringLiteral("Ответы страниц курса не прочитаны: файл %1 слишком велик").arg(path);
        return {};
    }
    const QByteArray bytes = file.readAll();
    // An empty file counts as nothing kept, while other bytes that are not a JSON object are an
    // error.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // A damaged store is left as it is, never written over.
    if (!bytes.isEmpty() && !document.isObject())
        *error = QStringLiteral("Ответы страниц курса не прочитаны: файл %1 повреждён").arg(path);
    return document.object();
}

// Written whole beside it and renamed over it: a kill at any moment leaves
// the old store or the new one. A symbolic link in its place is not written
// through.
QString writeStore(const QString &course, const QJsonObject &store)
{
    const QString path = Scorm::fileFor(course);
    if (QFileInfo(path).isSymLink())
        return QStringLiteral("Ответы страниц курса не сохранены: %1 — символическая ссылка").arg(path);
    QDir().mkpath(QFileInfo(path).path());
    try {
        ClassResults::writeFile(path, QJsonDocument(store).toJson(QJsonDocument::Compact));
    } catch (const Error &error) {
        return QStringLiteral("Ответы страниц курса не сохранены: %1").arg(error.message());
    }
    return {};
}

QString systemUser()
{
    // Without USER the home folder's name stands in: /home/anna gives "anna".
    const QString name = qEnvironmentVariable("USER");
    return name.isEmpty() ? QDir::home().dirName() : name;
}

// The title of the catalogue entry that shows `page`; the page itself when
// no entry does.
QString entryTitle(const QString &page)
{
    // Walks the categories in order and takes the first match, so a page listed twice gets the
    // title of its first entry.
    if (!DMDB)
        return page;
    for (const Category &category : allCategories()) {
        Dataset *dataset = DMDB->categoryDataset(category.code);
        if (!dataset || !dataset->isActive())
            continue;
        dataset->fetchAll();
        const int title = dataset->fieldIndex(titleField);
        const int file = dataset->fieldIndex(filenameField);
        for (int row = 0; row < dataset->recordCount(); ++row) {
            // An entry's file may carry the package's parameters.
            const QString name =
                dataset->value(row, file).toString().trimmed().section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
            // Only the path is compared: "./unit/a.html?x=1#top" is cut to "./unit/a.html" and
            // cleaned to "unit/a.html". `page` has to come in that cleaned form.
            if (QDir::cleanPath(name) == page)
                return Dataset::displayText(dataset->value(row, title).toString());
        }
    }
    return page;
}

double number(const QJsonObject &values, const QString &name, bool *given)
{
    const QString text = values.value(name).toString();
    bool ok = false;
    const double value = text.toDouble(&ok);
    *given = ok && std::isfinite(value);
    return *given ? value : 0;
}

// The attempt's result, when it has a score or passed or failed.
std::optional<TestResult> resultOf(const QString &page, const QJsonObject &values)
{
    bool hasRaw = false, hasMin = false, hasMax = false, hasScaled = false;
    const double raw = number(values, QStringLiteral("raw"), &hasRaw);
    const double min = number(values, QStringLiteral("min"), &hasMin);
    const double max = number(values, QStringLiteral("max"), &hasMax);
    const double scaled = number(values, QStringLiteral("scaled"), &hasScaled);
    // 1.2 says passed or failed in its lesson status, 2004 in its success
    // status.
    const QString verdict =
        values
            .value(values.value(QStringLiteral("version")).toString() == QLatin1String("1.2") ? QStringLiteral("status")
                                                                                              : QStringLiteral("success"))
            .toString();
    const bool passed = verdict == QLatin1String("passed");
    const bool failed = verdict == QLatin1String("failed");
    double percent = 0;
    // A scaled score goes before a raw one, and either goes before the verdict. Scaled 0.85 gives
    // 85; raw 15 between 10 and 20 gives 100 * 5 / 10 = 50. Without a maximum above the minimum
    // the raw score is taken as the percentage, which also avoids dividing by zero.
    if (hasScaled)
        percent = scaled * 100;
    else if (hasRaw)
        percent = hasMax && max > (hasMin ? min : 0) ? 100 * (raw - (hasMin ? min : 0)) / (max - (hasMin ? min : 0)) : raw;
    else if (passed || failed)
        percent = passed ? 100 : 0;
    else
        return std::nullopt;
    TestResult result;
    result.date = QDateTime::currentDateTimeUtc();
    result.test = page;
    result.title = entryTitle(page);
    // Clamped before rounding, so a scaled score of -0.2 is kept as 0 and a raw 130 without a
    // maximum as 100.
    result.percent = int(std::lround(std::clamp(percent, 0.0, 100.0)));
    // Points are rounded to two decimals and the total to a whole number: raw 7.456 of 10 is kept
    // as 7.46 of 10. Without both raw and max, the points are the percentage out of 100.
    result.points = hasRaw && hasMax ? std::round(raw * 100) / 100 : result.percent;
    result.total = hasRaw && hasMax ? int(std::lround(max)) : 100;
    // Made once for the attempt, before the result is copied to the queue and the local file. The
    // shared key lets ResultQueue::mine() list the two copies as one.
    result.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    result.student = Reading::studentName();
    return result;
}

// Kept as a test's result is: queued first for a server course, then among
// the results here; sent once the page has its answer.
QString keepResult(const TestResult &result)
{
    // The caller must have seen that a course is open. Both places are tried even when the first
    // fails, and both error texts are joined.
    const bool server = !DMDB->server().isEmpty();
    QString notSaved = server ? ResultQueue::add(*DMDB, result) : QString();
    const QString here = TestResults::add(DMDB->course(), result);
    if (!here.isEmpty())
        notSaved = notSaved.isEmpty() ? here : notSaved + QLatin1Char(' ') + here;
    // A zero timer runs once control is back in the event loop, so the page need not wait for the
    // network. The course may have been closed by then, hence the second check of DMDB. A failed
    // send is only logged, as the result stays queued.
    if (server && notSaved.isEmpty())
        QTimer::singleShot(0, [] {
            QString why;
            if (DMDB)
                ResultQueue::send(*DMDB, &why);
            if (!why.isEmpty())
                qCWarning(lcResults, "result not sent: %s", qPrintable(why));
        });
    return notSaved;
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray failure(const QString &text)
{
    qCWarning(lcResults, "%s", qPrintable(text));
    return json({{QStringLiteral("error"), text}});
}

// The store is read before the attempt is registered, so a page whose values cannot be read gets
// no token and cannot write over them later.
QByteArray load(const QString &course, const QString &page)
{
    QString error;
    const QJsonObject kept = readStore(course, &error).value(QStringLiteral("pages")).toObject().value(page).toObject();
    if (!error.isEmpty())
        return failure(error);
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    attempts().insert(token, {course, page, false});
    const bool resume = kept.value(QStringLiteral("exit")).toString() == QLatin1String("suspend");
    const QString name = Reading::studentName();
    QJsonObject given{
        {QStringLiteral("token"), token},
        {QStringLiteral("learnerId"), systemUser()},
        {QStringLiteral("learnerName"), name.isEmpty() ? systemUser() : name},
        {QStringLiteral("entry"), resume ? QStringLiteral("resume") : QStringLiteral("ab-initio")},
        {QStringLiteral("total"), kept.value(QStringLiteral("total")).toDouble()},
        {QStringLiteral("status"), kept.value(QStringLiteral("status")).toString()},
        {QStringLiteral("completion"), kept.value(QStringLiteral("completion")).toString()},
        {QStringLiteral("success"), kept.value(QStringLiteral("success")).toString()},
    };
    // Place and own data are given only to a page left with "suspend"; the total and the statuses
    // are given in either case.
    if (resume) {
        given.insert(QStringLiteral("location"), kept.value(QStringLiteral("location")).toString());
        given.insert(QStringLiteral("suspend"), kept.value(QStringLiteral("suspend")).toString());
    }
    return json(given);
}

// Keeps one attempt's values, and with `finish` also ends it. The token must belong to this very
// page and course and be unfinished, so a page cannot write under another's name.
QByteArray store(const QString &course, const QString &page, const QString &token, const QByteArray &data, bool finish)
{
    // The iterator is used again at the end, so nothing may be added to the table in between: that
    // could make it invalid.
    const auto attempt = attempts().find(token);
    if (attempt == attempts().end() || attempt->page != page || attempt->course != course || attempt->finished)
        return failure(QStringLiteral("Страница %1 сообщила значения без начатой попытки").arg(page));
    const QJsonObject values = QJsonDocument::fromJson(data).object();
    QString error;
    QJsonObject whole = readStore(course, &error);
    if (!error.isEmpty())
        return failure(error);
    QJsonObject pages = whole.value(QStringLiteral("pages")).toObject();
    QJsonObject kept = pages.value(page).toObject();
    static const QStringList names{QStringLiteral("location"), QStringLiteral("suspend"),    QStringLiteral("exit"),
                                   QStringLiteral("status"),   QStringLiteral("completion"), QStringLiteral("success"),
                                   QStringLiteral("raw"),      QStringLiteral("min"),        QStringLiteral("max"),
                                   QStringLiteral("scaled")};
    // All ten names are written each time, so a name the page leaves out is kept as empty text
    // instead of its former value. Other pages' values in the store are untouched.
    for (const QString &name : names)
        kept.insert(name, values.value(name).toString().left(64000));
    // The session's time is added at the finish only, so repeated commits do not count it twice:
    // 120 kept and a session of 30 make 150. A negative session adds nothing.
    if (finish)
        kept.insert(QStringLiteral("total"),
                    kept.value(QStringLiteral("total")).toDouble() + std::max(0.0, values.value(QStringLiteral("session")).toDouble()));
    pages.insert(page, kept);
    whole.insert(QStringLiteral("course"), course);
    whole.insert(QStringLiteral("pages"), pages);
    error = writeStore(course, whole);
    if (!error.isEmpty())
        return failure(error);
    if (finish) {
        // Set only after the store is written, so a finish that failed there can be repeated. It
        // is set before the result is kept, because a second pass would make another result under
        // a new key.
        attempt->finished = true;
        if (const std::optional<TestResult> result = resultOf(page, values)) {
            error = keepResult(*result);
            if (!error.isEmpty())
                return failure(error);
        }
    }
    return json({{QStringLiteral("ok"), true}});
}

} // namespace

namespace Scorm {

QString fileFor(const QString &course)
{
    // The key is a hash in hex, so any course name gives a plain file name without slashes.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/scorm/") + courseKey(course) +
        QStringLiteral(".json");
}

// The single entry for the pages' calls. A failure is answered as JSON too, so the caller always
// gets an object to parse; "load" makes no use of `token` and `data`.
QByteArray answer(const QString &page, const QString &call, const QString &token, const QByteArray &data)
{
    if (!DMDB)
        return failure(QStringLiteral("Курс не открыт"));
    const QString course = DMDB->course();
    if (call == QLatin1String("load"))
        return load(course, page);
    if (call == QLatin1String("commit") || call == QLatin1String("finish"))
        return store(course, page, token, data, call == QLatin1String("finish"));
    return failure(QStringLiteral("Неизвестный запрос страницы: %1").arg(call));
}

} // namespace Scorm

/*
 * Finds the GIFT tests among a course's entries, reads them, and keeps the results of tests taken
 * as JSON lines in a file per course. A result goes out through add, which has line serialise it
 * and appends the bytes, and comes back through load, which hands each line to parse and drops
 * what parse rejects. Both open the file through openUnfollowed, so refusing links and special
 * files is decided in one place. The field names and date format in line and parse have to stay in
 * step, or results already stored stop loading.
 */
#include "data/testresults.h"

#include "data/categories.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/gift.h"
#include "data/pageimport.h"
#include "data/pages.h"
#include "data/reading.h"
#include "data/serveruri.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool isTestPage(const QString &filename)
{
    // A name such as " quiz.GIFT " counts: padding and case are ignored, which is why courseTests
    // also trims the file it passes on.
    return filename.trimmed().endsWith(QStringLiteral(".gift"), Qt::CaseInsensitive);
}

GiftTest readCourseTest(const QString &file)
{
    const Page page = findPage(file);
    if (page.verdict == Page::Found)
        return readGiftFile(page.file, page.path);
    // Every verdict other than Found and Outside ends up as "not found".
    GiftTest test;
    test.error = page.verdict == Page::Outside ? QStringLiteral("Ошибка в тесте %1: файл лежит вне папки учебника").arg(file)
                                               : QStringLiteral("Ошибка в тесте %1: файл не найден").arg(file);
    return test;
}

QStringList checkCourseTests(TDMDB &course)
{
    QStringList lines;
    for (const CourseTest &test : courseTests(course))
        lines << QStringLiteral("%1 (%2): %3").arg(test.title, test.file, giftSummary(readCourseTest(test.file)));
    return lines;
}

QList<CourseTest> courseTests(TDMDB &course)
{
    QList<CourseTest> tests;
    for (const PageImport::Listed &entry : PageImport::listedEntries(course))
        if (isTestPage(entry.file))
            tests.append({entry.title, categoryByCode(entry.category)->name, entry.file.trimmed()});
    return tests;
}

namespace {

// A line longer than this is no result (titles and names are at most 255
// characters).
constexpr qint64 maxLine = 64 * 1024;

QString linkRefused(const QString &path)
{
    return QStringLiteral("%1 — символическая ссылка; по ссылке программа не пишет и не читает").arg(path);
}

} // namespace

namespace TestResults {

QString openUnfollowed(QFile &file, const QString &path, int flags)
{
    // Set before the open so that the name is there on failure too: load asks file.fileName()
    // whether it is a link.
    file.setFileName(path);
    // Not blocking: a FIFO put there must not hold the program.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0)
        return errno == ELOOP ? linkRefused(path) : QString::fromLocal8Bit(std::strerror(errno));
    // The opened descriptor is examined, not the path, so nothing can be swapped in between the
    // check and the use.
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return QStringLiteral("%1 — не обычный файл").arg(path);
    }
    // Masking with O_ACCMODE leaves the access part: O_WRONLY | O_APPEND | O_CREAT becomes
    // O_WRONLY, and so an appending QFile.
    const QIODevice::OpenMode mode = (flags & O_ACCMODE) == O_RDONLY ? QIODevice::ReadOnly : QIODevice::WriteOnly | QIODevice::Append;
    // On success the QFile owns the descriptor and closes it; on failure it is still ours to
    // close.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return {};
}

QString fileFor(const QString &course)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/results/") + courseKey(course) +
        QStringLiteral(".jsonl");
}

QList<TestResult> load(const QString &course, QString *error)
{
    QList<TestResult> results;
    QFile file;
    const QString refused = openUnfollowed(file, fileFor(course), O_RDONLY);
    if (!refused.isEmpty()) {
        // No file yet is no results, not an error.
        if (error && QFileInfo(file.fileName()).isSymLink())
            *error = QStringLiteral("Результаты тестов не прочитаны: %1").arg(refused);
        return results;
    }
    while (!file.atEnd()) {
        // One byte over the limit tells a full-length line from a longer one: 65537 bytes ending
        // in a newline are a line of 65536, while 65537 without one are the start of something
        // longer.
        const QByteArray bytes = file.readLine(maxLine + 1);
        if (bytes.size() > maxLine && !bytes.endsWith('\n')) {
            // Longer than any result: damage, passed over to its end.
            while (!file.atEnd() && !file.readLine(maxLine + 1).endsWith('\n')) { }
            continue;
        }
        const std::optional<TestResult> result = parse(bytes);
        if (!result)
            continue;
        results.append(*result);
    }
    return results;
}

QString add(const QString &course, const TestResult &result)
{
    const QString path = fileFor(course);
    // A failure here is not reported by itself; the open below then fails and gives the reason.
    QDir().mkpath(QFileInfo(path).path());
    QFile file;
    const QString refused = openUnfollowed(file, path, O_WRONLY | O_APPEND | O_CREAT);
    if (!refused.isEmpty())
        return QStringLiteral("Результат теста не сохранён: %1").arg(refused);
    const QByteArray bytes = line(course, result);
    // QFile buffers, so a full disk may only show at the flush.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return QStringLiteral("Результат теста не сохранён: %1").arg(file.errorString());
    return {};
}

QByteArray line(const QString &course, const TestResult &result)
{
    // Compact JSON escapes line breaks inside strings, so the newline added at the end is the only
    // one and load can split by lines.
    QJsonObject line;
    line.insert(QStringLiteral("course"), course);
    line.insert(QStringLiteral("date"), result.date.toString(Qt::ISODateWithMs));
    line.insert(QStringLiteral("test"), result.test);
    line.insert(QStringLiteral("title"), result.title);
    line.insert(QStringLiteral("points"), result.points);
    line.insert(QStringLiteral("total"), result.total);
    line.insert(QStringLiteral("percent"), result.percent);
    line.insert(QStringLiteral("key"), result.key);
    line.insert(QStringLiteral("student"), result.student);
    line.insert(QStringLiteral("answers"), result.answers);
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<TestResult> parse(const QByteArray &bytes)
{
    // Broken JSON or a top-level array gives an empty object, so the date is invalid and the line
    // is turned down below.
    const QJsonObject line = QJsonDocument::fromJson(bytes).object();
    TestResult result;
    result.date = QDateTime::fromString(line.value(QStringLiteral("date")).toString(), Qt::ISODateWithMs);
    result.test = line.value(QStringLiteral("test")).toString();
    if (!result.date.isValid() || result.test.isEmpty())
        return std::nullopt;
    result.title = line.value(QStringLiteral("title")).toString();
    result.points = line.value(QStringLiteral("points")).toDouble();
    result.total = line.value(QStringLiteral("total")).toInt();
    result.percent = line.value(QStringLiteral("percent")).toInt();
    result.key = line.value(QStringLiteral("key")).toString();
    result.student = line.value(QStringLiteral("student")).toString();
    result.answers = line.value(QStringLiteral("answers")).toString();
    return result;
}

} // namespace TestResults

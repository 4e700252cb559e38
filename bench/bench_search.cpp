// The course search's index, without a window:
//   bench_search build DB HTML INDEX    a full build of the index of the
//                                       course DB (pages in HTML) into the
//                                       folder INDEX, emptied first
//   bench_search recheck DB HTML INDEX  the index in INDEX checked against
//                                       the course and its pages, nothing
//                                       having changed (built first, not
//                                       timed, when INDEX holds none)
//   bench_search grep QUERIES HTML      `grep -ril WORD HTML` for the first
//                                       word of each query: the median
// Each prints its time as a VALUE; the runner also times the whole process.
#include "data/pages.h"
#include "data/searchindex.h"
#include "probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <algorithm>

namespace {

double refreshMs(SearchIndex &index)
{
    QEventLoop loop;
    QObject::connect(&index, &SearchIndex::finished, &loop, &QEventLoop::quit);
    const qint64 start = Probe::now();
    index.refresh();
    loop.exec();
    return double(Probe::now() - start) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int grepQueries(const QString &queries, const QString &html)
{
    QFile file(queries);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(queries));
    std::vector<double> times;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        QProcess grep;
        grep.setStandardOutputFile(QProcess::nullDevice());
        // Letter case folded in Russian too, as the search does.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        grep.setProcessEnvironment(environment);
        const qint64 start = Probe::now();
        grep.start(QStringLiteral("grep"), {QStringLiteral("-ril"), QStringLiteral("--"), word, html});
        if (!grep.waitForFinished(-1) || grep.exitCode() != 0)
            qFatal("grep found no %s", qPrintable(word));
        times.push_back(double(Probe::now() - start) / 1e6);
    }
    Probe::value("query_ms", median(times));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("grep") && args.size() == 4)
        return grepQueries(args.at(2), args.at(3));
    if ((mode != QLatin1String("build") && mode != QLatin1String("recheck")) || args.size() != 5)
        qFatal("usage: bench_search build|recheck DB HTML INDEX, or grep QUERIES HTML");
    const QString database = args.at(2);
    const QString index = args.at(4);
    setHtmlFolder(QDir(args.at(3)).absolutePath() + QLatin1Char('/'));
    if (mode == QLatin1String("build")) {
        QDir(index).removeRecursively();
        SearchIndex search(database, index);
        Probe::value("build_ms", refreshMs(search));
        if (search.search(QStringLiteral("тема")).hits.isEmpty())
            qFatal("the index finds nothing");
        return 0;
    }
    if (!QDir(index).exists()) {
        SearchIndex first(database, index);
        refreshMs(first);
    }
    SearchIndex search(database, index);
    Probe::value("recheck_ms", refreshMs(search));
    return 0;
}

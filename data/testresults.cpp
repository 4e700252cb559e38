#include "data/testresults.h"

#include "data/dataset.h"
#include "data/dm.h"
#include "data/gift.h"
#include "data/pages.h"
#include "data/reading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

bool isTestPage(const QString &filename)
{
    return filename.trimmed().endsWith(QStringLiteral(".gift"), Qt::CaseInsensitive);
}

GiftTest readCourseTest(const QString &file)
{
    const Page page = findPage(file);
    if (page.verdict == Page::Found)
        return readGiftFile(page.file, page.path);
    GiftTest test;
    test.error = page.verdict == Page::Outside ? QStringLiteral("Ошибка в тесте %1: файл лежит вне папки учебника").arg(file)
                                               : QStringLiteral("Ошибка в тесте %1: файл не найден").arg(file);
    return test;
}

QStringList checkCourseTests()
{
    QStringList lines;
    for (const CourseTest &test : courseTests())
        lines << QStringLiteral("%1 (%2): %3").arg(test.title, test.file, giftSummary(readCourseTest(test.file)));
    return lines;
}

QList<CourseTest> courseTests()
{
    static const QStringList categories{QStringLiteral("Лекции"), QStringLiteral("Лабораторные работы"), QStringLiteral("Разное")};
    QList<CourseTest> tests;
    for (int code = 1; DMDB && code <= 3; ++code) {
        Dataset *dataset = DMDB->categoryDataset(code);
        if (!dataset->isActive())
            continue;
        dataset->fetchAll();
        const int title = dataset->fieldIndex(titleField);
        const int file = dataset->fieldIndex(filenameField);
        for (int row = 0; row < dataset->recordCount(); ++row) {
            const QString name = dataset->value(row, file).toString();
            if (isTestPage(name))
                tests.append({Dataset::displayText(dataset->value(row, title).toString()), categories.at(code - 1), name.trimmed()});
        }
    }
    return tests;
}

namespace TestResults {

QString fileFor(const QString &courseFile)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/results/") + courseKey(courseFile) +
        QStringLiteral(".jsonl");
}

QList<TestResult> load()
{
    QList<TestResult> results;
    QFile file(fileFor(courseDatabaseFile()));
    if (!file.open(QIODevice::ReadOnly))
        return results;
    while (!file.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        TestResult result;
        result.date = QDateTime::fromString(line.value(QStringLiteral("date")).toString(), Qt::ISODate);
        result.test = line.value(QStringLiteral("test")).toString();
        if (!result.date.isValid() || result.test.isEmpty())
            continue;
        result.title = line.value(QStringLiteral("title")).toString();
        result.points = line.value(QStringLiteral("points")).toDouble();
        result.total = line.value(QStringLiteral("total")).toInt();
        result.percent = line.value(QStringLiteral("percent")).toInt();
        results.append(result);
    }
    return results;
}

QString add(const TestResult &result)
{
    const QString path = fileFor(courseDatabaseFile());
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return QStringLiteral("Результат теста не сохранён: %1").arg(file.errorString());
    QJsonObject line;
    line.insert(QStringLiteral("course"), courseDatabaseFile());
    line.insert(QStringLiteral("date"), result.date.toString(Qt::ISODate));
    line.insert(QStringLiteral("test"), result.test);
    line.insert(QStringLiteral("title"), result.title);
    line.insert(QStringLiteral("points"), result.points);
    line.insert(QStringLiteral("total"), result.total);
    line.insert(QStringLiteral("percent"), result.percent);
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    if (file.write(bytes) != bytes.size() || !file.flush())
        return QStringLiteral("Результат теста не сохранён: %1").arg(file.errorString());
    return {};
}

} // namespace TestResults

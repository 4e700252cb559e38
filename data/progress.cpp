/*
 * Brings pages read, test results and catalogue entries together under one key, the cleaned file
 * name from pageKey. bestResults first reduces the results to one per test; categories then walks
 * the course's entries and looks each up in that map or in the map of pages read. The remaining
 * functions turn the figures into Russian text, with bestTip built on bestText and bestText on
 * percent.
 */
#include "data/progress.h"

#include "data/categories.h"
#include "data/pageimport.h"

#include <QDir>
#include <QLocale>

namespace Progress {

QString pageKey(const QString &filename)
{
    QString name = filename.trimmed().section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    name = QDir::cleanPath(name);
    // cleanPath keeps a leading slash: "/a/../b.html?x=1" is "/b.html" by now and ends as
    // "b.html".
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name == QLatin1String(".") ? QString() : name;
}

QHash<QString, Best> bestResults(const QList<TestResult> &results, const QDateTime &since)
{
    QHash<QString, Best> best;
    for (const TestResult &result : results) {
        if (since.isValid() && result.date < since)
            continue;
        Best &kept = best[pageKey(result.test)];
        // A fresh entry holds -1, so even a result of 0 replaces it. Equal percents go to the
        // earlier date, whatever the order of the list.
        if (result.percent > kept.percent || (result.percent == kept.percent && result.date < kept.date))
            kept = {result.percent, result.date};
    }
    return best;
}

QList<Category> categories(TDMDB &course, const QHash<QString, QDateTime> &read, const QHash<QString, Best> &best)
{
    QList<Category> all;
    for (const ::Category &each : allCategories()) {
        Category category;
        category.name = each.name;
        all.append(category);
    }
    for (const PageImport::Listed &entry : PageImport::listedEntries(course)) {
        Category &category = all[categoryByCode(entry.category)->index];
        const QString key = pageKey(entry.file);
        if (isTestPage(entry.file)) {
            // A test without a result gets a default Best, whose -1 bestText shows as not taken.
            category.tests.append({entry.title, key, best.value(key)});
            continue;
        }
        ++category.total;
        if (read.contains(key))
            ++category.read;
    }
    return all;
}

QString readTip(const QDateTime &when)
{
    return QStringLiteral("Прочитано %1")
        .arg(QLocale(QLocale::Russian, QLocale::Russia).toString(when.toLocalTime(), QStringLiteral("dd.MM.yyyy HH:mm")));
}

QString bestText(const Best &best)
{
    if (best.percent < 0)
        return QStringLiteral("не пройден");
    return QStringLiteral("%1 (%2)").arg(percent(best.percent),
                                         QLocale(QLocale::Russian, QLocale::Russia).toString(best.date.toLocalTime(), QStringLiteral("dd.MM.yyyy")));
}

QString bestTip(const Best &best)
{
    return QStringLiteral("Лучший результат: ") + bestText(best);
}

QString percent(int percent)
{
    return QStringLiteral("%1 %").arg(percent);
}

} // namespace Progress

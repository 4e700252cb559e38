#include "data/pages.h"

#include <QCoreApplication>

QString pagePath(const QString &filename)
{
    const QString program = QCoreApplication::applicationFilePath();
    return program.left(program.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("html/") + filename;
}

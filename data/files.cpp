#include "data/files.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool sameContents(const QString &a, const QString &b)
{
    QFile first(a), second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    // A piece at a time: a course's database may be large.
    while (!first.atEnd()) {
        if (first.read(1 << 20) != second.read(1 << 20))
            return false;
    }
    return true;
}

QString replaceFile(const QString &from, const QString &to)
{
    // rename(2) replaces its target atomically; QFile::rename refuses one
    // that exists, and removing it first leaves a moment with no file.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

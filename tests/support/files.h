#pragma once

#include <QByteArray>
#include <QString>

// Files the suites make and read back.

// `bytes` into the file `path`, its folders made; a failure ends the run.
void writeFile(const QString &path, const QByteArray &bytes);
// What the file holds; empty when it cannot be read.
QByteArray contentsOf(const QString &path);

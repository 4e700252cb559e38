#pragma once

#include <QString>

// Both files can be read and hold the same bytes.
bool sameContents(const QString &a, const QString &b);

// Puts the file `from` in the place of `to` in one step: whoever opens `to`
// finds the old file or the new one, never none. An empty answer is success,
// else the system's reason.
QString replaceFile(const QString &from, const QString &to);

#pragma once

#include <QString>

// Both files can be read and hold the same bytes.
bool sameContents(const QString &a, const QString &b);

#pragma once

#include <QString>

// The page of an entry: the program's directory, "html/", the entry's file
// name as stored.
QString pagePath(const QString &filename);

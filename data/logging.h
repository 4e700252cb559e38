#pragma once

#include <QLoggingCategory>

// The program's messages by part, so that one part's can be turned on or off:
// QT_LOGGING_RULES="textbook.search.warning=false" or "textbook.*.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcAccess)  // textbook.access: converting Access courses
Q_DECLARE_LOGGING_CATEGORY(lcSearch)  // textbook.search: the course's search index
Q_DECLARE_LOGGING_CATEGORY(lcServer)  // textbook.server: a course on a server
Q_DECLARE_LOGGING_CATEGORY(lcResults) // textbook.results: test results and SCORM calls
Q_DECLARE_LOGGING_CATEGORY(lcReading) // textbook.reading: where the reader stopped, read marks
Q_DECLARE_LOGGING_CATEGORY(lcErrors)  // textbook.errors: errors no window was there to show

/*
 * Defines the logging categories under the dotted names by which filter rules switch them.
 */
#include "data/logging.h"

Q_LOGGING_CATEGORY(lcAccess, "textbook.access")
Q_LOGGING_CATEGORY(lcSearch, "textbook.search")
Q_LOGGING_CATEGORY(lcServer, "textbook.server")
Q_LOGGING_CATEGORY(lcResults, "textbook.results")
Q_LOGGING_CATEGORY(lcReading, "textbook.reading")
Q_LOGGING_CATEGORY(lcErrors, "textbook.errors")

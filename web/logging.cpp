#include "web/logging.h"

// Warnings by default: a page's console.log is its author's, shown only
// when asked for, as the engine's own "js" category did.
Q_LOGGING_CATEGORY(lcWeb, "textbook.web", QtWarningMsg)

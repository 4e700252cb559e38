#pragma once

#include <QLoggingCategory>

// The web module's messages (textbook.web): its pages' console, and the
// scripts and files it could not read. The module links no data code, so it
// has a category of its own beside data/logging.h's.
Q_DECLARE_LOGGING_CATEGORY(lcWeb)

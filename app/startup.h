#pragma once

// The program's entry and the order in which its parts come into being.
namespace Startup {

// Before the application object exists: what the web engine needs; the
// pages' accessibility only when assistiveTechnologyListens().
void prepareApplication();
// Whether a screen reader or another assistive technology listens on the
// session's accessibility bus, or QT_LINUX_ACCESSIBILITY_ALWAYS_ON is set.
bool assistiveTechnologyListens();
// Once the application object exists: Qt's own texts (file dialogs,
// standard buttons, context menus) in Russian, as the program's are,
// whatever the locale. A translation that is not installed leaves them in
// English.
void translateQt();
// Data module, the main window (the others are built at first use), the
// stored look. Throws on a failure that must end the program.
void createTextbook();
// How often a server course read from its copy while the server is away
// asks the server again, in milliseconds.
int serverRetryInterval();
void setServerRetryInterval(int milliseconds);
// How long after a change on the server the copy's catalogue is written
// again, in milliseconds: changes meanwhile are written with it.
int catalogueCopyDelay();
void setCatalogueCopyDelay(int milliseconds);
// The copy's catalogue is being written now.
bool catalogueCopying();
// Releases everything createTextbook() made.
void destroyTextbook();
// The whole program: start-up, event loop, end. Returns the exit code.
int run(int &argc, char **argv);

} // namespace Startup

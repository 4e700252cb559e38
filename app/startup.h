#pragma once

// The program's entry and the order in which its parts come into being.
namespace Startup {

// Before the application object exists: what the web engine needs.
void prepareApplication();
// Data module, the main window (the others are built at first use), the
// stored look. Throws on a failure that must end the program.
void createTextbook();
// Releases everything createTextbook() made.
void destroyTextbook();
// The whole program: start-up, event loop, end. Returns the exit code.
int run(int &argc, char **argv);

} // namespace Startup

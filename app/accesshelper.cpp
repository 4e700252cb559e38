// textbook-access: reads an Access file for the program, in a process of its
// own that the program can stop (data/accessimport.h).
#include "data/accessimport.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return AccessImport::helperMain(QCoreApplication::arguments());
}

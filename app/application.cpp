/*
 * Shows a std::exception that escapes event delivery as an error message and reports the event as
 * not handled.
 */
#include "app/application.h"

#include "app/errordisplay.h"

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ErrorDisplay::show(error);
        return false;
    }
}

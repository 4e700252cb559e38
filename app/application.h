#pragma once

#include <QApplication>

// The application object. Actions run inside the guard; this is only the
// last resort for an exception that would otherwise cross Qt's event loop.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

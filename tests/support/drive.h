#pragma once

#include "support/fixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <stdexcept>

// Drives a window the way a person does: finds its controls by object name,
// types into boxes and clicks buttons. A missing control fails the test
// (Qt Test reports the exception).
namespace Drive {

template <typename T>
T *child(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        throw std::runtime_error(window->objectName().toStdString() + " has no " + name);
    return found;
}

// Replaces the box's text by typing, as after selecting it all.
inline void type(QWidget *window, const char *box, const QString &text)
{
    QLineEdit *edit = child<QLineEdit>(window, box);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

inline void click(QWidget *window, const char *button)
{
    QTest::mouseClick(child<QAbstractButton>(window, button), Qt::LeftButton);
}

inline QString text(QWidget *window, const char *box)
{
    return child<QLineEdit>(window, box)->text();
}

} // namespace Drive

// One run of the program on a fresh course, with the boxes answered by the
// recorder; what start-up itself showed is forgotten.
struct Run
{
    CourseDir course;
    DialogRecorder dialogs;
    Textbook textbook;

    Run() { dialogs.clear(); }
};

#pragma once

#include "support/fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <stdexcept>

class DBGrid;

// Drives a window the way a person does: finds its controls by object name,
// types into boxes and clicks buttons. A missing control fails the test
// (Qt Test reports the exception).
namespace Drive {

template <typename T> T *child(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        throw std::runtime_error(window->objectName().toStdString() + " has no " + name);
    return found;
}

// Key presses carrying any text, Cyrillic included.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Replaces the box's text by typing, as after selecting it all.
inline void type(QWidget *window, const char *box, const QString &text)
{
    QLineEdit *edit = child<QLineEdit>(window, box);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
}

inline void click(QWidget *window, const char *button)
{
    QTest::mouseClick(child<QAbstractButton>(window, button), Qt::LeftButton);
}

inline QString text(QWidget *window, const char *box)
{
    return child<QLineEdit>(window, box)->text();
}

// Types into a list's current cell as a person does: the first key opens the
// cell's editor, the rest go to the editor, Enter closes it.
inline void typeIntoCell(QAbstractItemView *list, const QString &text)
{
    typeText(list, text.left(1));
    QLineEdit *editor = list->viewport()->findChild<QLineEdit *>();
    if (!editor)
        throw std::runtime_error("typing opened no editor in the list");
    typeText(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor hands its text over through the event queue
}

// A left click on the first cell of a list's row.
inline void clickRow(QAbstractItemView *list, int row)
{
    const QRect cell = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// The texts of a list's first column, top to bottom.
inline QStringList rows(const QAbstractItemView *list)
{
    QStringList texts;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        texts << list->model()->index(row, 0).data().toString();
    return texts;
}

// The topics editor as the administrator opens it: the administration
// window's category button ("BitBtn1" lectures, "BitBtn2" labs, "BitBtn3"
// miscellaneous).
void openTopicsEditor(const char *categoryButton);
// Types the login and password into the login window once its OK takes a
// try, presses OK and waits for the check's answer.
void logIn(const QString &login, const QString &password);
// Waits until the login window's check has answered.
void waitForLoginCheck();
// The topics editor's list.
DBGrid *topicsList();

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

#pragma once

#include "support/fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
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

// The texts a person reads on a window: its visible labels and buttons.
QStringList visibleTexts(QWidget *window);
// What a screen reader says a control is: the text of the label it is
// labelled by (its buddy), or else its accessible name. "" for none.
QString spokenName(QWidget *control);
// The window's visible button that reads `text`; null when there is none.
QAbstractButton *buttonReading(QWidget *window, const QString &text);

// While it lives, hands each dialog of type Dialog that comes up modal to
// `act`, once, from inside the dialog's own event loop. `act` must close the
// dialog whatever it finds (a failed check in it would leave the test
// waiting), so it notes what it sees and the test checks that afterwards.
template <typename Dialog> class DialogWatcher
{
public:
    explicit DialogWatcher(std::function<void(Dialog *)> act)
    {
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this, act = std::move(act)] {
            auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog == m_last)
                return;
            m_last = dialog;
            ++m_seen;
            act(dialog);
        });
        m_poll.start(10);
    }
    int seen() const { return m_seen; }

private:
    QTimer m_poll;
    QPointer<Dialog> m_last;
    int m_seen = 0;
};

// The topics editor as the administrator opens it: the administration
// window's category button ("BitBtn1" lectures, "BitBtn2" labs, "BitBtn3"
// miscellaneous).
void openTopicsEditor(const char *categoryButton);
// How long a second of the login window's wait lasts in the suites.
inline constexpr std::chrono::milliseconds loginSecond{10};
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

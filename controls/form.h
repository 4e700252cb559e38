#pragma once

#include <QObject>
#include <functional>

class QAbstractButton;
class QLineEdit;
class QWidget;

// How every window of the program behaves: its on-show action runs each time
// it goes from hidden to visible (inside the guard, so an error there is
// shown and the window still appears); it is centred on the desktop the first
// time and later reappears where it was left. Closing a window only hides it.
class FormBehaviour : public QObject
{
public:
    enum class Size { Fixed, Sizeable };

    FormBehaviour(QWidget *window, std::function<void()> onShow, bool centreFirstTime = true);

    // What every window's constructor starts with: its layout from its .ui
    // file (`ui`), then prepare().
    template <typename Ui, typename Window>
    static void setUp(Ui &ui, Window *window, Qt::WindowFlags boxes, std::function<void()> onShow, Size size,
                      bool centreFirstTime = true)
    {
        ui.setupUi(window);
        prepare(window, boxes, std::move(onShow), size, centreFirstTime);
    }
    // A window laid out: its title bar with `boxes` (setTitleBar), the
    // behaviour above with `onShow`, and a Size::Fixed window its size fixed
    // (fixSize).
    static void prepare(QWidget *window, Qt::WindowFlags boxes, std::function<void()> onShow, Size size, bool centreFirstTime = true);

    // Shows a window non-modally and brings it to the front.
    static void showForm(QWidget *window);
    // A title bar with the system menu and close box, plus `boxes`
    // (Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint).
    static void setTitleBar(QWidget *window, Qt::WindowFlags boxes);
    // Gives a fixed size (no resizing) to a window laid out by its .ui file,
    // widened, its contents kept in the middle, where its title bar could
    // not show its caption whole.
    static void fixSize(QWidget *window);
    // The width a title bar needs for the window's caption whole: the caption
    // in the title font, bold as window managers draw it, beside the window's
    // icon and boxes, each about as wide as the bar is high. An estimate: the
    // bar is the window manager's.
    static int titleBarWidth(const QWidget *window);
    // The OK-kind button: the platform's OK picture, and Enter in any of the
    // boxes runs it.
    static void makeDefault(QAbstractButton *button, const QList<QLineEdit *> &boxes);
    // The close-kind "&Выход" button: hides the window, nothing else.
    static void makeClose(QAbstractButton *button, QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    std::function<void()> m_onShow;
    bool m_centre;
    bool m_shownBefore = false;
};

#include "controls/form.h"

#include "controls/guard.h"
#include "controls/standardicon.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QWidget>

namespace {

// The classes of the program's windows, by name.
QSet<QString> &windowClasses()
{
    static QSet<QString> names;
    return names;
}

// A screen reader hears the program's windows as windows: Qt would describe
// a plain widget window as a "client" area, and a main window only when its
// own class is asked for. Asked about any object, also one the engine is
// still making or already taking apart, it goes by the class name alone
// before it touches the object.
QAccessibleInterface *windowRole(const QString &className, QObject *object)
{
    if (!object || !windowClasses().contains(className))
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
}

} // namespace

FormBehaviour::FormBehaviour(QWidget *window, std::function<void()> onShow, bool centreFirstTime)
    : QObject(window)
    , m_window(window)
    , m_onShow(std::move(onShow))
    , m_centre(centreFirstTime)
{
    static const bool roleKnown = [] {
        QAccessible::installFactory(windowRole);
        return true;
    }();
    Q_UNUSED(roleKnown);
    windowClasses().insert(QString::fromLatin1(window->metaObject()->className()));
    window->installEventFilter(this);
}

bool FormBehaviour::eventFilter(QObject *watched, QEvent *event)
{
    // A spontaneous show is the system restoring a minimized window, not the
    // program showing a hidden one.
    if (watched == m_window && event->type() == QEvent::Show && !event->spontaneous()) {
        if (!m_shownBefore && m_centre) {
            if (QScreen *screen = QGuiApplication::primaryScreen()) {
                const QRect area = screen->availableGeometry();
                m_window->move(area.center() - QPoint(m_window->width() / 2, m_window->height() / 2));
            }
        }
        m_shownBefore = true;
        if (m_onShow)
            guarded(m_onShow);
    }
    return QObject::eventFilter(watched, event);
}

void FormBehaviour::prepare(QWidget *window, Qt::WindowFlags boxes, std::function<void()> onShow, Size size, bool centreFirstTime)
{
    setTitleBar(window, boxes);
    new FormBehaviour(window, std::move(onShow), centreFirstTime);
    if (size == Size::Fixed)
        fixSize(window);
}

void FormBehaviour::showForm(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

void FormBehaviour::setTitleBar(QWidget *window, Qt::WindowFlags boxes)
{
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | boxes);
}

void FormBehaviour::fixSize(QWidget *window)
{
    window->setFixedSize(window->size());
    const int extra = titleBarWidth(window) - window->width();
    if (extra > 0 && window->layout()) {
        QMargins margins = window->layout()->contentsMargins();
        margins.setLeft(margins.left() + extra / 2);
        margins.setRight(margins.right() + extra - extra / 2);
        window->layout()->setContentsMargins(margins);
        window->setFixedSize(window->width() + extra, window->height());
    }
}

int FormBehaviour::titleBarWidth(const QWidget *window)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int box = metrics.height() + 8;
    int boxes = 2; // the icon with the system menu, the close box
    if (window->windowFlags() & Qt::WindowMinimizeButtonHint)
        ++boxes;
    // A window of fixed size gets no maximize box from the window manager.
    if ((window->windowFlags() & Qt::WindowMaximizeButtonHint) && window->minimumSize() != window->maximumSize())
        ++boxes;
    return metrics.horizontalAdvance(window->windowTitle()) + boxes * box + 2 * 4;
}

void FormBehaviour::makeDefault(QAbstractButton *button, const QList<QLineEdit *> &boxes)
{
    if (button->icon().isNull())
        button->setIcon(standardIcon(QStyle::SP_DialogOkButton));
    for (QLineEdit *box : boxes)
        QObject::connect(box, &QLineEdit::returnPressed, button, &QAbstractButton::click);
}

void FormBehaviour::makeClose(QAbstractButton *button, QWidget *window)
{
    if (button->icon().isNull())
        button->setIcon(standardIcon(QStyle::SP_DialogCloseButton));
    QObject::connect(button, &QAbstractButton::clicked, window, &QWidget::close);
}

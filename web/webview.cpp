/*
 * Turns what the reader does over a course page into page actions, calls of the pane's events or
 * moves of the focus. Wheel, key and mouse button events are caught by a filter on the engine's
 * child widgets, before those widgets act on them; the right-click menu is built afresh each time.
 * Scrolls and resizes meet in one timer, which tells the pane at intervals. Calls to the pane go
 * through `m_events`, and only while `m_context` is alive.
 */
#include "web/webview.h"

#include "web/scripts.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWheelEvent>

namespace Web {

CourseView::CourseView(QWidget *parent, QObject *context, const WebEngine::Events &events)
    : QWebEngineView(parent)
    , m_context(context)
    , m_events(events)
{
    // Where the reader is in the page is asked again after a scroll:
    // once for a burst of them, not at every step of the wheel.
    m_scrolled.setSingleShot(true);
    m_scrolled.setInterval(150);
    QObject::connect(&m_scrolled, &QTimer::timeout, this, [this] {
        if (m_context && m_events.scrolled)
            m_events.scrolled();
    });
}

// A running timer is left alone, not restarted, so a long scroll still reports as it goes. Moves
// at 0, 60 and 140 ms give one call at about 150 ms; a move at 200 ms starts the next wait.
void CourseView::moved()
{
    if (!m_scrolled.isActive())
        m_scrolled.start();
}

void CourseView::resizeEvent(QResizeEvent *event)
{
    QWebEngineView::resizeEvent(event);
    moved();
}

bool CourseView::event(QEvent *event)
{
    // A child just added may still be under construction, and the cast to a widget would then
    // fail; by the time it is polished it is complete. Installing the filter again on the same
    // child does not double it.
    if (event->type() == QEvent::ChildPolished) {
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            child->installEventFilter(this);
    }
    return QWebEngineView::event(event);
}

// Returning true keeps the event from the engine's widget; whatever is not handled here goes on to
// it unchanged.
bool CourseView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const int delta = wheel->angleDelta().y();
        if (wheel->modifiers() & Qt::ControlModifier) {
            // Only the sign counts: a delta of 120 or 30 is one step in, -120 one step out. A
            // sideways wheel has 0 and gives no step, yet is swallowed too.
            if (delta != 0 && m_context)
                m_events.zoomStep(delta > 0 ? 1 : -1);
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // Ctrl+Tab and Alt+Tab pass through. Shift+Tab may come as Backtab or as Tab with Shift
        // held, so both mean back.
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            moveFocus(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        // One step per click: the release would take the engine a
        // second step of its own.
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::BackButton || button == Qt::ForwardButton) {
            if (event->type() == QEvent::MouseButtonPress)
                page()->triggerAction(button == Qt::BackButton ? QWebEnginePage::Back : QWebEnginePage::Forward);
            return true;
        }
    }
    return QWebEngineView::eventFilter(watched, event);
}

void CourseView::contextMenuEvent(QContextMenuEvent *event)
{
    QWebEnginePage *shown = page();
    QMenu menu(this);
    const auto add = [&](const QString &text, QWebEnginePage::WebAction action, bool enabled) {
        QAction *item = menu.addAction(text, shown, [shown, action] { shown->triggerAction(action); });
        item->setEnabled(enabled);
    };
    add(QStringLiteral("Назад"), QWebEnginePage::Back, shown->action(QWebEnginePage::Back)->isEnabled());
    add(QStringLiteral("Вперёд"), QWebEnginePage::Forward, shown->action(QWebEnginePage::Forward)->isEnabled());
    add(QStringLiteral("Обновить"), QWebEnginePage::Reload, true);
    menu.addSeparator();
    add(QStringLiteral("Копировать"), QWebEnginePage::Copy, shown->hasSelection());
    addMarks(menu, shown->hasSelection());
    add(QStringLiteral("Выделить всё"), QWebEnginePage::SelectAll, true);
    menu.exec(event->globalPos());
}

void CourseView::addMarks(QMenu &menu, bool selected)
{
    QMenu *colours = menu.addMenu(QStringLiteral("Выделить"));
    colours->menuAction()->setEnabled(selected);
    const QStringList names{QStringLiteral("Жёлтым"), QStringLiteral("Зелёным"), QStringLiteral("Розовым")};
    for (int colour = 0; colour < names.size(); ++colour) {
        // The number sent is the place in `names`: 0 yellow, 1 green, 2 pink. Reordering the names
        // changes what the pane is told.
        QAction *item = colours->addAction(names.at(colour), this, [this, colour] {
            tellLater([colour](const WebEngine::Events &events) { events.highlightRequested(colour); });
        });
        item->setEnabled(selected);
    }
    QAction *note = menu.addAction(QStringLiteral("Заметка…"), this,
                                   [this] { tellLater([](const WebEngine::Events &events) { events.noteRequested(); }); });
    note->setEnabled(selected);
}

void CourseView::tellLater(std::function<void(const WebEngine::Events &)> what)
{
    // `m_context` is tested when the call runs, since the pane may go while it waits; if the view
    // goes first, the timer drops the call.
    QTimer::singleShot(0, this, [this, what = std::move(what)] {
        if (m_context)
            what(m_events);
    });
}

void CourseView::moveFocus(bool back)
{
    QPointer<CourseView> alive(this);
    // The answer comes later, when the view may be gone or the focus elsewhere, so both are
    // checked before the focus leaves the page. A script that gives no value counts as false, and
    // Tab still moves on.
    page()->runJavaScript(focusSource(back),
                          QWebEngineScript::ApplicationWorld, [alive, back](const QVariant &moved) {
                              if (alive && !moved.toBool() && alive->isAncestorOf(QApplication::focusWidget()))
                                  alive->focusNextPrevChild(!back);
                          });
}

} // namespace Web

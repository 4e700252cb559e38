#pragma once

#include "controls/webengine.h"

#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <QWebEngineView>
#include <functional>
#include <memory>

class QMenu;

namespace Web {

// The view's right-click menu: a few things that work, in Russian.
// Ctrl+wheel asks the pane for a zoom step; the mouse's side buttons go back
// and forward.
class CourseView : public QWebEngineView
{
public:
    CourseView(QWidget *parent, QObject *context, const WebEngine::Events &events);

    // The printer of the print under way, kept until it ends.
    std::unique_ptr<QPrinter> printer;

    // The page scrolled, or the view resized.
    void moved();

protected:
    void resizeEvent(QResizeEvent *event) override;

    // The page's input arrives at a child the engine makes: watch it, once
    // it is a whole widget.
    bool event(QEvent *event) override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // The student's own marks on the selection: a highlight in a colour, or
    // a note. The pane hears of it once the menu is gone, so that it may
    // open a window of its own.
    void addMarks(QMenu &menu, bool selected);

    void tellLater(std::function<void(const WebEngine::Events &)> what);

    // Tab goes through the page's links and fields, then on to the window's
    // next control (Shift+Tab: back, then to the one before). The engine's
    // surface would keep Tab to itself.
    void moveFocus(bool back);

    QPointer<QObject> m_context;
    WebEngine::Events m_events;
    QTimer m_scrolled;
};

} // namespace Web

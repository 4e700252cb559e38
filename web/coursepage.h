#pragma once

#include "controls/webengine.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <functional>
#include <memory>

namespace Web {

struct Sandbox;
class SchemeHandler;

// A page that goes only where the rule lets it, whose scripts cannot hold
// the window, and whose renderer is dropped when it stops answering.
class CoursePage : public QWebEnginePage
{
public:
    CoursePage(const Sandbox &sandbox, WebEngine::Rule rule, WebEngine::Resolver resolver, QObject *context,
               const WebEngine::Events &events, QObject *parent);

    // What the base class's destructor still signals finds this page gone.
    ~CoursePage() override;

    // The pages of the views there are.
    static QList<CoursePage *> &pages();

    // The course page shown, or the one being left for another (its last
    // words may come once the next one is in).
    bool shows(const QString &path);

    // Runs `show` (a load), first asking the page shown whether it still
    // answers.
    void go(std::function<void()> show);

    // Who answers the scheme for this page: its program pages are held
    // there.
    SchemeHandler *scheme() const { return m_scheme; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

    // Links that open a new window: a course page goes into this one, an
    // outside link is the reader's decision, as for any link.
    QWebEnginePage *createWindow(WebWindowType) override;

    // Dialogs never hold the window: an alert is acknowledged, a question
    // answered yes (so a page cannot keep the reader from leaving it), a
    // prompt cancelled.
    void javaScriptAlert(const QUrl &, const QString &) override { }

    bool javaScriptConfirm(const QUrl &, const QString &) override { return true; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }

    // A page being left sends no request: what its run-time still has to
    // keep comes as a message, for the page this view shows.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line, const QString &source) override;

private:
    // Catches the first navigation of a new window and hands it over.
    class LinkCatcher;

    // Tells the pane, once the engine's call has returned: the pane may
    // show a box or load another page.
    void tell(std::function<void(const WebEngine::Events &)> what);

    // Whether the page the view shows is one of the program's: the address
    // shown and the history's (the address shown changes at once for a load
    // the pane starts, the history's only once the page is in).
    bool showsProgramPage();

    // The warm-up's blank page is no place to go back to.
    void forgetBlankStart();

    bool showsBlank();

    void showWaiting();

    void dropRenderer();

    void showAfterDrop();

    void terminated(RenderProcessTerminationStatus status);

    SchemeHandler *m_scheme;
    WebEngine::Rule m_rule;
    WebEngine::Resolver m_resolver;
    QPointer<QObject> m_context;
    WebEngine::Events m_events;
    // The address shown, and the one before it.
    QUrl m_shown;
    QUrl m_left;
    std::function<void()> m_show;
    QTimer m_watch;
    int m_generation = 0;
    bool m_answered = true;
    bool m_finished = true;
    bool m_dropping = false;
    bool m_showAfterDrop = false;
    // A load waiting for the blank start: see go().
    bool m_waiting = false;
    // Alive as long as this page is: see go().
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace Web

#include "web/coursepage.h"

#include "web/addresses.h"
#include "web/logging.h"
#include "web/sandbox.h"
#include "web/scripts.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEngineHistory>
#include <QWebEngineScript>
#include <algorithm>
#include <csignal>
#include <sys/types.h>

namespace Web {

namespace {

// How long a page has to answer when the pane goes elsewhere before its
// renderer is dropped.
constexpr int answerTimeout = 2500;

// The page's own console, in the module's log: its warnings and errors
// shown, the rest when asked for (textbook.web.info).
void logConsole(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString &message, int line, const QString &source)
{
    if (level == QWebEnginePage::InfoMessageLevel)
        qCInfo(lcWeb, "%s:%d: %s", qUtf8Printable(source), line, qUtf8Printable(message));
    else
        qCWarning(lcWeb, "%s:%d: %s", qUtf8Printable(source), line, qUtf8Printable(message));
}

} // namespace

// Catches the first navigation of a new window and hands it over.
class CoursePage::LinkCatcher : public QWebEnginePage
{
public:
    explicit LinkCatcher(CoursePage *opener)
        : QWebEnginePage(opener->profile(), opener)
        , m_opener(opener)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (m_opener && m_opener->acceptNavigationRequest(url, NavigationTypeLinkClicked, true) && isCourseUrl(url))
            m_opener->go([opener = m_opener, url] { opener->load(url); });
        deleteLater();
        return false;
    }

private:
    QPointer<CoursePage> m_opener;
};

CoursePage::CoursePage(const Sandbox &sandbox, WebEngine::Rule rule, WebEngine::Resolver resolver, QObject *context,
                       const WebEngine::Events &events, QObject *parent)
    : QWebEnginePage(sandbox.profile, parent)
    , m_scheme(sandbox.scheme)
    , m_rule(rule)
    , m_resolver(resolver)
    , m_context(context)
    , m_events(events)
{
    m_watch.setSingleShot(true);
    m_watch.setInterval(answerTimeout);
    QObject::connect(&m_watch, &QTimer::timeout, this, [this] {
        if (m_waiting)
            showWaiting();
        else if (!m_answered && !m_finished && !showsBlank())
            dropRenderer();
    });
    QObject::connect(this, &QWebEnginePage::loadStarted, this, [this] {
        if (m_context && m_events.loadStarted)
            m_events.loadStarted();
    });
    QObject::connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_finished = true;
        forgetBlankStart();
        if (m_waiting)
            QTimer::singleShot(0, this, [this] {
                if (m_waiting)
                    showWaiting();
            });
        if (m_context && m_events.loadFinished)
            m_events.loadFinished(ok);
    });
    QObject::connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        m_left = std::exchange(m_shown, url);
        tell([url](const WebEngine::Events &events) { events.urlChanged(url); });
    });
    for (const WebAction step : {Back, Forward})
        QObject::connect(action(step), &QAction::changed, this,
                         [this] { tell([](const WebEngine::Events &events) { events.historyChanged(); }); });
    QObject::connect(this, &QWebEnginePage::renderProcessTerminated, this,
                     [this](RenderProcessTerminationStatus status, int) { terminated(status); });
    pages().append(this);
}

CoursePage::~CoursePage()
{
    pages().removeOne(this);
    QObject::disconnect(this, nullptr, this, nullptr);
}

QList<CoursePage *> &CoursePage::pages()
{
    static QList<CoursePage *> all;
    return all;
}

bool CoursePage::shows(const QString &path)
{
    for (const QUrl &url : {this->url(), history()->currentItem().url(), m_left}) {
        if (isCourseUrl(url) && !isStartPage(url) && coursePath(url) == path)
            return true;
    }
    return false;
}

void CoursePage::go(std::function<void()> show)
{
    m_show = std::move(show);
    // A load asked for while the blank start is still loading is at
    // times lost by the engine, and the pane would stay blank: it waits
    // for the blank page, or for the watch's end.
    if (!m_finished && showsBlank()) {
        m_waiting = true;
        if (!m_watch.isActive())
            m_watch.start();
        return;
    }
    m_waiting = false;
    m_showAfterDrop = false;
    const int generation = ++m_generation;
    m_answered = false;
    m_finished = false;
    // The engine answers what is left at the page's end from its base
    // class's destructor, when this page is gone: the token says so.
    runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                  [this, alive = std::weak_ptr<int>(m_alive), generation](const QVariant &) {
                      if (!alive.expired() && generation == m_generation)
                          m_answered = true;
                  });
    m_show();
    m_watch.start();
}

bool CoursePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // The pane's own loads, and the history's pages.
    const bool own = type == NavigationTypeTyped || type == NavigationTypeBackForward || type == NavigationTypeReload;
    if (isProgramPage(url))
        return isMainFrame && own;
    if (isProgramUrl(url)) {
        // Only a program page's own forms and links reach the program: a
        // course page's would add results and pull the pane to them.
        if (isMainFrame && showsProgramPage() && (type == NavigationTypeFormSubmitted || type == NavigationTypeLinkClicked))
            tell([url](const WebEngine::Events &events) { events.programRequest(url); });
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        if (type == NavigationTypeLinkClicked)
            tell([url](const WebEngine::Events &events) { events.outsideLink(url); });
        return false;
    }
    // A program page (a test's step, with a question's markup) goes
    // nowhere but to the program: a refresh or a link in it keeps the
    // test.
    if (!own && showsProgramPage())
        return false;
    if (isCourseUrl(url)) {
        if (isMainFrame && m_resolver(coursePath(url)).isEmpty()) {
            tell([path = coursePath(url)](const WebEngine::Events &events) { events.noPage(path); });
            return false;
        }
        return m_rule(this->url(), url);
    }
    // Blank frames, and inline ones.
    if (scheme == QLatin1String("about") || (scheme == QLatin1String("data") && !isMainFrame))
        return m_rule(this->url(), url);
    return false;
}

QWebEnginePage *CoursePage::createWindow(WebWindowType)
{
    auto *catcher = new LinkCatcher(this);
    return catcher;
}

void CoursePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line, const QString &source)
{
    static const QString formulas = QStringLiteral("textbook-formulas ");
    if (message.startsWith(formulas) && formulasOn()) {
        drawFormulas(this, message.mid(formulas.size()).split(u' '));
        return;
    }
    static const QString mark = QStringLiteral("textbook-scorm ");
    if (!message.startsWith(mark)) {
        logConsole(level, message, line, source);
        return;
    }
    const QJsonObject call = QJsonDocument::fromJson(message.mid(mark.size()).toUtf8()).object();
    const QString page = call.value(QStringLiteral("page")).toString();
    const QString what = call.value(QStringLiteral("call")).toString();
    if (!runtime || page.isEmpty() || !shows(page) || (what != QLatin1String("commit") && what != QLatin1String("finish")))
        return;
    runtime(page, what, call.value(QStringLiteral("token")).toString(),
            QJsonDocument(call.value(QStringLiteral("data")).toObject()).toJson(QJsonDocument::Compact));
}

void CoursePage::tell(std::function<void(const WebEngine::Events &)> what)
{
    QTimer::singleShot(0, this, [this, what = std::move(what)] {
        if (m_context)
            what(m_events);
    });
}

void CoursePage::forgetBlankStart()
{
    QWebEngineHistory *steps = history();
    if (steps->count() > 1 && steps->itemAt(0).url() == QUrl(QStringLiteral("about:blank")))
        steps->clear();
}

void CoursePage::showWaiting()
{
    m_waiting = false;
    m_finished = true;
    go(std::move(m_show));
}

void CoursePage::dropRenderer()
{
    const qint64 pid = renderProcessPid();
    if (pid <= 0)
        return;
    m_dropping = true;
    m_showAfterDrop = true;
    ::kill(pid_t(pid), SIGKILL);
    // What the pane asked for comes when the engine has seen the
    // renderer go, or a moment later if it does not say so.
    QTimer::singleShot(answerTimeout, this, [this] { showAfterDrop(); });
}

void CoursePage::showAfterDrop()
{
    if (std::exchange(m_showAfterDrop, false) && m_show)
        m_show();
}

void CoursePage::terminated(RenderProcessTerminationStatus status)
{
    if (m_dropping) {
        // Dropped for not answering.
        m_dropping = false;
        QTimer::singleShot(0, this, [this] { showAfterDrop(); });
        return;
    }
    if (status != NormalTerminationStatus)
        tell([](const WebEngine::Events &events) { events.crashed(); });
}

bool CoursePage::showsProgramPage()
{
    return isProgramPage(url()) && isProgramPage(history()->currentItem().url());
}

bool CoursePage::showsBlank()
{
    return url().isEmpty() || url() == QUrl(QStringLiteral("about:blank"));
}

bool showsCoursePage(const QString &path)
{
    const QList<CoursePage *> &all = CoursePage::pages();
    return std::any_of(all.cbegin(), all.cend(), [&](CoursePage *page) { return page->shows(path); });
}

} // namespace Web

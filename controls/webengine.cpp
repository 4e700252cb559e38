// The textbookweb library: everything of the browser pane that needs the web
// engine (see webengine.h).
#include "controls/webengine.h"

#include "controls/qtspeaker.h"
#include "controls/speaker.h"
#include "data/studentnotes.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMap>
#include <QMenu>
#include <QMimeDatabase>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWheelEvent>
#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

const QByteArray courseScheme = QByteArrayLiteral("textbook");

bool isCourseUrl(const QUrl &url)
{
    return url.scheme().compare(QLatin1String(WebEngine::scheme), Qt::CaseInsensitive) == 0 &&
        url.host().compare(QLatin1String(WebEngine::host), Qt::CaseInsensitive) == 0;
}

// The course path of a course URL: relative to the html folder, decoded.
QString coursePath(const QUrl &url)
{
    return url.path(QUrl::FullyDecoded).mid(1);
}

bool isProgramUrl(const QUrl &url)
{
    return url.scheme().compare(QLatin1String(WebEngine::scheme), Qt::CaseInsensitive) == 0 &&
        url.host().compare(QLatin1String(WebEngine::programHost), Qt::CaseInsensitive) == 0;
}

const QString programPagePath = QStringLiteral("/page/");

// The course's root, textbook://course/, names no file of the course: it is
// the start page's address.
bool isStartPage(const QUrl &url)
{
    return isCourseUrl(url) && (url.path().isEmpty() || url.path() == QLatin1String("/")) && !url.hasQuery();
}

// A page of the program's own: textbook://program/page/<n>, or the start
// page.
bool isProgramPage(const QUrl &url)
{
    return (isProgramUrl(url) && url.path().startsWith(programPagePath)) || isStartPage(url);
}

// The run-time's calls come to the course's root with a query: an address
// that names no file of the course, nor the start page.
const QString runtimeKey = QStringLiteral("scorm");

bool isRuntimeCall(const QUrl &url)
{
    return isCourseUrl(url) && url.path() == QLatin1String("/") && QUrlQuery(url).hasQueryItem(runtimeKey);
}

// The program's own files that pages may load, at /.textbook/ of every
// origin of the scheme (a course's file there is never reached): the
// formula engines as the system installed them.
const QString assetsPath = QStringLiteral("/.textbook/");

bool isAssetUrl(const QUrl &url)
{
    return (isCourseUrl(url) || isProgramUrl(url)) && url.path().startsWith(assetsPath);
}

// The installed file an asset's address names; empty for none. Names only
// what lies in the engines' folders: no "..", nothing but plain names.
QString assetFile(const QUrl &url)
{
    static const QRegularExpression plain(QStringLiteral("^(katex|mathjax)/([A-Za-z0-9_-][A-Za-z0-9_.-]*/)*[A-Za-z0-9_-][A-Za-z0-9_.-]*$"));
    const QString path = url.path(QUrl::FullyDecoded).mid(assetsPath.size());
    const QRegularExpressionMatch match = plain.match(path);
    if (!match.hasMatch() || path.contains(QLatin1String("..")))
        return {};
    const QString folder = match.captured(1) == QLatin1String("katex") ? QStringLiteral(TEXTBOOK_KATEX_DIR) : QStringLiteral(TEXTBOOK_MATHJAX_DIR);
    return folder + path.mid(match.captured(1).size());
}

// Whether pages are searched for formulas at all. TEXTBOOK_FORMULAS=0 turns
// it off, for the benchmark's comparison only.
bool formulasOn()
{
    static const bool on = qEnvironmentVariable("TEXTBOOK_FORMULAS") != QLatin1String("0");
    return on;
}

QString resourceText(const QString &name)
{
    QFile file(name);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// The detector, in every page once its document is in.
QWebEngineScript formulaDetector()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("textbook-formulas"));
    script.setSourceCode(resourceText(QStringLiteral(":/textbookweb/formuladetector.js")));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// KaTeX with its search of the page's text (and its chemistry for pages
// that use it), and the program's drawing of the page, read once from the
// installed files.
const QString &texDrawing(bool chemistry)
{
    static const auto source = [](bool chemistry) {
        const QString folder = QStringLiteral(TEXTBOOK_KATEX_DIR "/");
        QStringList names{QStringLiteral("katex.min.js"), QStringLiteral("contrib/auto-render.js")};
        if (chemistry)
            names.insert(1, QStringLiteral("contrib/mhchem.js"));
        QString code;
        for (const QString &name : names)
            code += resourceText(folder + name) + u'\n';
        const QByteArray css = QJsonDocument(QJsonArray{resourceText(folder + QStringLiteral("katex.min.css"))}).toJson(QJsonDocument::Compact);
        return code + resourceText(QStringLiteral(":/textbookweb/formulas.js")) + u'(' + QString::fromUtf8(css.mid(1, css.size() - 2)) + QStringLiteral(");");
    };
    static const QString plain = source(false);
    static const QString chemical = source(true);
    return chemistry ? chemical : plain;
}

// MathJax with the program's settings; it runs in the page's world, as it
// loads its parts by script elements.
const QString &mathDrawing()
{
    static const QString source = resourceText(QStringLiteral(":/textbookweb/mathjax.js"));
    return source;
}

// Draws the formulas the detector found in `page` ("tex", "chem", "math").
void drawFormulas(QWebEnginePage *page, const QStringList &kinds)
{
    if (kinds.contains(QLatin1String("tex")))
        page->runJavaScript(texDrawing(kinds.contains(QLatin1String("chem"))), QWebEngineScript::ApplicationWorld);
    if (kinds.contains(QLatin1String("math")))
        page->runJavaScript(mathDrawing(), QWebEngineScript::MainWorld);
}

// Who answers the run-time's calls; none before the pane says.
WebEngine::Runtime runtime = nullptr;

// Whether a view shows the course page `path`: the page in, or the one it
// is leaving for another.
bool showsCoursePage(const QString &path);

// The program's pages are kept for back and forward: the newest always, and
// older ones while they stay within these bounds (the engine's history keeps
// 50 steps).
constexpr int heldPages = 50;
constexpr qint64 heldBytes = 256ll * 1024 * 1024;

// Answers textbook://course/<path> with the file the resolver names, and
// nothing else: no folder, nothing outside the html folder. Answers
// textbook://program/page/<n> with the program's page n, so a page of any
// size shows (setHtml's data URL stops at 2 MB, showing nothing), and the
// course's root with the start page.
class SchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    SchemeHandler(WebEngine::Resolver resolver, WebEngine::Charset charset, QObject *parent)
        : QWebEngineUrlSchemeHandler(parent)
        , m_resolver(resolver)
        , m_charset(charset)
    {
    }

    // The address `html` is shown at from now on.
    QUrl hold(const QString &html)
    {
        const int number = ++m_lastPage;
        const QByteArray bytes = html.toUtf8();
        m_pages.insert(number, bytes);
        m_heldBytes += bytes.size();
        while (m_pages.size() > 1 && (m_pages.size() > heldPages || m_heldBytes > heldBytes))
            m_heldBytes -= m_pages.take(m_pages.firstKey()).size();
        QUrl url;
        url.setScheme(QLatin1String(WebEngine::scheme));
        url.setHost(QLatin1String(WebEngine::programHost));
        url.setPath(programPagePath + QString::number(number));
        return url;
    }

    // The start page's address, answered with `html` from now on.
    QUrl holdStart(const QString &html)
    {
        m_startPage = html.toUtf8();
        QUrl url;
        url.setScheme(QLatin1String(WebEngine::scheme));
        url.setHost(QLatin1String(WebEngine::host));
        url.setPath(QStringLiteral("/"));
        return url;
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        if (job->requestMethod() != QByteArrayLiteral("GET")) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
        } else if (isAssetUrl(url)) {
            replyFile(job, assetFile(url));
        } else if (isRuntimeCall(url)) {
            answerRuntime(job, url);
        } else if (isStartPage(url)) {
            reply(job, m_startPage.isEmpty() ? missingPage() : m_startPage);
        } else if (isProgramPage(url)) {
            const auto page = m_pages.constFind(url.path().mid(programPagePath.size()).toInt());
            reply(job, page == m_pages.cend() ? missingPage() : *page);
        } else if (isCourseUrl(url)) {
            replyCourseFile(job, url);
        } else {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
        }
    }

private:
    // Only a page of the course's own origin, and only for the page shown:
    // a frame of another origin, or a page no view shows, gets nothing.
    static void answerRuntime(QWebEngineUrlRequestJob *job, const QUrl &url)
    {
        const QUrlQuery query(url);
        const QString page = query.queryItemValue(QStringLiteral("page"), QUrl::FullyDecoded);
        if (!runtime || !isCourseUrl(job->initiator()) || page.isEmpty() || !showsCoursePage(page)) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const QByteArray answer = runtime(page, query.queryItemValue(runtimeKey, QUrl::FullyDecoded),
                                          query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded),
                                          query.queryItemValue(QStringLiteral("data"), QUrl::FullyDecoded).toUtf8());
        reply(job, answer, QByteArrayLiteral("application/json"));
    }

    void replyCourseFile(QWebEngineUrlRequestJob *job, const QUrl &url) { replyFile(job, m_resolver(coursePath(url))); }

    void replyFile(QWebEngineUrlRequestJob *job, const QString &file)
    {
        auto *device = new QFile(file, job);
        if (file.isEmpty() || !device->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        QByteArray type = m_types.mimeTypeForFile(file, QMimeDatabase::MatchExtension).name().toUtf8();
        // Without it the engine reads a page without <meta charset> as
        // Latin-1 or a guess, unlike the program's search and import.
        if (type == QByteArrayLiteral("text/html")) {
            const QByteArray charset = m_charset(file);
            if (!charset.isEmpty())
                type += ";charset=" + charset;
        }
        job->reply(type, device);
    }

    static void reply(QWebEngineUrlRequestJob *job, const QByteArray &html,
                      const QByteArray &type = QByteArrayLiteral("text/html;charset=utf-8"))
    {
        auto *device = new QBuffer(job);
        device->setData(html);
        device->open(QIODevice::ReadOnly);
        job->reply(type, device);
    }

    // Shown where a program page gone back to is no longer kept; in the
    // look's colours, as a page without colours of its own.
    static QByteArray missingPage()
    {
        return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                              "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
                              "<title>Страница не может быть показана</title>"
                              "<style>body{font-family:sans-serif;font-size:14px;margin:2em}</style>"
                              "</head><body><p id=\"refusal\">Страница не может быть показана: "
                              "она больше не хранится. Откройте её заново.</p></body></html>")
            .toUtf8();
    }

    WebEngine::Resolver m_resolver;
    WebEngine::Charset m_charset;
    QMimeDatabase m_types;
    QMap<int, QByteArray> m_pages;
    QByteArray m_startPage;
    qint64 m_heldBytes = 0;
    int m_lastPage = 0;
};

// Blocks every request the rule refuses, from pages, frames and workers.
class RuleInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    RuleInterceptor(WebEngine::Rule rule, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , m_rule(rule)
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        // The program's pages load only as a view's page (acceptNavigationRequest
        // says which loads), never in a frame or by a script.
        if (isProgramPage(info.requestUrl())) {
            if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
                info.block(true);
            return;
        }
        // The formula engines, for every page.
        if (isAssetUrl(info.requestUrl()))
            return;
        if (!m_rule(info.firstPartyUrl(), info.requestUrl()))
            info.block(true);
    }

private:
    WebEngine::Rule m_rule;
};

// The handler of the profile's textbook scheme, once there is a view.
SchemeHandler *textbookScheme = nullptr;

// The one profile of the pane's views: the textbook scheme answered, every
// request checked.
QWebEngineProfile *courseProfile(WebEngine::Rule rule, WebEngine::Resolver resolver, WebEngine::Charset charset)
{
    static QWebEngineProfile *profile = nullptr;
    if (profile)
        return profile;
    profile = QWebEngineProfile::defaultProfile();
    textbookScheme = new SchemeHandler(resolver, charset, profile);
    profile->installUrlSchemeHandler(courseScheme, textbookScheme);
    profile->setUrlRequestInterceptor(new RuleInterceptor(rule, profile));
    QWebEngineSettings *settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    return profile;
}

// How long a page has to answer when the pane goes elsewhere before its
// renderer is dropped.
constexpr int answerTimeout = 2500;

// A page that goes only where the rule lets it, whose scripts cannot hold
// the window, and whose renderer is dropped when it stops answering.
class CoursePage : public QWebEnginePage
{
public:
    CoursePage(QWebEngineProfile *profile, WebEngine::Rule rule, WebEngine::Resolver resolver, QObject *context,
               const WebEngine::Events &events, QObject *parent)
        : QWebEnginePage(profile, parent)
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

    // What the base class's destructor still signals finds this page gone.
    ~CoursePage() override
    {
        pages().removeOne(this);
        QObject::disconnect(this, nullptr, this, nullptr);
    }

    // The pages of the views there are.
    static QList<CoursePage *> &pages()
    {
        static QList<CoursePage *> all;
        return all;
    }

    // The course page shown, or the one being left for another (its last
    // words may come once the next one is in).
    bool shows(const QString &path)
    {
        for (const QUrl &url : {this->url(), history()->currentItem().url(), m_left}) {
            if (isCourseUrl(url) && !isStartPage(url) && coursePath(url) == path)
                return true;
        }
        return false;
    }

    // Runs `show` (a load), first asking the page shown whether it still
    // answers.
    void go(std::function<void()> show)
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

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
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

    // Links that open a new window: a course page goes into this one, an
    // outside link is the reader's decision, as for any link.
    QWebEnginePage *createWindow(WebWindowType) override
    {
        auto *catcher = new LinkCatcher(this);
        return catcher;
    }

    // Dialogs never hold the window: an alert is acknowledged, a question
    // answered yes (so a page cannot keep the reader from leaving it), a
    // prompt cancelled.
    void javaScriptAlert(const QUrl &, const QString &) override { }

    bool javaScriptConfirm(const QUrl &, const QString &) override { return true; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }

    // A page being left sends no request: what its run-time still has to
    // keep comes as a message, for the page this view shows.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line, const QString &source) override
    {
        static const QString formulas = QStringLiteral("textbook-formulas ");
        if (message.startsWith(formulas) && formulasOn()) {
            drawFormulas(this, message.mid(formulas.size()).split(u' '));
            return;
        }
        static const QString mark = QStringLiteral("textbook-scorm ");
        if (!message.startsWith(mark)) {
            QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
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

private:
    // Catches the first navigation of a new window and hands it over.
    class LinkCatcher : public QWebEnginePage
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

    // Tells the pane, once the engine's call has returned: the pane may
    // show a box or load another page.
    void tell(std::function<void(const WebEngine::Events &)> what)
    {
        QTimer::singleShot(0, this, [this, what = std::move(what)] {
            if (m_context)
                what(m_events);
        });
    }

    // Whether the page the view shows is one of the program's: the address
    // shown and the history's (the address shown changes at once for a load
    // the pane starts, the history's only once the page is in).
    bool showsProgramPage() { return isProgramPage(url()) && isProgramPage(history()->currentItem().url()); }

    // The warm-up's blank page is no place to go back to.
    void forgetBlankStart()
    {
        QWebEngineHistory *steps = history();
        if (steps->count() > 1 && steps->itemAt(0).url() == QUrl(QStringLiteral("about:blank")))
            steps->clear();
    }

    bool showsBlank() { return url().isEmpty() || url() == QUrl(QStringLiteral("about:blank")); }

    void showWaiting()
    {
        m_waiting = false;
        m_finished = true;
        go(std::move(m_show));
    }

    void dropRenderer()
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

    void showAfterDrop()
    {
        if (std::exchange(m_showAfterDrop, false) && m_show)
            m_show();
    }

    void terminated(RenderProcessTerminationStatus status)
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

bool showsCoursePage(const QString &path)
{
    const QList<CoursePage *> &all = CoursePage::pages();
    return std::any_of(all.cbegin(), all.cend(), [&](CoursePage *page) { return page->shows(path); });
}

// The run-time's script, in every frame of every page from its start: it
// gives the API only to pages of the course's origin.
QWebEngineScript runtimeScript()
{
    QFile file(QStringLiteral(":/textbookweb/scorm.js"));
    file.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName(QStringLiteral("textbook-scorm"));
    script.setSourceCode(QString::fromUtf8(file.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    return script;
}

// The reading aloud's script (readaloud.js), run in the program's own world
// before each call of it.
QString readAloudSource()
{
    static const QString source = resourceText(QStringLiteral(":/textbookweb/readaloud.js"));
    return source;
}

// The student's marks' script (notes.js), run in the program's own world
// before each call of it.
const QString &notesSource()
{
    static const QString source = resourceText(QStringLiteral(":/textbookweb/notes.js"));
    return source;
}

// Runs `call` of the marks' script in the page shown. `done` gets its answer
// only while that page is still shown: an invalid answer is a page that
// went first (see drawAllFormulas), another address one that came since.
void runNotes(QWebEngineView *view, const QString &call, std::function<void(const QVariant &answer)> done = {})
{
    QPointer<QWebEngineView> alive(view);
    const QUrl page = view->url().adjusted(QUrl::RemoveFragment);
    view->page()->runJavaScript(notesSource() + u'\n' + call, QWebEngineScript::ApplicationWorld,
                                [alive, page, done = std::move(done)](const QVariant &answer) {
                                    if (done && answer.isValid() && alive && alive->url().adjusted(QUrl::RemoveFragment) == page)
                                        done(answer);
                                });
}

// `value` as a script's literal.
QString scriptValue(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The view's right-click menu: a few things that work, in Russian.
// Ctrl+wheel asks the pane for a zoom step; the mouse's side buttons go back
// and forward.
class CourseView : public QWebEngineView
{
public:
    CourseView(QWidget *parent, QObject *context, const WebEngine::Events &events)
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

    // The printer of the print under way, kept until it ends.
    std::unique_ptr<QPrinter> printer;

    // The page scrolled, or the view resized.
    void moved()
    {
        if (!m_scrolled.isActive())
            m_scrolled.start();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWebEngineView::resizeEvent(event);
        moved();
    }

    // The page's input arrives at a child the engine makes: watch it, once
    // it is a whole widget.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ChildPolished) {
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
                child->installEventFilter(this);
        }
        return QWebEngineView::event(event);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            const int delta = wheel->angleDelta().y();
            if (wheel->modifiers() & Qt::ControlModifier) {
                if (delta != 0 && m_context)
                    m_events.zoomStep(delta > 0 ? 1 : -1);
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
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

    void contextMenuEvent(QContextMenuEvent *event) override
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

private:
    // The student's own marks on the selection: a highlight in a colour, or
    // a note. The pane hears of it once the menu is gone, so that it may
    // open a window of its own.
    void addMarks(QMenu &menu, bool selected)
    {
        QMenu *colours = menu.addMenu(QStringLiteral("Выделить"));
        colours->menuAction()->setEnabled(selected);
        const QStringList names{QStringLiteral("Жёлтым"), QStringLiteral("Зелёным"), QStringLiteral("Розовым")};
        for (int colour = 0; colour < names.size(); ++colour) {
            QAction *item = colours->addAction(names.at(colour), this, [this, colour] {
                tellLater([colour](const WebEngine::Events &events) { events.highlightRequested(colour); });
            });
            item->setEnabled(selected);
        }
        QAction *note = menu.addAction(QStringLiteral("Заметка…"), this,
                                       [this] { tellLater([](const WebEngine::Events &events) { events.noteRequested(); }); });
        note->setEnabled(selected);
    }

    void tellLater(std::function<void(const WebEngine::Events &)> what)
    {
        QTimer::singleShot(0, this, [this, what = std::move(what)] {
            if (m_context)
                what(m_events);
        });
    }

    // Tab goes through the page's links and fields, then on to the window's
    // next control (Shift+Tab: back, then to the one before). The engine's
    // surface would keep Tab to itself.
    void moveFocus(bool back)
    {
        QPointer<CourseView> alive(this);
        page()->runJavaScript(QString::fromLatin1(focusScript).arg(back ? QStringLiteral("true") : QStringLiteral("false")),
                              QWebEngineScript::ApplicationWorld, [alive, back](const QVariant &moved) {
                                  if (alive && !moved.toBool() && alive->isAncestorOf(QApplication::focusWidget()))
                                      alive->focusNextPrevChild(!back);
                              });
    }

    static constexpr const char *focusScript = R"((function (back) {
        var all = document.querySelectorAll('a[href], area[href], button, input, select, textarea, summary, [tabindex], [contenteditable]');
        var list = Array.prototype.filter.call(all, function (e) {
            return e.tabIndex >= 0 && !e.disabled && e.getClientRects().length > 0;
        });
        var at = list.indexOf(document.activeElement);
        var next = back ? (at < 0 ? list.length - 1 : at - 1) : at + 1;
        if (next < 0 || next >= list.length) {
            if (document.activeElement)
                document.activeElement.blur();
            return false;
        }
        list[next].focus();
        return true;
    })(%1))";

    QPointer<QObject> m_context;
    WebEngine::Events m_events;
    QTimer m_scrolled;
};

// Draws a page as WebEngine::Look says, from the page's own script-free
// world. Whether a page has colours of its own is read from what it wrote:
// its style sheets' rules (those of the media shown), style attributes, and
// the colour attributes of old HTML; a value that names no colour (inherit,
// transparent, ...) is none. Checked again once the page and its styles are
// in.
const char lookScript[] = R"(
(function (look) {
    var state = window.textbookLook || (window.textbookLook = { sheet: new CSSStyleSheet() });
    var sheet = state.sheet;
    state.look = look;
    if (!document.adoptedStyleSheets.includes(sheet))
        document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);
    var night = { base: '#121212', text: '#e8e8e8', link: '#8ab4f8', visited: '#c58af9' };
    var inverted = 'invert(1) hue-rotate(180deg)';
    function follow(colours, dark) {
        return ':where(:root){color-scheme:' + (dark ? 'dark' : 'light') + ';background:' + colours.base +
            ';color:' + colours.text + '}:where(:link){color:' + colours.link + '}:where(:visited){color:' +
            colours.visited + '}';
    }
    function followed() { return state.look.night ? follow(night, true) : follow(state.look, state.look.dark); }
    function rgb(text) { return (text.match(/[\d.]+/g) || []).map(Number); }
    function luminance(c) {
        var w = [0.2126, 0.7152, 0.0722], sum = 0;
        for (var i = 0; i < 3; ++i) {
            var v = c[i] / 255;
            sum += w[i] * (v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4));
        }
        return sum;
    }
    // The background an element paints: its colour, [] for a picture only,
    // null for none.
    function background(element) {
        if (!element)
            return null;
        var style = getComputedStyle(element), colour = rgb(style.backgroundColor);
        if (colour.length < 4 || colour[3] > 0)
            return colour;
        return style.backgroundImage !== 'none' ? [] : null;
    }
    var none = /^(|inherit|initial|unset|revert|revert-layer|transparent|currentcolor|none|rgba\(0, 0, 0, 0\))$/i;
    function colours(style) {
        return !none.test(style.getPropertyValue('color').trim()) ||
            !none.test(style.getPropertyValue('background-color').trim()) ||
            !none.test(style.getPropertyValue('background-image').trim());
    }
    function rulesColour(rules) {
        for (var i = 0; i < rules.length; ++i) {
            var rule = rules[i];
            try {
                if (rule.media && rule.media.mediaText && !matchMedia(rule.media.mediaText).matches)
                    continue;
                if ((rule.style && colours(rule.style)) || (rule.cssRules && rulesColour(rule.cssRules)) ||
                    (rule.styleSheet && rulesColour(rule.styleSheet.cssRules)))
                    return true;
            } catch (e) {
            }
        }
        return false;
    }
    function ownColours() {
        if (document.querySelector('[bgcolor], [background], body[text], body[link], body[vlink], body[alink], font[color]'))
            return true;
        var styled = document.querySelectorAll('[style]');
        for (var i = 0; i < styled.length; ++i) {
            if (styled[i].style && colours(styled[i].style))
                return true;
        }
        for (var j = 0; j < document.styleSheets.length; ++j) {
            var own = document.styleSheets[j];
            try {
                if ((!own.media.mediaText || matchMedia(own.media.mediaText).matches) && rulesColour(own.cssRules))
                    return true;
            } catch (e) {
            }
        }
        return false;
    }
    function fit() {
        sheet.replaceSync('');
        if (!ownColours()) {
            sheet.replaceSync(followed());
            return;
        }
        var own = background(document.documentElement) || background(document.body);
        // The paper the page was written for: white where it paints none.
        var paper = ':where(:root){color-scheme:light' + (own ? '' : ';background:#ffffff') + '}';
        // At night a light page is inverted, its pictures back again.
        if (state.look.night && !(own && own.length >= 3 && luminance(own) < 0.2))
            paper += ':root{filter:' + inverted + ' !important}:where(img, video, canvas, embed, object){filter:' + inverted + '}';
        sheet.replaceSync(paper);
    }
    state.fit = fit;
    if (!state.listening) {
        state.listening = true;
        document.addEventListener('DOMContentLoaded', function () { state.fit(); });
        window.addEventListener('load', function () { state.fit(); });
    }
    // Before the page is in, the look's sheet already, so no white flashes
    // on a dark base.
    if (document.readyState === 'loading')
        sheet.replaceSync(followed());
    else
        fit();
})(%1);
)";

const QString lookScriptName = QStringLiteral("textbook-look");

QString lookSource(const WebEngine::Look &look)
{
    QJsonObject values;
    values.insert(QStringLiteral("dark"), look.dark);
    values.insert(QStringLiteral("night"), look.night);
    values.insert(QStringLiteral("base"), look.base.name());
    values.insert(QStringLiteral("text"), look.text.name());
    values.insert(QStringLiteral("link"), look.link.name());
    values.insert(QStringLiteral("visited"), look.visited.name());
    return QString::fromUtf8(lookScript).arg(QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)));
}

// Runs `then` once the formulas still waiting to be drawn in the page
// shown are drawn: paper gets the whole page. A page that goes first
// answers its scripts with nothing (an invalid result), while its view is
// half gone: then nothing more is done.
void drawAllFormulas(QWebEngineView *view, std::function<void()> then)
{
    QPointer<QWebEngineView> alive(view);
    view->page()->runJavaScript(QStringLiteral("(window.textbookDrawAll && textbookDrawAll(), true)"), QWebEngineScript::ApplicationWorld,
                                [alive, then = std::move(then)](const QVariant &drawn) {
                                    if (drawn.isValid() && alive)
                                        then();
                                });
}

class Engine : public WebEngine
{
public:
    QWebEngineView *makeView(QWidget *parent, Rule rule, Resolver resolver, Charset charset, QObject *context,
                             const Events &events) override
    {
        auto *view = new CourseView(parent, context, events);
        view->setPage(new CoursePage(courseProfile(rule, resolver, charset), rule, resolver, context, events, view));
        QObject::connect(view->page(), &QWebEnginePage::scrollPositionChanged, view, [view] { view->moved(); });
        static const QWebEngineScript scorm = runtimeScript();
        view->page()->scripts().insert(scorm);
        if (formulasOn()) {
            static const QWebEngineScript detector = formulaDetector();
            view->page()->scripts().insert(detector);
        }
        return view;
    }

    QWidget *widget(QWebEngineView *view) override { return view; }

    void setRuntime(Runtime answer) override { runtime = answer; }

    void start(Rule rule, Resolver resolver, Charset charset) override { courseProfile(rule, resolver, charset); }

    void load(QWebEngineView *view, const QUrl &url) override
    {
        auto *page = static_cast<CoursePage *>(view->page());
        page->go([page, url] { page->load(url); });
    }

    void showHtml(QWebEngineView *view, const QString &html) override { load(view, textbookScheme->hold(html)); }

    void showStartPage(QWebEngineView *view, const QString &html) override { load(view, textbookScheme->holdStart(html)); }

    void setBackground(QWebEngineView *view, const QColor &color) override { view->page()->setBackgroundColor(color); }

    void leave(QWebEngineView *view, int timeoutMs) override
    {
        const QUrl shown = view->url();
        if (!isCourseUrl(shown) || isStartPage(shown))
            return;
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        QObject::connect(view->page(), &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
        view->page()->load(QUrl(QStringLiteral("about:blank")));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    QUrl url(QWebEngineView *view) override { return view->url(); }

    void setLook(QWebEngineView *view, const Look &look) override
    {
        QWebEngineScriptCollection &scripts = view->page()->scripts();
        for (const QWebEngineScript &old : scripts.find(lookScriptName))
            scripts.remove(old);
        QWebEngineScript script;
        script.setName(lookScriptName);
        script.setSourceCode(lookSource(look));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setRunsOnSubFrames(false);
        scripts.insert(script);
        view->page()->runJavaScript(script.sourceCode(), QWebEngineScript::ApplicationWorld);
    }

    void go(QWebEngineView *view, int step) override
    {
        if (!canGo(view, step))
            return;
        auto *page = static_cast<CoursePage *>(view->page());
        page->go([page, step] { page->triggerAction(step < 0 ? QWebEnginePage::Back : QWebEnginePage::Forward); });
    }

    bool canGo(QWebEngineView *view, int step) override
    {
        return step < 0 ? view->history()->canGoBack() : view->history()->canGoForward();
    }

    void setZoom(QWebEngineView *view, double factor) override { view->setZoomFactor(factor); }

    void find(QWebEngineView *view, const QString &text, bool backward, std::function<void(int, int)> found) override
    {
        const QWebEnginePage::FindFlags flags = backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags();
        QPointer<QWebEngineView> alive(view);
        view->findText(text, flags, [alive, found = std::move(found)](const QWebEngineFindTextResult &result) {
            if (alive)
                found(result.activeMatch(), result.numberOfMatches());
        });
    }

    void print(QWebEngineView *view, QWidget *parent) override
    {
        auto *course = static_cast<CourseView *>(view);
        if (course->printer)
            return; // one print at a time
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrintDialog dialog(printer.get(), parent);
        if (dialog.exec() != QDialog::Accepted)
            return;
        course->printer = std::move(printer);
        QObject::connect(
            view, &QWebEngineView::printFinished, view, [course](bool) { course->printer.reset(); }, Qt::SingleShotConnection);
        drawAllFormulas(view, [course] { course->print(course->printer.get()); });
    }

    void printToPdf(QWebEngineView *view, const QString &file, std::function<void(bool)> done) override
    {
        QObject::connect(
            view->page(), &QWebEnginePage::pdfPrintingFinished, view, [done = std::move(done)](const QString &, bool ok) { done(ok); },
            Qt::SingleShotConnection);
        drawAllFormulas(view, [view = QPointer<QWebEngineView>(view), file] {
            if (view)
                view->printToPdf(file);
        });
    }

    QPointF scrollPosition(QWebEngineView *view) override { return view->page()->scrollPosition(); }

    void scrollTo(QWebEngineView *view, const QPointF &position) override
    {
        // The position is in the zoomed page's pixels, the script's in CSS
        // pixels.
        const QPointF css = position / view->zoomFactor();
        view->page()->runJavaScript(QStringLiteral("window.scrollTo(%1, %2)").arg(css.x()).arg(css.y()),
                                    QWebEngineScript::ApplicationWorld);
    }

    void readSentences(QWebEngineView *view, std::function<void(const QStringList &)> done) override
    {
        QPointer<QWebEngineView> alive(view);
        view->page()->runJavaScript(readAloudSource() + QStringLiteral("\ntextbookReadAloud.sentences()"),
                                    QWebEngineScript::ApplicationWorld, [alive, done = std::move(done)](const QVariant &found) {
                                        // Invalid: the page went first (see drawAllFormulas).
                                        if (found.isValid() && alive)
                                            done(found.toStringList());
                                    });
    }

    void markSentence(QWebEngineView *view, int index, std::function<void(bool)> done) override
    {
        QPointer<QWebEngineView> alive(view);
        view->page()->runJavaScript(readAloudSource() + QStringLiteral("\ntextbookReadAloud.mark(%1)").arg(index),
                                    QWebEngineScript::ApplicationWorld, [alive, done = std::move(done)](const QVariant &marked) {
                                        if (marked.isValid() && alive)
                                            done(marked.toBool());
                                    });
    }

    Speaker *makeSpeaker() override { return makeQtSpeaker(); }

    void selectionQuote(QWebEngineView *view, std::function<void(const TextQuote &)> done) override
    {
        runNotes(view, QStringLiteral("textbookNotes.quote()"), [done = std::move(done)](const QVariant &answer) {
            const QVariantMap found = answer.toMap();
            TextQuote quote;
            quote.exact = found.value(QStringLiteral("exact")).toString();
            quote.prefix = found.value(QStringLiteral("prefix")).toString();
            quote.suffix = found.value(QStringLiteral("suffix")).toString();
            quote.start = found.value(QStringLiteral("start")).toInt();
            done(quote);
        });
    }

    void showHighlights(QWebEngineView *view, const QList<Annotation> &highlights,
                        std::function<void(const QList<qint64> &)> done) override
    {
        QJsonArray list;
        for (const Annotation &highlight : highlights) {
            list.append(QJsonObject{{QStringLiteral("id"), highlight.id},
                                    {QStringLiteral("exact"), highlight.quote.exact},
                                    {QStringLiteral("prefix"), highlight.quote.prefix},
                                    {QStringLiteral("suffix"), highlight.quote.suffix},
                                    {QStringLiteral("start"), highlight.quote.start},
                                    {QStringLiteral("colour"), highlight.colour},
                                    {QStringLiteral("note"), highlight.note}});
        }
        runNotes(view, QStringLiteral("textbookNotes.show(%1)").arg(scriptValue(list)), [done = std::move(done)](const QVariant &answer) {
            if (!done)
                return;
            QList<qint64> lost;
            for (const QVariant &id : answer.toList())
                lost.append(id.toLongLong());
            done(lost);
        });
    }

    void scrollToHighlight(QWebEngineView *view, qint64 id) override
    {
        runNotes(view, QStringLiteral("textbookNotes.scrollToHighlight(%1)").arg(id));
    }

    void outline(QWebEngineView *view, std::function<void(const QList<std::pair<int, QString>> &)> done) override
    {
        runNotes(view, QStringLiteral("textbookNotes.outline()"), [done = std::move(done)](const QVariant &answer) {
            QList<std::pair<int, QString>> headings;
            for (const QVariant &heading : answer.toList()) {
                const QVariantMap values = heading.toMap();
                headings.append({values.value(QStringLiteral("level")).toInt(), values.value(QStringLiteral("text")).toString()});
            }
            done(headings);
        });
    }

    void scrollToHeading(QWebEngineView *view, int index) override
    {
        runNotes(view, QStringLiteral("textbookNotes.scrollToHeading(%1)").arg(index));
    }

    void readingPlace(QWebEngineView *view, std::function<void(int, bool)> done) override
    {
        runNotes(view, QStringLiteral("textbookNotes.place()"), [done = std::move(done)](const QVariant &answer) {
            const QVariantMap place = answer.toMap();
            done(place.value(QStringLiteral("heading")).toInt(), place.value(QStringLiteral("atEnd")).toBool());
        });
    }
};

// What the engine must know before it starts, which happens with the first
// view: the course scheme, and Chromium's switches for what the request
// interceptor does not see.
void prepareEngine()
{
    QWebEngineUrlScheme course(courseScheme);
    course.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    course.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(course);

    // WebRTC sends UDP and TCP only through a proxy, and there is none: no
    // WebRTC packet leaves (without the switch a TURN server given as an
    // address got UDP). No host name is resolved. A page's
    // script heap stops at 512 MB, so a page that asks for gigabytes ends
    // its renderer at once instead of the machine's memory.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --js-flags=--max-old-space-size=512"
             " --force-webrtc-ip-handling-policy=disable_non_proxied_udp"
             " --host-resolver-rules=\"MAP * ~NOTFOUND\"";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

} // namespace

extern "C" Q_DECL_EXPORT WebEngine *textbookWebEngine()
{
    static Engine *engine = [] {
        prepareEngine();
        return new Engine;
    }();
    return engine;
}

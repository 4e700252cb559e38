// The textbookweb library: everything of the browser pane that needs the web
// engine (see webengine.h).
#include "controls/webengine.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

// Blocks every request the rule refuses (pictures, scripts, frames).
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
        if (!m_rule(info.firstPartyUrl(), info.requestUrl()))
            info.block(true);
    }

private:
    WebEngine::Rule m_rule;
};

// A page that goes only where the rule lets it.
class RulePage : public QWebEnginePage
{
public:
    RulePage(WebEngine::Rule rule, QObject *parent)
        : QWebEnginePage(parent)
        , m_rule(rule)
    {
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        setUrlRequestInterceptor(new RuleInterceptor(rule, this));
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (!m_rule(this->url(), url))
            return false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

private:
    WebEngine::Rule m_rule;
};

class Engine : public WebEngine
{
public:
    QWebEngineView *makeView(QWidget *parent, Rule rule) override
    {
        auto *view = new QWebEngineView(parent);
        view->setPage(new RulePage(rule, view));
        return view;
    }

    QWidget *widget(QWebEngineView *view) override { return view; }

    void load(QWebEngineView *view, const QUrl &url) override { view->load(url); }

    void setBackground(QWebEngineView *view, const QColor &color) override
    {
        view->page()->setBackgroundColor(color);
    }

    QUrl url(QWebEngineView *view) override { return view->url(); }

    void onLoadFinished(QWebEngineView *view, QObject *context, std::function<void(bool)> finished) override
    {
        QObject::connect(view, &QWebEngineView::loadFinished, context, std::move(finished));
    }
};

} // namespace

extern "C" Q_DECL_EXPORT WebEngine *textbookWebEngine()
{
    static Engine engine;
    return &engine;
}

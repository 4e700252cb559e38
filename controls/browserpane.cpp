#include "controls/browserpane.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

bool engineOn = true;


// Blocks every network request a local page makes (pictures, scripts, frames).
class LocalOnly : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!BrowserPane::mayLoad(info.firstPartyUrl(), info.requestUrl()))
            info.block(true);
    }
};

// A page that will not leave a local page for the network.
class LocalPage : public QWebEnginePage
{
public:
    explicit LocalPage(QObject *parent)
        : QWebEnginePage(parent)
    {
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        setUrlRequestInterceptor(new LocalOnly(this));
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (!BrowserPane::mayLoad(this->url(), url))
            return false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
};

} // namespace

bool BrowserPane::mayLoad(const QUrl &page, const QUrl &target)
{
    if (!page.isLocalFile())
        return true;
    const QString scheme = target.scheme().toLower();
    return scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ftp")
           && scheme != QLatin1String("ws") && scheme != QLatin1String("wss");
}

BrowserPane::BrowserPane(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void BrowserPane::setEngineEnabled(bool enabled)
{
    engineOn = enabled;
}

bool BrowserPane::engineEnabled()
{
    return engineOn;
}

void BrowserPane::navigate(const QString &path)
{
    m_lastPath = path;
    if (engineOn) {
        makeView();
        m_view->load(QUrl::fromLocalFile(path));
    }
    emit navigated(path);
}

void BrowserPane::makeView()
{
    if (m_view)
        return;
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("WebEngineView"));
    m_view->setPage(new LocalPage(m_view));
    connect(m_view, &QWebEngineView::loadFinished, this, &BrowserPane::loadFinished);
    followPalette();
    layout()->addWidget(m_view);
}

// The page's background is the look's, so a dark look shows no white flash.
void BrowserPane::followPalette()
{
    if (m_view)
        m_view->page()->setBackgroundColor(palette().color(QPalette::Base));
}

void BrowserPane::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        followPalette();
    QWidget::changeEvent(event);
}

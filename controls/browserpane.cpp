#include "controls/browserpane.h"

#include "controls/webengine.h"
#include "data/errors.h"

#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QLibrary>
#include <QUrl>
#include <QVBoxLayout>

namespace {

bool engineOn = true;

// The textbookweb library, loaded once from beside the program: the install
// puts both in one folder, and so does the build.
WebEngine *engine()
{
    static WebEngine *loaded = nullptr;
    if (loaded)
        return loaded;
    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/textbookweb"));
    auto entry = reinterpret_cast<WebEngine *(*)()>(library.resolve(WebEngine::entryPoint));
    if (!entry)
        throw Error(QStringLiteral("Не удалось загрузить браузер: %1").arg(library.errorString()));
    loaded = entry();
    return loaded;
}

const QUrl blankPage(QStringLiteral("about:blank"));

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
        followPalette();
        engine()->load(m_view, QUrl::fromLocalFile(path));
    }
    emit navigated(path);
}

void BrowserPane::warmUp()
{
    if (!engineOn || m_view)
        return;
    try {
        makeView();
    } catch (const Error &) {
        return; // navigate() reports it when a page is asked for
    }
    // Shown, so that its drawing is set up too, but see-through: the pane
    // still shows nothing until the first page.
    engine()->setBackground(m_view, Qt::transparent);
    engine()->load(m_view, blankPage);
}

void BrowserPane::makeView()
{
    if (m_view)
        return;
    m_view = engine()->makeView(this, &BrowserPane::mayLoad);
    QWidget *view = engine()->widget(m_view);
    view->setObjectName(QStringLiteral("WebEngineView"));
    engine()->onLoadFinished(m_view, this, [this](bool ok) { viewLoadFinished(ok); });
    followPalette();
    layout()->addWidget(view);
}

// The warm-up's blank page is no page of the pane's.
void BrowserPane::viewLoadFinished(bool ok)
{
    if (engine()->url(m_view) != blankPage)
        emit loadFinished(ok);
}

// The page's background is the look's, so a dark look shows no white flash.
void BrowserPane::followPalette()
{
    if (m_view)
        engine()->setBackground(m_view, palette().color(QPalette::Base));
}

void BrowserPane::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        followPalette();
    QWidget::changeEvent(event);
}

#include "controls/browserpane.h"

#include "controls/messagedlg.h"
#include "controls/webengine.h"
#include "data/errors.h"
#include "data/pages.h"

#include <QColor>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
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

// The file a course path names, for the engine's scheme handler.
QString courseFile(const QString &path)
{
    const Page page = findPage(path);
    return page.verdict == Page::Found ? page.file : QString();
}

QUrl courseUrl(const QString &path)
{
    QUrl url;
    url.setScheme(QLatin1String(WebEngine::scheme));
    url.setHost(QLatin1String(WebEngine::host));
    url.setPath(QLatin1Char('/') + path, QUrl::DecodedMode);
    return url;
}

} // namespace

QString BrowserPane::refusal(const QString &name)
{
    switch (findPage(name).verdict) {
    case Page::Found:
        return {};
    case Page::NoName:
        return QStringLiteral("Для этой темы не указана страница");
    case Page::Missing:
        return QStringLiteral("Страница не найдена: %1").arg(name);
    case Page::Outside:
        break;
    }
    return QStringLiteral("Страница лежит вне папки учебника: %1").arg(name);
}

bool BrowserPane::mayLoad(const QUrl &, const QUrl &target)
{
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String(WebEngine::scheme))
        return target.host().compare(QLatin1String(WebEngine::host), Qt::CaseInsensitive) == 0;
    return scheme == QLatin1String("data") || scheme == QLatin1String("blob") || scheme == QLatin1String("about");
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

void BrowserPane::navigate(const QString &path)
{
    m_lastPath = path;
    // The name of the page inside the html folder; a path elsewhere is
    // outside, whatever it names.
    const QString folder = htmlFolder();
    const QString name = path.startsWith(folder) ? path.mid(folder.size()) : path;
    const Page page = path.startsWith(folder) ? findPage(name) : Page{Page::Outside, {}, {}};
    if (page.verdict == Page::Found) {
        m_lastRefusal.clear();
        if (engineOn) {
            makeView();
            followPalette();
            engine()->load(m_view, courseUrl(page.path));
        }
    } else {
        showRefusal(page.verdict == Page::Outside && !path.startsWith(folder)
                        ? QStringLiteral("Страница лежит вне папки учебника: %1").arg(path)
                        : refusal(name));
    }
    emit navigated(path);
}

// A short page of the pane's own, in the look's colours.
void BrowserPane::showRefusal(const QString &text)
{
    m_lastRefusal = text;
    if (!engineOn)
        return;
    makeView();
    followPalette();
    const QString escaped = text.toHtmlEscaped();
    const QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                                        "<style>body{background:%2;color:%3;font-family:sans-serif;font-size:14px;margin:2em}"
                                        "</style></head><body><p id=\"refusal\">%1</p></body></html>")
                             .arg(escaped, palette().color(QPalette::Base).name(), palette().color(QPalette::Text).name());
    engine()->showHtml(m_view, html);
}

// A link out of the course: opened by the desktop only when the reader says
// yes.
void BrowserPane::askToOpen(const QUrl &url)
{
    if (MessageDlg::confirm(QStringLiteral("Открыть ссылку во внешней программе?\n%1").arg(url.toDisplayString())))
        QDesktopServices::openUrl(url);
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
    WebEngine::Events events;
    events.loadFinished = [this](bool ok) { viewLoadFinished(ok); };
    events.outsideLink = [this](const QUrl &url) { askToOpen(url); };
    events.noPage = [this](const QString &path) { showRefusal(refusal(path)); };
    events.crashed = [this] { showRefusal(QStringLiteral("Страница не может быть показана")); };
    m_view = engine()->makeView(this, &BrowserPane::mayLoad, &courseFile, this, events);
    QWidget *view = engine()->widget(m_view);
    view->setObjectName(QStringLiteral("WebEngineView"));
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

#include "web/sandbox.h"

#include "web/addresses.h"

#include <QBuffer>
#include <QFile>
#include <QList>
#include <QUrlQuery>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace Web {

WebEngine::Runtime runtime = nullptr;

namespace {

// The program's pages are kept for back and forward: the newest always, and
// older ones while they stay within these bounds (the engine's history keeps
// 50 steps).
constexpr int heldPages = 50;
constexpr qint64 heldBytes = 256ll * 1024 * 1024;

void closeToOutside(QWebEngineProfile *profile)
{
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
}

} // namespace

SchemeHandler::SchemeHandler(WebEngine::Resolver resolver, WebEngine::Charset charset, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_resolver(resolver)
    , m_charset(charset)
{
}

QUrl SchemeHandler::hold(const QString &html)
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

QUrl SchemeHandler::holdStart(const QString &html)
{
    m_startPage = html.toUtf8();
    QUrl url;
    url.setScheme(QLatin1String(WebEngine::scheme));
    url.setHost(QLatin1String(WebEngine::host));
    url.setPath(QStringLiteral("/"));
    return url;
}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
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
        replyFile(job, m_resolver(coursePath(url)));
    } else {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
}

// Only a page of the course's own origin, and only for the page shown: a
// frame of another origin, or a page no view shows, gets nothing.
void SchemeHandler::answerRuntime(QWebEngineUrlRequestJob *job, const QUrl &url)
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

void SchemeHandler::replyFile(QWebEngineUrlRequestJob *job, const QString &file)
{
    auto *device = new QFile(file, job);
    if (file.isEmpty() || !device->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QByteArray type = m_types.mimeTypeForFile(file, QMimeDatabase::MatchExtension).name().toUtf8();
    // Without it the engine reads a page without <meta charset> as Latin-1
    // or a guess, unlike the program's search and import.
    if (type == QByteArrayLiteral("text/html")) {
        const QByteArray charset = m_charset(file);
        if (!charset.isEmpty())
            type += ";charset=" + charset;
    }
    job->reply(type, device);
}

void SchemeHandler::reply(QWebEngineUrlRequestJob *job, const QByteArray &html, const QByteArray &type)
{
    auto *device = new QBuffer(job);
    device->setData(html);
    device->open(QIODevice::ReadOnly);
    job->reply(type, device);
}

// Shown where a program page gone back to is no longer kept; in the look's
// colours, as a page without colours of its own.
QByteArray SchemeHandler::missingPage()
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
                          "<title>Страница не может быть показана</title>"
                          "<style>body{font-family:sans-serif;font-size:14px;margin:2em}</style>"
                          "</head><body><p id=\"refusal\">Страница не может быть показана: "
                          "она больше не хранится. Откройте её заново.</p></body></html>")
        .toUtf8();
}

RuleInterceptor::RuleInterceptor(WebEngine::Rule rule, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent)
    , m_rule(rule)
{
}

void RuleInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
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

Sandbox sandbox(WebEngine::Rule rule, WebEngine::Resolver resolver, WebEngine::Charset charset)
{
    struct Made
    {
        WebEngine::Rule rule;
        WebEngine::Resolver resolver;
        WebEngine::Charset charset;
        Sandbox sandbox;
    };
    // Never deleted, as the default profile is not: pages may outlive any
    // owner they could have.
    static QList<Made> made;
    for (const Made &one : std::as_const(made)) {
        if (one.rule == rule && one.resolver == resolver && one.charset == charset)
            return one.sandbox;
    }
    Sandbox sandbox;
    sandbox.profile = made.isEmpty() ? QWebEngineProfile::defaultProfile() : new QWebEngineProfile;
    sandbox.scheme = new SchemeHandler(resolver, charset, sandbox.profile);
    sandbox.profile->installUrlSchemeHandler(courseScheme, sandbox.scheme);
    sandbox.profile->setUrlRequestInterceptor(new RuleInterceptor(rule, sandbox.profile));
    closeToOutside(sandbox.profile);
    made.append({rule, resolver, charset, sandbox});
    return sandbox;
}

void prepareEngine()
{
    QWebEngineUrlScheme course(courseScheme);
    course.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    course.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(course);

    // WebRTC sends UDP and TCP only through a proxy, and there is none: no
    // WebRTC packet leaves (without the switch a TURN server given as an
    // address got UDP). No host name is resolved. A page's script heap stops
    // at 512 MB, so a page that asks for gigabytes ends its renderer at once
    // instead of the machine's memory.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --js-flags=--max-old-space-size=512"
             " --force-webrtc-ip-handling-policy=disable_non_proxied_udp"
             " --host-resolver-rules=\"MAP * ~NOTFOUND\"";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

} // namespace Web

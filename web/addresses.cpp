/*
 * Sorts the scheme's URLs by host, path and query, and turns some of them into course paths or
 * installed file names. isCourseUrl() and isProgramUrl() check the origin and the other predicates
 * build on them. coursePath() and assetFile() do not check it, so a caller asks the matching
 * predicate first.
 */
#include "web/addresses.h"

#include "controls/webengine.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace Web {

const QByteArray courseScheme = QByteArrayLiteral("textbook");
const QString programPagePath = QStringLiteral("/page/");
const QString runtimeKey = QStringLiteral("scorm");

namespace {

const QString assetsPath = QStringLiteral("/.textbook/");

} // namespace

bool isCourseUrl(const QUrl &url)
{
    return url.scheme().compare(QLatin1String(WebEngine::scheme), Qt::CaseInsensitive) == 0 &&
        url.host().compare(QLatin1String(WebEngine::host), Qt::CaseInsensitive) == 0;
}

QString coursePath(const QUrl &url)
{
    // Drops the leading slash: "/lectures/lecture2.html" gives "lectures/lecture2.html", and an
    // empty path stays empty.
    return url.path(QUrl::FullyDecoded).mid(1);
}

bool isProgramUrl(const QUrl &url)
{
    return url.scheme().compare(QLatin1String(WebEngine::scheme), Qt::CaseInsensitive) == 0 &&
        url.host().compare(QLatin1String(WebEngine::programHost), Qt::CaseInsensitive) == 0;
}

bool isStartPage(const QUrl &url)
{
    return isCourseUrl(url) && (url.path().isEmpty() || url.path() == QLatin1String("/")) && !url.hasQuery();
}

bool isProgramPage(const QUrl &url)
{
    return (isProgramUrl(url) && url.path().startsWith(programPagePath)) || isStartPage(url);
}

bool isRuntimeCall(const QUrl &url)
{
    return isCourseUrl(url) && url.path() == QLatin1String("/") && QUrlQuery(url).hasQueryItem(runtimeKey);
}

bool isAssetUrl(const QUrl &url)
{
    return (isCourseUrl(url) || isProgramUrl(url)) && url.path().startsWith(assetsPath);
}

// Names only what lies in the engines' folders: no "..", nothing but plain
// names.
QString assetFile(const QUrl &url)
{
    // A name cannot start with a dot, and at least one must follow the engine's folder, so
    // "katex/" alone gives no file.
    static const QRegularExpression plain(QStringLiteral("^(katex|mathjax)/([A-Za-z0-9_-][A-Za-z0-9_.-]*/)*[A-Za-z0-9_-][A-Za-z0-9_.-]*$"));
    const QString path = url.path(QUrl::FullyDecoded).mid(assetsPath.size());
    const QRegularExpressionMatch match = plain.match(path);
    if (!match.hasMatch() || path.contains(QLatin1String("..")))
        return {};
    const QString folder = match.captured(1) == QLatin1String("katex") ? QStringLiteral(TEXTBOOK_KATEX_DIR) : QStringLiteral(TEXTBOOK_MATHJAX_DIR);
    // Only the engine's name is cut off and the slash after it stays: "katex/fonts/a.woff2"
    // becomes the folder followed by "/fonts/a.woff2".
    return folder + path.mid(match.captured(1).size());
}

} // namespace Web

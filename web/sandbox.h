#pragma once

#include "controls/webengine.h"

#include <QByteArray>
#include <QMap>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

// What keeps pages in the course: the textbook scheme's answers, the check
// of every request against the pane's rule, and the profile that holds them.
namespace Web {

// Who answers the run-time's calls; none before the pane says.
extern WebEngine::Runtime runtime;

// Whether a view shows the course page `path`: the page in, or the one it
// is leaving for another (coursepage.cpp).
bool showsCoursePage(const QString &path);

// Answers textbook://course/<path> with the file the resolver names, and
// nothing else: no folder, nothing outside the html folder. Answers
// textbook://program/page/<n> with the program's page n, so a page of any
// size shows (setHtml's data URL stops at 2 MB, showing nothing), and the
// course's root with the start page.
class SchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    SchemeHandler(WebEngine::Resolver resolver, WebEngine::Charset charset, QObject *parent);

    // The address `html` is shown at from now on.
    QUrl hold(const QString &html);
    // The start page's address, answered with `html` from now on.
    QUrl holdStart(const QString &html);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    static void answerRuntime(QWebEngineUrlRequestJob *job, const QUrl &url);
    void replyFile(QWebEngineUrlRequestJob *job, const QString &file);
    static void reply(QWebEngineUrlRequestJob *job, const QByteArray &html,
                      const QByteArray &type = QByteArrayLiteral("text/html;charset=utf-8"));
    static QByteArray missingPage();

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
    RuleInterceptor(WebEngine::Rule rule, QObject *parent);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    WebEngine::Rule m_rule;
};

// A profile for views of one rule, resolver and character sets: the
// textbook scheme answered by its handler, every request checked.
struct Sandbox
{
    QWebEngineProfile *profile = nullptr;
    SchemeHandler *scheme = nullptr;
};

// The sandbox of views with `rule`, `resolver` and `charset`, made the first
// time they are asked for. The pane's are the engine's default profile, made
// as the engine starts; views of another rule or resolver (a second kind of
// pane) get a profile of their own, since the scheme handler and the
// interceptor are the profile's.
Sandbox sandbox(WebEngine::Rule rule, WebEngine::Resolver resolver, WebEngine::Charset charset);

// What the engine must know before it starts, which happens with the first
// view: the course scheme, and Chromium's switches for what the request
// interceptor does not see.
void prepareEngine();

} // namespace Web

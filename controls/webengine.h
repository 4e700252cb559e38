#pragma once

#include <QString>
#include <functional>

class QColor;
class QObject;
class QUrl;
class QWebEngineView;
class QWidget;

// The browser pane's engine. It lives in a library of its own (textbookweb)
// that the pane loads on first use: linked into the program, the web engine's
// libraries would be loaded, at a cost in time and memory, at every start-up.
//
// The engine shows the course through a scheme of its own,
// textbook://course/<path inside the html folder>, answered from the files
// the pane's resolver names; file URLs and the network are closed to pages.
class WebEngine
{
public:
    // The function the library exports, of type WebEngine *().
    static constexpr const char *entryPoint = "textbookWebEngine";
    // The scheme and host of the course's pages.
    static constexpr const char *scheme = "textbook";
    static constexpr const char *host = "course";

    // Whether a page at `page` may load or go to `target`.
    using Rule = bool (*)(const QUrl &page, const QUrl &target);
    // The file that a course path (relative to the html folder, decoded)
    // names, with symbolic links resolved; empty when it names no page of
    // the course.
    using Resolver = QString (*)(const QString &path);

    // What a view tells its pane.
    struct Events
    {
        // The outcome of each load.
        std::function<void(bool ok)> loadFinished;
        // The reader clicked a link that leaves the course (http, https,
        // mailto): the pane decides whether to open it outside.
        std::function<void(const QUrl &url)> outsideLink;
        // A page of the course went to a course path that is no page.
        std::function<void(const QString &path)> noPage;
        // The page's renderer crashed or ran out of memory.
        std::function<void()> crashed;
    };

    virtual ~WebEngine() = default;
    // A view, child of `parent`, whose pages load and go only where `rule`
    // lets them and read only the files `resolver` names. Events reach
    // `context` for as long as it lives.
    virtual QWebEngineView *makeView(QWidget *parent, Rule rule, Resolver resolver, QObject *context, const Events &events) = 0;
    virtual QWidget *widget(QWebEngineView *view) = 0;
    // Goes to `url`, or shows `html` (a page of the program's own). A page
    // that does not answer meanwhile loses its renderer, so a hung page
    // cannot keep the next one out.
    virtual void load(QWebEngineView *view, const QUrl &url) = 0;
    virtual void showHtml(QWebEngineView *view, const QString &html) = 0;
    virtual void setBackground(QWebEngineView *view, const QColor &color) = 0;
    virtual QUrl url(QWebEngineView *view) = 0;
};

#pragma once

#include <functional>

class QColor;
class QObject;
class QUrl;
class QWebEngineView;
class QWidget;

// The browser pane's engine. It lives in a library of its own (textbookweb)
// that the pane loads on first use: linked into the program, the web engine's
// libraries would be loaded, at a cost in time and memory, at every start-up.
class WebEngine
{
public:
    // The function the library exports, of type WebEngine *().
    static constexpr const char *entryPoint = "textbookWebEngine";
    // Whether a page at `page` may load or go to `target`.
    using Rule = bool (*)(const QUrl &page, const QUrl &target);

    virtual ~WebEngine() = default;
    // A view, child of `parent`, whose pages load and go only where `rule`
    // lets them.
    virtual QWebEngineView *makeView(QWidget *parent, Rule rule) = 0;
    virtual QWidget *widget(QWebEngineView *view) = 0;
    virtual void load(QWebEngineView *view, const QUrl &url) = 0;
    virtual void setBackground(QWebEngineView *view, const QColor &color) = 0;
    virtual QUrl url(QWebEngineView *view) = 0;
    // Calls `finished` with the outcome of each load, for as long as
    // `context` lives.
    virtual void onLoadFinished(QWebEngineView *view, QObject *context, std::function<void(bool)> finished) = 0;
};

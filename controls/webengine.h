#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

struct Annotation;
struct TextQuote;
class QObject;
class Speaker;
class QPointF;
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
// The program's own pages are answered from textbook://program/page/<n>, an
// origin of their own: only they reach the program (see programRequest), and
// they go nowhere else. The course's start page has the same rights, but its
// address is the course's root, textbook://course/ (no file of the course):
// on the course's origin, the first course page opened from it keeps its
// renderer, where from another origin it would wait for a second one.
class WebEngine
{
public:
    // The function the library exports, of type WebEngine *().
    static constexpr const char *entryPoint = "textbookWebEngine";
    // The scheme and host of the course's pages.
    static constexpr const char *scheme = "textbook";
    static constexpr const char *host = "course";
    // Addresses the program answers itself (textbook://program/...): a
    // test's forms and links go there, and never load.
    static constexpr const char *programHost = "program";

    // Whether a page at `page` may load or go to `target`.
    using Rule = bool (*)(const QUrl &page, const QUrl &target);
    // The file that a course path (relative to the html folder, decoded)
    // names, with symbolic links resolved; empty when it names no page of
    // the course.
    using Resolver = QString (*)(const QString &path);
    // The character set a course file's text is in (an HTML file's, sent
    // with it); empty when it has none.
    using Charset = QByteArray (*)(const QString &file);

    // The run-time of a package's pages (SCOs): `call` ("load", "commit",
    // "finish") for the page `page` (a course path) shown, with the values
    // `data` (JSON) and the attempt's `token` (given by "load"); the answer
    // is JSON. Only pages of the course's origin reach it, and only for a
    // page a view shows.
    using Runtime = QByteArray (*)(const QString &page, const QString &call, const QString &token, const QByteArray &data);

    // What a view tells its pane.
    struct Events
    {
        // The start and the outcome of each load.
        std::function<void()> loadStarted;
        std::function<void(bool ok)> loadFinished;
        // The reader clicked a link that leaves the course (http, https,
        // mailto): the pane decides whether to open it outside.
        std::function<void(const QUrl &url)> outsideLink;
        // A page of the program's own sent a form or followed a link to an
        // address of the program's (programHost). Course pages never do.
        std::function<void(const QUrl &url)> programRequest;
        // A page of the course went to a course path that is no page.
        std::function<void(const QString &path)> noPage;
        // The page's renderer crashed or ran out of memory.
        std::function<void()> crashed;
        // The view shows another address: a page reached by a link, by
        // back or forward, or by load().
        std::function<void(const QUrl &url)> urlChanged;
        // Back or forward became possible, or no longer is.
        std::function<void()> historyChanged;
        // The reader turned the wheel with Ctrl held over the page: a step
        // in (1) or out (-1). The view's zoom is the pane's to set.
        std::function<void(int step)> zoomStep;
        // The page was scrolled or the view resized; once for a burst.
        std::function<void()> scrolled;
        // The view's menu: highlight the selection in `colour` (0 yellow,
        // 1 green, 2 pink), or give it a note.
        std::function<void(int colour)> highlightRequested;
        std::function<void()> noteRequested;
    };

    // How pages are drawn. A page without colours of its own follows the
    // look: its base, text and links. A page that sets any colour of its
    // own (text or background, by a style sheet, a style attribute, bgcolor
    // or <font color>) is drawn on the white paper it was written for, in
    // its own colours. At night every page is dark: pages without colours
    // on the night's own dark base, light pages of their own inverted
    // (their pictures inverted back), dark ones as they are.
    struct Look
    {
        QColor base;
        QColor text;
        QColor link;
        QColor visited;
        // A dark look: form controls and scroll bars of pages that follow
        // it are drawn dark.
        bool dark = false;
        bool night = false;
    };

    virtual ~WebEngine() = default;
    // A view, child of `parent`, whose pages load and go only where `rule`
    // lets them and read only the files `resolver` names. Events reach
    // `context` for as long as it lives. HTML files are sent in the
    // character set `charset` names for them.
    virtual QWebEngineView *makeView(QWidget *parent, Rule rule, Resolver resolver, Charset charset, QObject *context,
                                     const Events &events) = 0;
    virtual QWidget *widget(QWebEngineView *view) = 0;
    // Who answers the run-time's calls from now on.
    virtual void setRuntime(Runtime runtime) = 0;
    // Starts the engine (Chromium, a fifth of a second) with the same rule,
    // resolver and character sets as makeView(), without a view yet.
    virtual void start(Rule rule, Resolver resolver, Charset charset) = 0;
    // Goes to `url`, or shows `html` (a page of the program's own, of any
    // size, at an address of its own that back and forward find again). A
    // page that does not answer meanwhile loses its renderer, so a hung page
    // cannot keep the next one out.
    virtual void load(QWebEngineView *view, const QUrl &url) = 0;
    virtual void showHtml(QWebEngineView *view, const QString &html) = 0;
    // Shows `html` as the course's start page: a page of the program's own
    // at the course's root, which back and forward find in its last form.
    virtual void showStartPage(QWebEngineView *view, const QString &html) = 0;
    virtual void setBackground(QWebEngineView *view, const QColor &color) = 0;
    // Ends the course page shown as a page left ends (its scripts' last
    // words reach the program), waiting at most `timeoutMs`; the view is
    // blank then. For the program's end.
    virtual void leave(QWebEngineView *view, int timeoutMs) = 0;
    virtual QUrl url(QWebEngineView *view) = 0;
    // Pages from now on, and the page shown, follow `look` at once.
    virtual void setLook(QWebEngineView *view, const Look &look) = 0;

    // Back (-1) or forward (1) in the view's history, when there is a page
    // there.
    virtual void go(QWebEngineView *view, int step) = 0;
    virtual bool canGo(QWebEngineView *view, int step) = 0;
    virtual void setZoom(QWebEngineView *view, double factor) = 0;
    // Finds `text` in the page, the next match or the previous one; `found`
    // gets the match shown (from 1) and the count, 0 and 0 for none. An
    // empty text clears the marks.
    virtual void find(QWebEngineView *view, const QString &text, bool backward, std::function<void(int active, int count)> found) = 0;
    // The system's print dialog for the page, owned by `parent`.
    virtual void print(QWebEngineView *view, QWidget *parent) = 0;
    virtual void printToPdf(QWebEngineView *view, const QString &file, std::function<void(bool ok)> done) = 0;
    // Where the page is scrolled to, and a scroll there.
    virtual QPointF scrollPosition(QWebEngineView *view) = 0;
    virtual void scrollTo(QWebEngineView *view, const QPointF &position) = 0;

    // Reading aloud. The page's sentences in reading order (the text of its
    // shown blocks; no script, style, hidden part or a formula's hidden
    // layer), from the one the selection starts in, or from the start.
    virtual void readSentences(QWebEngineView *view, std::function<void(const QStringList &sentences)> done) = 0;
    // Marks the sentence `index` of those read last (-1: no mark) and
    // scrolls it into view; `done` gets false when the page shown is no
    // longer the one they were read from.
    virtual void markSentence(QWebEngineView *view, int index, std::function<void(bool marked)> done) = 0;
    // The system's speech synthesizer (Qt TextToSpeech), the caller's to
    // delete.
    virtual Speaker *makeSpeaker() = 0;

    // The student's own marks (notes.js). Each answer comes only while the
    // page it was asked of is shown.
    //
    // The selection quoted in the page's text (its text nodes in order, but
    // code and styles); `exact` empty for none.
    virtual void selectionQuote(QWebEngineView *view, std::function<void(const TextQuote &quote)> done) = 0;
    // Draws the highlights in place of those drawn before; `done` gets the
    // ids of those not found, none of which is drawn.
    virtual void showHighlights(QWebEngineView *view, const QList<Annotation> &highlights,
                                std::function<void(const QList<qint64> &lost)> done) = 0;
    // The highlight's first mark in the middle of the window, flashed.
    virtual void scrollToHighlight(QWebEngineView *view, qint64 id) = 0;
    // The headings h1 to h4 shown, as (level, text), in order.
    virtual void outline(QWebEngineView *view, std::function<void(const QList<std::pair<int, QString>> &headings)> done) = 0;
    // The heading `index` of outline() at the window's top.
    virtual void scrollToHeading(QWebEngineView *view, int index) = 0;
    // The last heading at or above the window's upper third (-1: none), and
    // whether the page's end is in view.
    virtual void readingPlace(QWebEngineView *view, std::function<void(int heading, bool atEnd)> done) = 0;
};

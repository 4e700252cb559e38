#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <QWidget>

class QUrl;
class QWebEngineView;
class Speaker;
struct Annotation;
struct TextQuote;

// The browser pane: shows a page of the course given by its path inside the
// html folder beside the program. The web engine is a library of its own,
// loaded with the view on the first navigate or warmUp(), so a window holding
// a pane costs nothing until then.
//
// The pane is a sandbox. It shows only files inside the html folder (symbolic
// links resolved), through a scheme of the program's own
// (textbook://course/...); for anything else it shows a short page of its
// own. Pages read only the course's files, reach no network and start no
// program; a link out of the course is opened outside only when the reader
// says yes; a page that hangs or crashes cannot keep the next one out.
class BrowserPane : public QWidget
{
    Q_OBJECT

public:
    explicit BrowserPane(QWidget *parent = nullptr);

    // The text the pane shows for a name that is no page; empty for a page.
    static QString refusal(const QString &name);

    // Shows the page at `path`: the html folder followed by the page's name
    // (pagePath() in data/pages.h). Anything else gets the pane's own page.
    void navigate(const QString &path);
    // Shows nothing: an empty page in the look's colours.
    void clear();
    // The path last asked for; empty before the first navigate.
    QString lastPath() const { return m_lastPath; }
    // The text of the pane's own page shown for the last navigate; empty
    // when a page of the course was shown.
    QString lastRefusal() const { return m_lastRefusal; }
    // Shows a page the program made (a test's step), of any size, through
    // the same sandbox as the course's pages; its links and forms to
    // textbook://program/... come back as programRequested(), and it goes
    // nowhere else. A course page's addresses of the program are refused.
    void showProgramPage(const QString &html);
    // The course's start page (a page the program made), shown as
    // showProgramPage() shows a page, but at the course's own root: the
    // first course page opened from it is quick, as it keeps the start
    // page's renderer.
    void showStartPage(const QString &html);
    // The page last given to showProgramPage() or showStartPage(); empty
    // after a navigate.
    QString lastProgramPage() const { return m_lastProgramPage; }
    // The engine's view; nullptr before the first navigate or warmUp().
    QWebEngineView *view() const { return m_view; }
    // Loads the engine and starts its helper processes on a blank,
    // see-through view, so that the first navigate is quick. For idle time:
    // it is done in three steps, each one event (loading the library,
    // starting the engine, making the view), so that the window answers in
    // between. Does nothing once the view exists, or with the engine off.
    // With `startPage`, the view shows that page (as showStartPage())
    // instead of a blank one.
    void warmUp(const QString &startPage = QString());

    // Whether a page at `page` may load or go to `target`: only the course's
    // own files, and inline content (data:, blob:, about:).
    static bool mayLoad(const QUrl &page, const QUrl &target);

    // The name (inside the html folder) of the course page the view shows,
    // also when reached by a link; empty for none.
    QString shownPage() const { return m_shownPage; }

    // Leaves the page shown for nothing, as the program ends: a page's
    // scripts keep what they keep when left. Waits a second at most.
    void leave();

    // Back (-1) or forward (1) through the pages shown.
    void go(int step);
    bool canGo(int step) const;

    // Every page is shown at one zoom, a factor from the steps below (1 is
    // 100 %).
    static const QList<double> &zoomSteps();
    double zoom() const { return m_zoom; }
    void setZoom(double factor);
    // The next step in (1) or out (-1).
    void zoomBy(int step);

    // Marks `text` in the page and goes to its next (or previous) match;
    // found() tells the outcome. An empty text clears the marks.
    void find(const QString &text, bool backward = false);
    // The system's print dialog for the page shown.
    void print();
    // The page shown as a PDF file; pdfSaved() tells the outcome.
    void printToPdf(const QString &file);

    // The reader's night: every page drawn dark, whatever the look (see
    // WebEngine::Look).
    bool nightMode() const { return m_night; }
    void setNightMode(bool on);

    // Where the page is scrolled to; scrollTo() scrolls the page shown or,
    // while one loads, that page once it is in.
    QPointF scrollPosition() const;
    // Whether a page is loading: what shows in the window can wait for it,
    // since every repaint of a window with a page costs the page time.
    bool isLoading() const { return m_loading; }
    void scrollTo(const QPointF &position);

    // Reading aloud (WebEngine::readSentences): the sentences of the page
    // shown, from the selection or the start; none without a view.
    void readSentences(std::function<void(const QStringList &sentences)> done);
    // Marks the sentence `index` of those read last (-1: no mark), scrolled
    // into view; `done` gets false when another page is in.
    void markSentence(int index, std::function<void(bool marked)> done);
    // The system's speech synthesizer, loaded with the engine.
    std::unique_ptr<Speaker> makeSpeaker();

    // The student's own marks in the page shown (web/notes.js). A call
    // made while a page loads is answered once it is in; without a view,
    // or when another page is in by then, `done` is not called.
    //
    // The selection as a quote of the page's text; its `exact` is empty
    // when nothing is selected.
    void selectionQuote(std::function<void(const TextQuote &quote)> done);
    // Draws `highlights` (their colour, and their note as a tool tip) in
    // place of those drawn before; `done` gets the ids of those whose quote
    // is not in the page, none of which is drawn.
    void showHighlights(const QList<Annotation> &highlights, std::function<void(const QList<qint64> &lost)> done = {});
    // Scrolls the highlight `id` into view.
    void scrollToHighlight(qint64 id);
    // The page's headings (h1 to h4), in order.
    struct Heading
    {
        int level = 1;
        QString text;
    };
    void outline(std::function<void(const QList<Heading> &headings)> done);
    void scrollToHeading(int index);
    // Where the reader is: the last heading above the window's top or in its
    // upper third (-1: none), and whether the page's end is in view.
    void readingPlace(std::function<void(int heading, bool atEnd)> done);

    // Test seam: with the engine off, navigate() only records the path, so
    // window tests run where the engine cannot (the offscreen platform).
    static void setEngineEnabled(bool enabled);

signals:
    void navigated(const QString &path);
    void programRequested(const QUrl &url);
    void loadFinished(bool ok);
    // A course page is shown: opened, or reached by a link, back or forward.
    void pageShown(const QString &name);
    // The view goes to another page, or another page of the program's (a
    // move within the page, to an anchor, is none).
    void pageLeft();
    void historyChanged();
    void zoomChanged(double factor);
    void nightModeChanged(bool on);
    void found(int active, int count);
    void pdfSaved(const QString &file, bool ok);
    // The page shown was scrolled or resized: the reading place may have
    // moved. Once for a burst of scrolling.
    void scrolled();
    // The view's menu: the selection is to be highlighted in `colour` (0
    // yellow, 1 green, 2 pink), or to get a note.
    void highlightRequested(int colour);
    void noteRequested();

protected:
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void viewLoadFinished(bool ok);
    void makeView();
    void followPalette();
    void showRefusal(const QString &text);
    void showOwnPage(const QString &html, bool startPage);
    void askToOpen(const QUrl &url);
    void urlChanged(const QUrl &url);
    // Runs `call` on the page shown: now, or once the page that loads is in.
    void whenPageIn(std::function<void()> call);

    QString m_lastPath;
    QString m_lastRefusal;
    QString m_lastProgramPage;
    QString m_shownPage;
    // The page shown, without its anchor.
    QString m_shownDocument;
    bool m_night = false;
    // The look the view was last given, as text.
    QString m_lookGiven;
    // A page already on its way when the look changed was made with the
    // old one: it is given the look again once it is in.
    bool m_lookChanged = false;
    double m_zoom = 1.0;
    // A scroll waiting for the page that loads.
    QPointF m_pendingScroll;
    bool m_scrollPending = false;
    bool m_loading = false;
    // The page that loads, or is shown, without its anchor: calls made for
    // it wait for it, and another page in by then drops them.
    QString m_comingDocument;
    QList<std::pair<QString, std::function<void()>>> m_waitingForPage;
    QWebEngineView *m_view = nullptr;
};

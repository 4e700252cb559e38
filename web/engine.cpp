// The textbookweb library: everything of the browser pane that needs the web
// engine (see controls/webengine.h), behind the one function it exports.
#include "controls/webengine.h"

#include "controls/speaker.h"
#include "data/studentnotes.h"
#include "web/addresses.h"
#include "web/coursepage.h"
#include "web/qtspeaker.h"
#include "web/sandbox.h"
#include "web/scripts.h"
#include "web/webview.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <memory>

using namespace Web;

namespace {

// Runs `call` of the marks' script in the page shown. `done` gets its answer
// only while that page is still shown: an invalid answer is a page that
// went first (see drawAllFormulas), another address one that came since.
void runNotes(QWebEngineView *view, const QString &call, std::function<void(const QVariant &answer)> done = {})
{
    // The answer comes after this function has returned, when the view may already be deleted; the
    // guarded pointer is null by then, where a plain one would dangle.
    QPointer<QWebEngineView> alive(view);
    // The fragment is left out of the comparison, so a jump from page.html#a to page.html#b while
    // the script runs still counts as the same page and the answer is delivered.
    const QUrl page = view->url().adjusted(QUrl::RemoveFragment);
    // The script's source goes ahead of each call, so a freshly loaded page needs no preparation.
    // The call stands last because the value of the last expression is what comes back as the
    // answer.
    view->page()->runJavaScript(notesSource() + u'\n' + call, QWebEngineScript::ApplicationWorld,
                                [alive, page, done = std::move(done)](const QVariant &answer) {
                                    // Calls such as scrollToHighlight() pass no `done`, and
                                    // calling an empty std::function would throw.
                                    if (done && answer.isValid() && alive && alive->url().adjusted(QUrl::RemoveFragment) == page)
                                        done(answer);
                                });
}

// Runs `then` once the formulas still waiting to be drawn in the page
// shown are drawn: paper gets the whole page. A page that goes first
// answers its scripts with nothing (an invalid result), while its view is
// half gone: then nothing more is done.
void drawAllFormulas(QWebEngineView *view, std::function<void()> then)
{
    QPointer<QWebEngineView> alive(view);
    // The expression ends in true whether or not the page has textbookDrawAll. Without that, an
    // undefined result would arrive as an invalid QVariant, look like a page that went, and `then`
    // would not run.
    view->page()->runJavaScript(QStringLiteral("(window.textbookDrawAll && textbookDrawAll(), true)"), QWebEngineScript::ApplicationWorld,
                                [alive, then = std::move(then)](const QVariant &drawn) {
                                    if (drawn.isValid() && alive)
                                        then();
                                });
}

// Keeps no state of its own: what belongs to a pane lives in its view, its page and the page's
// scheme handler. The methods cast the view to CourseView and its page to CoursePage unchecked, so
// they may only be given views that makeView() made.
class Engine : public WebEngine
{
public:
    QWebEngineView *makeView(QWidget *parent, Rule rule, Resolver resolver, Charset charset, QObject *context,
                             const Events &events) override
    {
        auto *view = new CourseView(parent, context, events);
        // The page has to be set before the lines below, which connect to view->page() and add
        // scripts to it. The view is the page's parent and deletes it. Views made with the same
        // rule, resolver and charset get the same sandbox, and so share one profile and one scheme
        // handler.
        view->setPage(new CoursePage(sandbox(rule, resolver, charset), rule, resolver, context, events, view));
        QObject::connect(view->page(), &QWebEnginePage::scrollPositionChanged, view, [view] { view->moved(); });
        static const QWebEngineScript scorm = runtimeScript();
        view->page()->scripts().insert(scorm);
        // Asked once for each view: a later change of the setting does not reach the scripts of
        // views already made.
        if (formulasOn()) {
            static const QWebEngineScript detector = formulaDetector();
            view->page()->scripts().insert(detector);
        }
        return view;
    }

    QWidget *widget(QWebEngineView *view) override { return view; }

    // One function serves the scheme handlers of all sandboxes. While it is null, they deny every
    // run-time call.
    void setRuntime(Runtime answer) override { Web::runtime = answer; }

    // Called for its side effect: sandbox() keeps what it makes, so a later makeView() with the
    // same three functions finds the profile and its handlers ready.
    void start(Rule rule, Resolver resolver, Charset charset) override { sandbox(rule, resolver, charset); }

    void load(QWebEngineView *view, const QUrl &url) override
    {
        auto *page = static_cast<CoursePage *>(view->page());
        page->go([page, url] { page->load(url); });
    }

    // The HTML is stored under a new numbered address and loaded from there like any page, so the
    // history can come back to it for as long as the handler holds it.
    void showHtml(QWebEngineView *view, const QString &html) override { load(view, schemeOf(view)->hold(html)); }

    // There is one start page for each scheme handler, at a fixed address: new HTML replaces the
    // old, also for the history's steps back to it and for other views of the same sandbox.
    void showStartPage(QWebEngineView *view, const QString &html) override { load(view, schemeOf(view)->holdStart(html)); }

    void setBackground(QWebEngineView *view, const QColor &color) override { view->page()->setBackgroundColor(color); }

    // Loads a blank page and waits until that load has finished or `timeoutMs` is over, so the
    // course page is left before the caller goes on. Program pages, the start page and outside
    // addresses return at once.
    void leave(QWebEngineView *view, int timeoutMs) override
    {
        const QUrl shown = view->url();
        if (!isCourseUrl(shown) || isStartPage(shown))
            return;
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        // Connected before the load starts, so its end cannot be missed. The loop is the receiver
        // here and the timer's context, so neither can reach it once this method has returned.
        QObject::connect(view->page(), &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
        view->page()->load(QUrl(QStringLiteral("about:blank")));
        // Other events still run inside this loop; only the reader's input waits, so no click can
        // start something else in between.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    QUrl url(QWebEngineView *view) override { return view->url(); }

    void setLook(QWebEngineView *view, const Look &look) override
    {
        QWebEngineScriptCollection &scripts = view->page()->scripts();
        // Scripts of the same name would pile up in the collection, and the next page would run
        // the old look as well as the new one.
        for (const QWebEngineScript &old : scripts.find(lookScriptName))
            scripts.remove(old);
        const QWebEngineScript script = pageScript(lookScriptName, lookSource(look), QWebEngineScript::DocumentCreation,
                                                   QWebEngineScript::ApplicationWorld, false);
        scripts.insert(script);
        // The inserted script acts only from the next page load on; this run changes the page
        // already shown.
        view->page()->runJavaScript(script.sourceCode(), QWebEngineScript::ApplicationWorld);
    }

    void go(QWebEngineView *view, int step) override
    {
        if (!canGo(view, step))
            return;
        auto *page = static_cast<CoursePage *>(view->page());
        // Only the sign of `step` counts: -3 goes one page back, like -1, and 0 goes forward.
        page->go([page, step] { page->triggerAction(step < 0 ? QWebEnginePage::Back : QWebEnginePage::Forward); });
    }

    bool canGo(QWebEngineView *view, int step) override
    {
        return step < 0 ? view->history()->canGoBack() : view->history()->canGoForward();
    }

    void setZoom(QWebEngineView *view, double factor) override { view->setZoomFactor(factor); }

    void find(QWebEngineView *view, const QString &text, bool backward, std::function<void(int, int)> found) override
    {
        const QWebEnginePage::FindFlags flags = backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags();
        QPointer<QWebEngineView> alive(view);
        view->findText(text, flags, [alive, found = std::move(found)](const QWebEngineFindTextResult &result) {
            if (alive)
                found(result.activeMatch(), result.numberOfMatches());
        });
    }

    void print(QWebEngineView *view, QWidget *parent) override
    {
        auto *course = static_cast<CourseView *>(view);
        if (course->printer)
            return; // one print at a time
        // Held locally until the dialog is accepted, so a cancelled dialog leaves the view without
        // a printer and free to print again.
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrintDialog dialog(printer.get(), parent);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // Printing goes on after this method returns, so the view owns the printer until
        // printFinished; a local one would be destroyed while still in use.
        course->printer = std::move(printer);
        QObject::connect(
            view, &QWebEngineView::printFinished, view, [course](bool) { course->printer.reset(); }, Qt::SingleShotConnection);
        drawAllFormulas(view, [course] { course->print(course->printer.get()); });
    }

    void printToPdf(QWebEngineView *view, const QString &file, std::function<void(bool)> done) override
    {
        // printToPdf() with a file name returns nothing, so the outcome comes from the page's
        // signal. The connection ends after one firing, or each later export would call this
        // `done` again.
        QObject::connect(
            view->page(), &QWebEnginePage::pdfPrintingFinished, view, [done = std::move(done)](const QString &, bool ok) { done(ok); },
            Qt::SingleShotConnection);
        drawAllFormulas(view, [view = QPointer<QWebEngineView>(view), file] {
            if (view)
                view->printToPdf(file);
        });
    }

    QPointF scrollPosition(QWebEngineView *view) override { return view->page()->scrollPosition(); }

    void scrollTo(QWebEngineView *view, const QPointF &position) override
    {
        // The position is in the zoomed page's pixels, the script's in CSS
        // pixels.
        const QPointF css = position / view->zoomFactor();
        // At a zoom of 1.5 the position (0, 900) becomes scrollTo(0, 600). arg() writes numbers
        // with a decimal point whatever the locale, as JavaScript needs.
        view->page()->runJavaScript(QStringLiteral("window.scrollTo(%1, %2)").arg(css.x()).arg(css.y()),
                                    QWebEngineScript::ApplicationWorld);
    }

    void readSentences(QWebEngineView *view, std::function<void(const QStringList &)> done) override
    {
        QPointer<QWebEngineView> alive(view);
        // Unlike runNotes(), this and markSentence() do not compare addresses: an answer is
        // dropped only when the page or the view has gone.
        view->page()->runJavaScript(readAloudSource() + QStringLiteral("\ntextbookReadAloud.sentences()"),
                                    QWebEngineScript::ApplicationWorld, [alive, done = std::move(done)](const QVariant &found) {
                                        // Invalid: the page went first (see drawAllFormulas).
                                        if (found.isValid() && alive)
                                            done(found.toStringList());
                                    });
    }

    void markSentence(QWebEngineView *view, int index, std::function<void(bool)> done) override
    {
        QPointer<QWebEngineView> alive(view);
        view->page()->runJavaScript(readAloudSource() + QStringLiteral("\ntextbookReadAloud.mark(%1)").arg(index),
                                    QWebEngineScript::ApplicationWorld, [alive, done = std::move(done)](const QVariant &marked) {
                                        if (marked.isValid() && alive)
                                            done(marked.toBool());
                                    });
    }

    Speaker *makeSpeaker() override { return makeQtSpeaker(); }

    void selectionQuote(QWebEngineView *view, std::function<void(const TextQuote &)> done) override
    {
        runNotes(view, QStringLiteral("textbookNotes.quote()"), [done = std::move(done)](const QVariant &answer) {
            // An answer that is no map gives an empty one, so `done` is still called, with empty
            // texts and a start of 0.
            const QVariantMap found = answer.toMap();
            TextQuote quote;
            quote.exact = found.value(QStringLiteral("exact")).toString();
            quote.prefix = found.value(QStringLiteral("prefix")).toString();
            quote.suffix = found.value(QStringLiteral("suffix")).toString();
            quote.start = found.value(QStringLiteral("start")).toInt();
            done(quote);
        });
    }

    void showHighlights(QWebEngineView *view, const QList<Annotation> &highlights,
                        std::function<void(const QList<qint64> &)> done) override
    {
        QJsonArray list;
        for (const Annotation &highlight : highlights) {
            list.append(QJsonObject{{QStringLiteral("id"), highlight.id},
                                    {QStringLiteral("exact"), highlight.quote.exact},
                                    {QStringLiteral("prefix"), highlight.quote.prefix},
                                    {QStringLiteral("suffix"), highlight.quote.suffix},
                                    {QStringLiteral("start"), highlight.quote.start},
                                    {QStringLiteral("colour"), highlight.colour},
                                    {QStringLiteral("note"), highlight.note}});
        }
        // The readers' texts are put in by a single arg(), which does not look at them again: a
        // "%1" inside a note stays as it is.
        runNotes(view, QStringLiteral("textbookNotes.show(%1)").arg(scriptValue(list)), [done = std::move(done)](const QVariant &answer) {
            // runNotes() sees the wrapping lambda, which is never empty, so a missing `done` has
            // to be caught here.
            if (!done)
                return;
            QList<qint64> lost;
            // The ids have been through JavaScript, whose numbers are doubles: they come back
            // exact up to 2^53.
            for (const QVariant &id : answer.toList())
                lost.append(id.toLongLong());
            done(lost);
        });
    }

    void scrollToHighlight(QWebEngineView *view, qint64 id) override
    {
        runNotes(view, QStringLiteral("textbookNotes.scrollToHighlight(%1)").arg(id));
    }

    void outline(QWebEngineView *view, std::function<void(const QList<std::pair<int, QString>> &)> done) override
    {
        runNotes(view, QStringLiteral("textbookNotes.outline()"), [done = std::move(done)](const QVariant &answer) {
            QList<std::pair<int, QString>> headings;
            for (const QVariant &heading : answer.toList()) {
                const QVariantMap values = heading.toMap();
                headings.append({values.value(QStringLiteral("level")).toInt(), values.value(QStringLiteral("text")).toString()});
            }
            done(headings);
        });
    }

    void scrollToHeading(QWebEngineView *view, int index) override
    {
        runNotes(view, QStringLiteral("textbookNotes.scrollToHeading(%1)").arg(index));
    }

    void readingPlace(QWebEngineView *view, std::function<void(int, bool)> done) override
    {
        runNotes(view, QStringLiteral("textbookNotes.place()"), [done = std::move(done)](const QVariant &answer) {
            const QVariantMap place = answer.toMap();
            // A field missing from the answer reads as heading 0 or as not at the end.
            done(place.value(QStringLiteral("heading")).toInt(), place.value(QStringLiteral("atEnd")).toBool());
        });
    }

private:
    static SchemeHandler *schemeOf(QWebEngineView *view) { return static_cast<CoursePage *>(view->page())->scheme(); }
};

} // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by that name when the
// library is loaded at run time.
extern "C" Q_DECL_EXPORT WebEngine *textbookWebEngine()
{
    // Runs once, at the first call; later calls get the same engine, which is never deleted.
    // prepareEngine() comes first because the scheme and the Chromium flags must be in place
    // before the first profile starts the web engine.
    static Engine *engine = [] {
        prepareEngine();
        return new Engine;
    }();
    return engine;
}

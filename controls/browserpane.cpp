#include "controls/browserpane.h"

#include "controls/messagedlg.h"
#include "controls/speaker.h"
#include "controls/webengine.h"
#include "data/errors.h"
#include "data/pages.h"
#include "data/pagetext.h"
#include "data/scorm.h"
#include "data/studentnotes.h"

#include <QColor>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLibrary>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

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

// How much of a page is read for its character set: a page up to this size
// is read as the search reads it, a bigger one from its start.
constexpr qint64 charsetProbe = 1024 * 1024;

// The character set a course file's text is in, for the engine's scheme
// handler.
QByteArray courseCharset(const QString &file)
{
    QFile page(file);
    if (!page.open(QIODevice::ReadOnly))
        return {};
    QByteArray head = page.read(charsetProbe);
    if (!page.atEnd()) {
        // A UTF-8 character cut at the end is no sign of another set.
        for (qsizetype back = 1; back <= 3 && back <= head.size(); ++back) {
            const uchar byte = uchar(head.at(head.size() - back));
            if ((byte & 0xC0) == 0xC0)
                head.chop(back);
            if ((byte & 0xC0) != 0x80)
                break;
        }
    }
    return PageText::charsetOf(head);
}

// `address`: the page's query and fragment ("?a=b#x"), as the entry names them.
QUrl courseUrl(const QString &path, const QString &address = {})
{
    QUrl url;
    url.setScheme(QLatin1String(WebEngine::scheme));
    url.setHost(QLatin1String(WebEngine::host));
    url.setPath(QLatin1Char('/') + path, QUrl::DecodedMode);
    const qsizetype hash = address.indexOf(QLatin1Char('#'));
    if (address.startsWith(QLatin1Char('?')))
        url.setQuery(address.mid(1, hash < 0 ? -1 : hash - 1));
    if (hash >= 0)
        url.setFragment(address.mid(hash + 1));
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
    // Reached by Tab before there is a view; the view takes the focus after.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(QStringLiteral("Страница"));
}

void BrowserPane::setEngineEnabled(bool enabled)
{
    engineOn = enabled;
}

void BrowserPane::navigate(const QString &path)
{
    m_lastPath = path;
    m_lastProgramPage.clear();
    // The name of the page inside the html folder; a path elsewhere is
    // outside, whatever it names.
    const QString folder = htmlFolder();
    const QString name = path.startsWith(folder) ? path.mid(folder.size()) : path;
    const Page page = path.startsWith(folder) ? findPage(name) : Page{Page::Outside, {}, {}, {}};
    if (page.verdict == Page::Found) {
        m_lastRefusal.clear();
        if (engineOn) {
            makeView();
            followPalette();
            m_loading = true;
            const QUrl url = courseUrl(page.path, page.address);
            m_comingDocument = url.adjusted(QUrl::RemoveFragment).toString();
            engine()->load(m_view, url);
        }
    } else {
        showRefusal(page.verdict == Page::Outside && !path.startsWith(folder)
                        ? QStringLiteral("Страница лежит вне папки учебника: %1").arg(path)
                        : refusal(name));
    }
    emit navigated(path);
}

void BrowserPane::clear()
{
    m_lastPath.clear();
    m_lastRefusal.clear();
    if (m_view)
        showRefusal(QString());
}

// A short page of the pane's own. It sets no colours: drawn in the look's
// (see WebEngine::Look), it follows a change of look or the night mode as
// a course page does.
void BrowserPane::showRefusal(const QString &text)
{
    m_lastRefusal = text;
    m_comingDocument.clear();
    if (!engineOn)
        return;
    makeView();
    followPalette();
    const QString escaped = text.toHtmlEscaped();
    const QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                                        "<style>body{font-family:sans-serif;font-size:14px;margin:2em}"
                                        "</style></head><body><p id=\"refusal\">%1</p></body></html>")
                             .arg(escaped);
    engine()->showHtml(m_view, html);
}

void BrowserPane::showProgramPage(const QString &html)
{
    showOwnPage(html, false);
}

void BrowserPane::showStartPage(const QString &html)
{
    showOwnPage(html, true);
}

void BrowserPane::showOwnPage(const QString &html, bool startPage)
{
    m_lastProgramPage = html;
    m_lastRefusal.clear();
    m_comingDocument.clear();
    if (!engineOn)
        return;
    makeView();
    followPalette();
    if (startPage)
        engine()->showStartPage(m_view, html);
    else
        engine()->showHtml(m_view, html);
}

// A link out of the course: opened by the desktop only when the reader says
// yes.
void BrowserPane::askToOpen(const QUrl &url)
{
    if (MessageDlg::confirm(QStringLiteral("Открыть ссылку во внешней программе?\n%1").arg(url.toDisplayString()), this))
        QDesktopServices::openUrl(url);
}

void BrowserPane::warmUp(const QString &startPage)
{
    if (!startPage.isEmpty()) {
        m_lastProgramPage = startPage;
        m_lastRefusal.clear();
    }
    // Each step is one long call on this thread (the library about 75 ms,
    // the engine's start about 180 ms); a page asked for in between takes
    // the rest at once.
    const auto step = [this](auto next) {
        QTimer::singleShot(0, this, [this, next] {
            if (!engineOn || m_view)
                return;
            try {
                next();
            } catch (const Error &) {
                // navigate() reports it when a page is asked for
            }
        });
    };
    step([this, step, startPage] {
        engine();
        step([this, step, startPage] {
            engine()->setRuntime(&Scorm::answer);
            engine()->start(&BrowserPane::mayLoad, &courseFile, &courseCharset);
            step([this, startPage] {
                if (!startPage.isEmpty()) {
                    showStartPage(startPage);
                    return;
                }
                makeView();
                // Shown, so that its drawing is set up too, but see-through:
                // the pane still shows nothing until the first page.
                engine()->setBackground(m_view, Qt::transparent);
                engine()->load(m_view, blankPage);
            });
        });
    });
}

void BrowserPane::makeView()
{
    if (m_view)
        return;
    WebEngine::Events events;
    events.loadStarted = [this] { m_loading = true; };
    events.loadFinished = [this](bool ok) { viewLoadFinished(ok); };
    events.outsideLink = [this](const QUrl &url) { askToOpen(url); };
    events.programRequest = [this](const QUrl &url) { emit programRequested(url); };
    events.noPage = [this](const QString &path) { showRefusal(refusal(path)); };
    events.crashed = [this] { showRefusal(QStringLiteral("Страница не может быть показана")); };
    events.urlChanged = [this](const QUrl &url) { urlChanged(url); };
    events.historyChanged = [this] { emit historyChanged(); };
    events.zoomStep = [this](int step) { zoomBy(step); };
    events.scrolled = [this] { emit scrolled(); };
    events.highlightRequested = [this](int colour) { emit highlightRequested(colour); };
    events.noteRequested = [this] { emit noteRequested(); };
    engine()->setRuntime(&Scorm::answer);
    m_view = engine()->makeView(this, &BrowserPane::mayLoad, &courseFile, &courseCharset, this, events);
    QWidget *view = engine()->widget(m_view);
    view->setObjectName(QStringLiteral("WebEngineView"));
    view->setAccessibleName(accessibleName());
    if (hasFocus())
        view->setFocus();
    engine()->setZoom(m_view, m_zoom);
    followPalette();
    layout()->addWidget(view);
}

void BrowserPane::urlChanged(const QUrl &url)
{
    const QString document = url.adjusted(QUrl::RemoveFragment).toString();
    m_comingDocument = document;
    if (std::exchange(m_shownDocument, document) != document)
        emit pageLeft();
    const bool course = url.scheme() == QLatin1String(WebEngine::scheme) && url.host() == QLatin1String(WebEngine::host);
    // The course's root is the start page, no page of the course.
    m_shownPage = course ? url.path(QUrl::FullyDecoded).mid(1) : QString();
    if (!m_shownPage.isEmpty())
        emit pageShown(m_shownPage);
}

void BrowserPane::leave()
{
    if (m_view)
        engine()->leave(m_view, 1000);
}

void BrowserPane::go(int step)
{
    if (m_view)
        engine()->go(m_view, step);
}

bool BrowserPane::canGo(int step) const
{
    return m_view && engine()->canGo(m_view, step);
}

const QList<double> &BrowserPane::zoomSteps()
{
    static const QList<double> steps{0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0};
    return steps;
}

void BrowserPane::setZoom(double factor)
{
    factor = std::clamp(factor, zoomSteps().constFirst(), zoomSteps().constLast());
    if (qFuzzyCompare(factor, m_zoom))
        return;
    m_zoom = factor;
    if (m_view)
        engine()->setZoom(m_view, m_zoom);
    emit zoomChanged(m_zoom);
}

void BrowserPane::zoomBy(int step)
{
    const QList<double> &steps = zoomSteps();
    // The nearest step beyond the zoom now, in the direction asked.
    if (step > 0) {
        const auto next = std::upper_bound(steps.cbegin(), steps.cend(), m_zoom + 0.001);
        setZoom(next == steps.cend() ? steps.constLast() : *next);
    } else {
        const auto next = std::lower_bound(steps.cbegin(), steps.cend(), m_zoom - 0.001);
        setZoom(next == steps.cbegin() ? steps.constFirst() : *(next - 1));
    }
}

void BrowserPane::find(const QString &text, bool backward)
{
    if (!m_view) {
        emit found(0, 0);
        return;
    }
    QPointer<BrowserPane> alive(this);
    engine()->find(m_view, text, backward, [alive](int active, int count) {
        if (alive)
            emit alive->found(active, count);
    });
}

void BrowserPane::print()
{
    if (m_view)
        engine()->print(m_view, window());
}

void BrowserPane::printToPdf(const QString &file)
{
    if (!m_view) {
        emit pdfSaved(file, false);
        return;
    }
    QPointer<BrowserPane> alive(this);
    engine()->printToPdf(m_view, file, [alive, file](bool ok) {
        if (alive)
            emit alive->pdfSaved(file, ok);
    });
}

void BrowserPane::readSentences(std::function<void(const QStringList &)> done)
{
    if (!m_view) {
        done({});
        return;
    }
    engine()->readSentences(m_view, std::move(done));
}

void BrowserPane::markSentence(int index, std::function<void(bool)> done)
{
    if (!m_view) {
        done(false);
        return;
    }
    engine()->markSentence(m_view, index, std::move(done));
}

std::unique_ptr<Speaker> BrowserPane::makeSpeaker()
{
    return std::unique_ptr<Speaker>(engine()->makeSpeaker());
}

void BrowserPane::whenPageIn(std::function<void()> call)
{
    if (!m_view)
        return;
    if (m_loading)
        m_waitingForPage.append({m_comingDocument, std::move(call)});
    else
        call();
}

void BrowserPane::selectionQuote(std::function<void(const TextQuote &)> done)
{
    whenPageIn([this, done = std::move(done)] { engine()->selectionQuote(m_view, done); });
}

void BrowserPane::showHighlights(const QList<Annotation> &highlights, std::function<void(const QList<qint64> &)> done)
{
    whenPageIn([this, highlights, done = std::move(done)] { engine()->showHighlights(m_view, highlights, done); });
}

void BrowserPane::scrollToHighlight(qint64 id)
{
    whenPageIn([this, id] { engine()->scrollToHighlight(m_view, id); });
}

void BrowserPane::outline(std::function<void(const QList<Heading> &)> done)
{
    whenPageIn([this, done = std::move(done)] {
        engine()->outline(m_view, [done](const QList<std::pair<int, QString>> &found) {
            QList<Heading> headings;
            for (const auto &[level, text] : found)
                headings.append({level, text});
            done(headings);
        });
    });
}

void BrowserPane::scrollToHeading(int index)
{
    whenPageIn([this, index] { engine()->scrollToHeading(m_view, index); });
}

void BrowserPane::readingPlace(std::function<void(int, bool)> done)
{
    whenPageIn([this, done = std::move(done)] { engine()->readingPlace(m_view, done); });
}

QPointF BrowserPane::scrollPosition() const
{
    if (m_scrollPending)
        return m_pendingScroll;
    return m_view ? engine()->scrollPosition(m_view) : QPointF();
}

void BrowserPane::scrollTo(const QPointF &position)
{
    m_pendingScroll = position;
    m_scrollPending = true;
    if (m_view && !m_loading) {
        m_scrollPending = false;
        engine()->scrollTo(m_view, position);
    }
}

// The warm-up's blank page is no page of the pane's.
void BrowserPane::viewLoadFinished(bool ok)
{
    m_loading = false;
    if (engine()->url(m_view) == blankPage)
        return;
    if (m_lookChanged) {
        m_lookGiven.clear();
        followPalette();
        m_lookChanged = false;
    }
    if (m_scrollPending) {
        m_scrollPending = false;
        engine()->scrollTo(m_view, m_pendingScroll);
    }
    const QString shown = engine()->url(m_view).adjusted(QUrl::RemoveFragment).toString();
    for (const auto &[document, call] : std::exchange(m_waitingForPage, {})) {
        if (document == shown)
            call();
    }
    emit loadFinished(ok);
}

// The page's background is the look's, so a dark look shows no white flash,
// and a page without colours of its own is readable in it. Given again at
// every change of the palette: the page shown is fitted anew at once.
void BrowserPane::followPalette()
{
    if (!m_view)
        return;
    const QPalette colours = palette();
    WebEngine::Look look{colours.color(QPalette::Base), colours.color(QPalette::Text), colours.color(QPalette::Link),
                         colours.color(QPalette::LinkVisited)};
    look.dark = look.text.lightnessF() > look.base.lightnessF();
    look.night = m_night;
    engine()->setBackground(m_view, m_night ? QColor(0x12, 0x12, 0x12) : look.base);
    // Pages opened later take the look from the view's script: only a
    // change is given to the page shown.
    const QString given =
        QStringList{look.base.name(), look.text.name(), look.link.name(), look.visited.name(), QString::number(m_night)}.join(
            QLatin1Char(' '));
    if (given == m_lookGiven)
        return;
    m_lookGiven = given;
    m_lookChanged = true;
    engine()->setLook(m_view, look);
}

void BrowserPane::setNightMode(bool on)
{
    if (on == m_night)
        return;
    m_night = on;
    followPalette();
    emit nightModeChanged(on);
}

// The pane passes the focus on to its page.
void BrowserPane::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_view)
        engine()->widget(m_view)->setFocus(event->reason());
}

void BrowserPane::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        followPalette();
    QWidget::changeEvent(event);
}

// The textbook itself, built the way the program builds it (Startup), with
// the course database in the working directory, or, when the first argument
// is a postgresql:// URI, the course on that server (read from its copy in
// the cache, as the program reads it): bench_textbook URI MODE ...; or, when
// it is a course folder or a package file (.zip, .chm, .epub), that course
// opened as the program opens it from its command line, a package read from
// its converted copy in the cache: bench_textbook PATH MODE ...
//   bench_textbook startup   until the main window's first paint
//   bench_textbook second [WARM]
//                            until one second after the first paint: the
//                            peak memory of the process tree in that second
//   bench_textbook web MS [WARM]
//                            the pane's warm-up after the first paint, until
//                            its blank page has loaded; MS milliseconds after
//                            the first paint, a left click on the first
//                            lecture's cell until the page has loaded in the
//                            pane; then the second lecture
//                            With WARM the pane's warm-up starts WARM
//                            milliseconds after the first paint instead of
//                            at it: the alternative the program did not take.
//   bench_textbook formulas MS
//                            as "web", but the first page counts as shown
//                            once the formulas the reader sees are drawn
//                            (those in the window; the rest are drawn
//                            afterwards): the page sets its title to "drawn"
//                            then (with TEXTBOOK_FORMULAS=0, no formulas are
//                            drawn: once it has loaded)
//   bench_textbook remember PAGE
//                            not timed: keeps in the reading memory (the
//                            user's settings) that this course was left at
//                            PAGE, its entry current in its category; then
//                            quits without a window
//   bench_textbook restored PAGE
//                            started with that memory: until the remembered
//                            PAGE has loaded in the pane at start, then the
//                            second lecture as in "web"
//   bench_textbook notes COUNT PAGE
//                            not timed: gives the course COUNT highlights
//                            with notes on PAGE, the Nth quoting
//                            "выделения номер N с" (the page must hold
//                            those words), kept where the student's own
//                            notes are; then quits without a window
//   bench_textbook index HTML
//                            not timed: brings the course's search index
//                            (pages in HTML) up to date in its usual place,
//                            then quits without a window
//   bench_textbook search QUERIES HTML
//                            the course's pages in HTML; once the window's
//                            index is up to date, each query of the file
//                            QUERIES typed into the search field, all but
//                            its last letter first: the median time from
//                            the last key press to the results list drawn
//   bench_textbook large     after the first paint: scroll to the end of the
//                            lectures and click the last row (the pane only
//                            takes the path: its engine is measured by "web");
//                            then 1,000 row moves with the navigator's buttons
//                            down the list, and 1,000 among its first 5 rows
#include "app/application.h"
#include "app/course.h"
#include "app/startup.h"
#include "controls/browserpane.h"
#include "controls/dbnavigator.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/pages.h"
#include "data/reading.h"
#include "data/searchindex.h"
#include "data/serveruri.h"
#include "data/studentnotes.h"
#include "probe.h"
#include "reader/main.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <utility>

namespace {

QTableView *lectures()
{
    auto *grid = FRMMain->findChild<QTableView *>(QStringLiteral("DBGrid1"));
    if (!grid)
        qFatal("DBGrid1 not found");
    return grid;
}

// The centre of a row's first visible column, in the grid's viewport.
QPoint cellCentre(QTableView *grid, int row)
{
    int column = 0;
    while (column < grid->model()->columnCount() && grid->isColumnHidden(column))
        ++column;
    return grid->visualRect(grid->model()->index(row, column)).center();
}

// A left click as the window system delivers it. (Qt Test would do, but the
// program does not load its library, so neither does its benchmark.)
void click(QWidget *widget, QPoint at)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, local, global, Qt::LeftButton, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
}

void clickRow(QTableView *grid, int row)
{
    click(grid->viewport(), cellCentre(grid, row));
}

template <typename T> T *part(const char *name)
{
    auto *widget = FRMMain->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("%s not found", name);
    return widget;
}

double msSince(qint64 start)
{
    return double(Probe::now() - start) / 1e6;
}

// Milliseconds for 1,000 moves of the current row with the navigator's next
// and prior buttons, from the first row, turning back at row `span` - 1 or
// at the end of the list. Each move is drawn before the next click.
double stepWithNavigator(DBNavigator *navigator, Dataset *dataset, int span)
{
    QAbstractButton *next = navigator->button(DBNavigator::Next);
    QAbstractButton *prior = navigator->button(DBNavigator::Prior);
    navigator->button(DBNavigator::First)->click();
    QCoreApplication::processEvents();
    QAbstractButton *step = next;
    const qint64 start = Probe::now();
    for (int moves = 0; moves < 1000; ++moves) {
        if (step == next && (!next->isEnabled() || dataset->recNo() >= span - 1))
            step = prior;
        else if (step == prior && !prior->isEnabled())
            step = next;
        if (!step->isEnabled())
            qFatal("the navigator cannot move");
        const int before = dataset->recNo();
        click(step, step->rect().center());
        QCoreApplication::processEvents();
        if (dataset->recNo() == before)
            qFatal("a navigator click did not move the row");
    }
    return msSince(start);
}

void largeCatalogue()
{
    part<QAbstractButton>("BitBtn1")->click();
    QCoreApplication::processEvents();
    QTableView *grid = lectures();
    Dataset *dataset = DMDB->ADOQLek;

    // Drag the scroll bar to the bottom, click the last row, see it drawn.
    qint64 start = Probe::now();
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const int last = grid->model()->rowCount() - 1;
    clickRow(grid, last);
    QCoreApplication::processEvents();
    Probe::value("click_last_ms", msSince(start));
    if (dataset->recNo() != dataset->recordCount() - 1)
        qFatal("the last row did not become current (%d of %d)", dataset->recNo(), dataset->recordCount());
    if (part<BrowserPane>("WebBrowser1")->lastPath().isEmpty())
        qFatal("the click opened no page");

    // 1,000 moves of the current row with next (and prior where a short
    // list ends), each drawn before the next click; then 1,000 moves among
    // the first five rows, where neither list scrolls.
    auto *navigator = part<DBNavigator>("DBNavigator1");
    Probe::value("step_1000_ms", stepWithNavigator(navigator, dataset, dataset->recordCount()));
    Probe::value("step_first5_ms", stepWithNavigator(navigator, dataset, 5));
}

// The memory a student leaves who stopped reading at `page`: the page, its
// category and its entry, as the main window keeps them.
int remember(int argc, char *argv[], const QString &page)
{
    QCoreApplication app(argc, argv);
    TDMDB data(QString::fromLatin1(TDMDB::databaseFile), [](const Error &error) { qFatal("%s", error.what()); });
    for (int category = 0; category < 3; ++category) {
        Dataset *dataset = data.categoryDataset(category + 1);
        if (!dataset->locate(filenameField, page))
            continue;
        Reading reading;
        reading.category = category;
        reading.entryId = dataset->fieldByName(idField).asString();
        reading.page = page;
        reading.save(data.course());
        return 0;
    }
    qFatal("no entry shows %s", qPrintable(page));
}

// The notes of a student who marked a page `count` times.
int notes(int argc, char *argv[], int count, const QString &page)
{
    QCoreApplication app(argc, argv);
    TDMDB data(QString::fromLatin1(TDMDB::databaseFile), [](const Error &error) { qFatal("%s", error.what()); });
    try {
        StudentNotes kept(data.course());
        for (int i = 0; i < count; ++i) {
            Annotation annotation;
            annotation.page = page;
            annotation.title = page;
            annotation.quote.exact = QStringLiteral("выделения номер %1 с").arg(i);
            annotation.colour = i % 3;
            annotation.note = i % 2 ? QStringLiteral("Заметка %1 к абзацу").arg(i) : QString();
            annotation.created = annotation.changed = QDateTime::currentDateTime();
            kept.addAnnotation(annotation);
        }
    } catch (const Error &error) {
        qFatal("%s", error.what());
    }
    return 0;
}

// Brings the index of the course in the working directory up to date.
int index(int argc, char *argv[], const QString &html)
{
    QCoreApplication app(argc, argv);
    setHtmlFolder(QDir(html).absolutePath() + QLatin1Char('/'));
    const QString course = QFileInfo(QString::fromLatin1(TDMDB::databaseFile)).absoluteFilePath();
    SearchIndex search(course, SearchIndex::folderFor(course));
    QObject::connect(&search, &SearchIndex::finished, &app, &QCoreApplication::quit);
    search.refresh();
    return app.exec();
}

// Notes that a widget has been drawn.
class PaintSeen : public QObject
{
public:
    bool seen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            seen = true;
        return QObject::eventFilter(watched, event);
    }
};

void typeQueries(const QString &queries)
{
    QFile file(queries);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(queries));
    auto *field = part<QLineEdit>("SearchEdit1");
    auto *list = part<QAbstractScrollArea>("SearchList1");
    PaintSeen painted;
    list->viewport()->installEventFilter(&painted);
    part<QWidget>("SearchEmpty1")->installEventFilter(&painted);
    std::vector<double> times;
    for (const QString &query : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        field->setText(query.chopped(1));
        QCoreApplication::processEvents();
        painted.seen = false;
        const qint64 start = Probe::now();
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, Qt::Key_unknown, Qt::NoModifier, query.right(1));
            QCoreApplication::sendEvent(field, &key);
        }
        while (!painted.seen)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        times.push_back(msSince(start));
        if (field->text() != query || !list->isVisible())
            qFatal("nothing found for %s", qPrintable(query));
    }
    std::sort(times.begin(), times.end());
    Probe::value("query_ms", times[times.size() / 2]);
}

// Calls `done` once the page shown says its formulas are drawn (its title
// "drawn"), read through the view's property: the benchmark does not link
// the web engine.
void whenDrawn(QWidget *pane, std::function<void()> done)
{
    auto *poll = new QTimer(pane);
    QObject::connect(poll, &QTimer::timeout, [poll, pane, done = std::move(done)] {
        QWidget *view = pane->findChild<QWidget *>(QStringLiteral("WebEngineView"));
        if (!view || view->property("title").toString() != QLatin1String("drawn"))
            return;
        poll->deleteLater();
        done();
    });
    poll->start(1);
}

} // namespace

int main(int argc, char *argv[])
{
    QString course;
    if (argc > 1 && (ServerUri::isServer(QString::fromLocal8Bit(argv[1])) || QFileInfo::exists(QString::fromLocal8Bit(argv[1])))) {
        course = QString::fromLocal8Bit(argv[1]);
        std::copy(argv + 2, argv + argc + 1, argv + 1);
        --argc;
    }
    if (ServerUri::isServer(course))
        Course::choose(course);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("startup");
    const bool web = mode == "web" || mode == "formulas";
    const int thinkMs = web && argc > 2 ? atoi(argv[2]) : 1500;
    const int warmArg = web ? 3 : 2;
    const int warmAtMs = (web || mode == "second") && argc > warmArg ? atoi(argv[warmArg]) : 0;
    const bool awaitDrawn = mode == "formulas" && qEnvironmentVariable("TEXTBOOK_FORMULAS") != QLatin1String("0");
    const QString page = QString::fromLocal8Bit(argc > 2 ? argv[2] : "lectures/lecture1.html");
    if (mode == "remember")
        return remember(argc, argv, page);
    if (mode == "notes" && argc > 3)
        return notes(argc, argv, atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (mode == "index" && argc > 2)
        return index(argc, argv, QString::fromLocal8Bit(argv[2]));
    const QString queries = QString::fromLocal8Bit(mode == "search" && argc > 3 ? argv[2] : "");
    if (mode == "search")
        setHtmlFolder(QDir(QString::fromLocal8Bit(argc > 3 ? argv[3] : ".")).absolutePath() + QLatin1Char('/'));

    Startup::prepareApplication();
    Probe::ProbedApplication<Application> app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    if (!course.isEmpty() && !ServerUri::isServer(course)) {
        if (Course::openFromArguments({QCoreApplication::applicationFilePath(), course}) != -1)
            qFatal("the course could not be opened");
        // Beside the benchmark lie the sample's pages; a folder's own are its.
        if (QFileInfo(course).isDir())
            setHtmlFolder(QDir(course).absoluteFilePath(QStringLiteral("html")) + QLatin1Char('/'));
    }
    Startup::createTextbook();

    // The second lecture; in a course of another's making the first entry
    // below on another page (entries of one page differ by their #part).
    Probe::TwoPages pages([&course] {
        if (course.isEmpty())
            return clickRow(lectures(), 1);
        auto *pane = part<BrowserPane>("WebBrowser1");
        const auto page = [pane] { return pane->lastPath().section(QLatin1Char('#'), 0, 0); };
        const QString first = page();
        for (int row = 1; row < lectures()->model()->rowCount() && page() == first; ++row)
            clickRow(lectures(), row);
        if (page() == first)
            qFatal("no second page");
    });
    // The pane's pages as they load, whoever asked for them: the first
    // (page1) is the clicked or the restored one.
    auto watchPages = [&](BrowserPane *pane) {
        QObject::connect(pane, &BrowserPane::loadFinished, [&, pane](bool ok) {
            if (awaitDrawn && pages.loads() == 0)
                whenDrawn(pane, [&pages, ok] { pages.loaded(ok); });
            else
                pages.loaded(ok);
        });
        QObject::connect(pane, &BrowserPane::navigated, [&] { Probe::mark(pages.loads() == 0 ? "navigate1" : "navigate2"); });
    };
    auto clickFirst = [&] {
        Probe::mark("click1");
        auto *pane = part<BrowserPane>("WebBrowser1");
        watchPages(pane);
        clickRow(lectures(), 0);
        if (course.isEmpty() ? !pane->lastPath().endsWith(QLatin1String("lecture1.html")) : pane->lastPath().isEmpty())
            qFatal("the click opened no page");
    };

    // The pane's warm-up: its view appears, loads a blank page, and the
    // window's busy time until then is what the warm-up costs a person.
    Probe::Busy busy;
    QTimer watchWarmUp;
    QObject::connect(&watchWarmUp, &QTimer::timeout, [&] {
        QWidget *view = FRMMain->findChild<QWidget *>(QStringLiteral("WebEngineView"));
        if (!view)
            return;
        watchWarmUp.stop();
        new Probe::LoadWatcher(view, [&] { busy.stopWarmedUp(); });
    });
    Probe::TreePeak tree;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { tree.sample(); });

    new Probe::FirstPaint(FRMMain, [&] {
        Probe::mark("paint");
        if (warmAtMs > 0) {
            // The window's own warm-up, asked for at this paint, finds the
            // engine off; it is asked for again later.
            BrowserPane::setEngineEnabled(false);
            QTimer::singleShot(warmAtMs, [] {
                BrowserPane::setEngineEnabled(true);
                part<BrowserPane>("WebBrowser1")->warmUp();
            });
        }
        if (mode == "startup") {
            // What comes after the first paint (the pane's warm-up) is
            // measured by "web".
            BrowserPane::setEngineEnabled(false);
            Probe::value("rss_kib", double(Probe::peakRssKiB()));
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        } else if (mode == "large") {
            BrowserPane::setEngineEnabled(false);
            Probe::value("rss_kib", double(Probe::peakRssKiB()));
            QTimer::singleShot(0, [&] {
                largeCatalogue();
                app.quit();
            });
        } else if (mode == "search") {
            BrowserPane::setEngineEnabled(false);
            QObject::connect(DMDB->search(), &SearchIndex::finished, &app, [&] {
                static bool typed = false;
                if (std::exchange(typed, true))
                    return;
                typeQueries(queries);
                app.quit();
            });
        } else if (mode == "second") {
            sampler.start(50);
            QTimer::singleShot(1000, [&] {
                tree.sample();
                Probe::value("tree_rss_kib", double(tree.totalKiB()));
                app.quit();
            });
        } else if (mode == "restored") {
            auto *pane = part<BrowserPane>("WebBrowser1");
            watchPages(pane);
            pages.startSampling();
            // The window asks for the remembered page as soon as it has been
            // drawn, before anything queued from here runs.
            QTimer::singleShot(0, [pane, page] {
                if (pane->lastPath() != pagePath(page))
                    qFatal("the remembered page was not opened at start (%s)", qPrintable(pane->lastPath()));
            });
        } else {
            busy.start();
            watchWarmUp.start(5);
            pages.startSampling();
            QTimer::singleShot(thinkMs, clickFirst);
        }
    });
    FRMMain->show();
    const int code = app.exec();
    Startup::destroyTextbook();
    return code;
}

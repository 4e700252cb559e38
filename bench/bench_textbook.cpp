// The textbook itself, built the way the program builds it (Startup), with
// the course database in the working directory.
//   bench_textbook startup   until the main window's first paint
//   bench_textbook web MS    MS milliseconds after the first paint, a left
//                            click on the first lecture's cell until the page
//                            has loaded in the pane; then the second lecture
//   bench_textbook large     after the first paint: scroll to the end of the
//                            lectures and press on the last row; then 1,000
//                            row moves with the navigator's buttons
#include "probe.h"

#include "app/application.h"
#include "app/startup.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "reader/main.h"

#include <QAbstractButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>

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

void clickRow(QTableView *grid, int row)
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, row));
}

// The navigator's buttons in the order first, prior, next, last.
QList<QAbstractButton *> navigatorButtons()
{
    QWidget *navigator = FRMMain->findChild<QWidget *>(QStringLiteral("DBNavigator1"));
    if (!navigator)
        qFatal("DBNavigator1 not found");
    const QList<QAbstractButton *> buttons = navigator->findChildren<QAbstractButton *>();
    if (buttons.size() < 4)
        qFatal("DBNavigator1 has fewer than four buttons");
    return buttons;
}

double msSince(qint64 start)
{
    return double(Probe::now() - start) / 1e6;
}

void largeCatalogue()
{
    auto *lecturesButton = FRMMain->findChild<QAbstractButton *>(QStringLiteral("BitBtn1"));
    if (!lecturesButton)
        qFatal("BitBtn1 not found");
    lecturesButton->click();
    QCoreApplication::processEvents();
    QTableView *grid = lectures();
    Dataset *dataset = DMDB->ADOQLek;

    // Drag the scroll bar to the bottom, press on the last row, see it drawn.
    qint64 start = Probe::now();
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const int last = grid->model()->rowCount() - 1;
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, last));
    QCoreApplication::processEvents();
    Probe::value("click_last_ms", msSince(start));
    if (dataset->recNo() != dataset->recordCount() - 1)
        std::fprintf(stderr, "the last row did not become current (%d of %d)\n", dataset->recNo(), dataset->recordCount());
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, last));

    // 1,000 moves of the current row with next (and prior where a short
    // list ends), each drawn before the next click.
    const QList<QAbstractButton *> buttons = navigatorButtons();
    buttons.at(0)->click();
    QCoreApplication::processEvents();
    QAbstractButton *step = buttons.at(2);
    int moves = 0;
    start = Probe::now();
    while (moves < 1000) {
        if (!step->isEnabled()) {
            step = step == buttons.at(2) ? buttons.at(1) : buttons.at(2);
            if (!step->isEnabled())
                qFatal("the navigator cannot move");
        }
        const int before = dataset->recNo();
        QTest::mouseClick(step, Qt::LeftButton);
        QCoreApplication::processEvents();
        if (dataset->recNo() == before)
            qFatal("a navigator click did not move the row");
        ++moves;
    }
    Probe::value("step_1000_ms", msSince(start));
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("startup");
    const int thinkMs = argc > 2 ? atoi(argv[2]) : 1500;

    Startup::prepareApplication();
    Probe::ProbedApplication<Application> app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Startup::createTextbook();

    Probe::TreePeak tree;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { tree.sample(); });
    QWebEngineView *view = nullptr;
    int loads = 0;
    auto finish = [&] {
        tree.sample();
        Probe::value("tree_rss_kib", double(tree.totalKiB()));
        Probe::value("rss_kib", double(Probe::peakRssKiB()));
        app.quit();
    };
    // Pages count only once the pane shows the file clicked (a warm-up
    // page of the pane's own is no page of the course).
    auto loaded = [&](bool ok) {
        const QString want = loads == 0 ? QStringLiteral("lecture1.html") : QStringLiteral("lecture2.html");
        if (view->url().fileName() != want)
            return;
        if (!ok)
            std::fprintf(stderr, "page failed to load\n");
        Probe::mark(++loads == 1 ? "page1" : "page2");
        if (loads == 1) {
            QTimer::singleShot(300, [&] {
                Probe::mark("click2");
                clickRow(lectures(), 1);
            });
        } else {
            QTimer::singleShot(0, finish);
        }
    };
    auto clickFirst = [&] {
        Probe::mark("click1");
        clickRow(lectures(), 0);
        view = FRMMain->findChild<QWebEngineView *>();
        if (!view)
            qFatal("no web view in the main window after a click");
        QObject::connect(view, &QWebEngineView::loadFinished, loaded);
    };

    new Probe::FirstPaint(FRMMain, [&] {
        Probe::mark("paint");
        if (mode == "startup") {
            Probe::value("rss_kib", double(Probe::peakRssKiB()));
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        } else if (mode == "large") {
            Probe::value("rss_kib", double(Probe::peakRssKiB()));
            QTimer::singleShot(0, [&] {
                largeCatalogue();
                app.quit();
            });
        } else {
            sampler.start(100);
            QTimer::singleShot(thinkMs, clickFirst);
        }
    });
    FRMMain->show();
    const int code = app.exec();
    Startup::destroyTextbook();
    return code;
}

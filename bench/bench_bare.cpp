// Baselines: what bare Qt costs on this machine, measured the same way as
// the textbook.
//   bench_bare           a QMainWindow with a menu bar and a three-row
//                        QTableView, until its first paint
//   bench_bare second    the same window, until one second after its first
//                        paint: its peak memory in that second
//   bench_bareweb MS [WARM]
//                        the same window, built with the web engine; MS
//                        milliseconds after its first paint the first
//                        lecture's file loads in a bare QWebEngineView, then
//                        the second one. Without WARM the view is made at
//                        the click (a cold engine); with WARM it is made WARM
//                        milliseconds after the first paint and warmed up as
//                        the textbook's pane does it: shown, see-through, on
//                        a blank page.
//   bench_bareweb page   the same window with a bare QWebEngineView that
//                        loads the first lecture's file at start: the peak
//                        memory of the process tree until one second after
//                        the page has loaded
// The web baseline draws as the textbook does, without OpenGL: no GL
// integration, Qt Quick in software (the engine composites in software).
// Two programs, so that the bare window does not even load the web engine's
// libraries.
#include "probe.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#ifdef BARE_WEB
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

#include <unistd.h>

#ifdef BARE_WEB
namespace {

QString page(const char *name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/html/lectures/") + QLatin1String(name);
}

} // namespace
#endif

int main(int argc, char *argv[])
{
#ifdef BARE_WEB
    const bool showPage = argc > 1 && QByteArray(argv[1]) == "page";
    const int thinkMs = argc > 1 ? atoi(argv[1]) : 1500;
    const int warmAtMs = argc > 2 ? atoi(argv[2]) : -1;
    // What any program needs before it can use the web engine at all.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    qputenv("QT_QUICK_BACKEND", "software");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#else
    const bool oneSecond = argc > 1 && QByteArray(argv[1]) == "second";
#endif
    Probe::ProbedApplication<QApplication> app(argc, argv);

    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("Файл"))->addAction(QStringLiteral("Выход"), &app, &QCoreApplication::quit);
    window.menuBar()->addMenu(QStringLiteral("Справка"));
    auto *model = new QStandardItemModel(3, 1, &window);
    model->setHorizontalHeaderLabels({QStringLiteral("Тема")});
    for (int row = 0; row < 3; ++row)
        model->setItem(row, 0, new QStandardItem(QStringLiteral("Строка %1").arg(row + 1)));
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    auto *table = new QTableView;
    table->setModel(model);
    layout->addWidget(table);
    window.setCentralWidget(central);
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());

#ifdef BARE_WEB
    QWebEngineView *view = nullptr;
    Probe::TwoPages pages([&] { view->load(QUrl::fromLocalFile(page("lecture2.html"))); });
    auto makeView = [&] {
        view = new QWebEngineView;
        // Only the lectures count: the warm-up's blank page may finish
        // after the click, or be cut short by it.
        QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) {
            if (!showPage && view->url().isLocalFile() && (ok || pages.loads() > 0))
                pages.loaded(ok);
        });
        layout->addWidget(view);
    };
    Probe::Busy busy;
    // A click while the blank page is still loading waits for it: a load
    // asked for then is at times lost by the engine, and nothing would show.
    bool warming = false;
    bool clickWaits = false;
    const auto openFirst = [&] { view->load(QUrl::fromLocalFile(page("lecture1.html"))); };
    Probe::TreePeak tree;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { tree.sample(); });
    if (showPage) {
        makeView();
        sampler.start(50);
        new Probe::LoadWatcher(view, [&] {
            Probe::mark("page1");
            QTimer::singleShot(1000, [&] {
                tree.sample();
                Probe::value("tree_rss_kib", double(tree.totalKiB()));
                app.quit();
            });
        });
        openFirst();
    }
    new Probe::FirstPaint(&window, [&] {
        Probe::mark("paint");
        if (showPage)
            return;
        pages.startSampling();
        if (warmAtMs >= 0) {
            busy.start();
            QTimer::singleShot(warmAtMs, [&] {
                makeView();
                warming = true;
                new Probe::LoadWatcher(view, [&] {
                    busy.stopWarmedUp();
                    warming = false;
                    if (clickWaits)
                        openFirst();
                });
                view->page()->setBackgroundColor(Qt::transparent);
                view->load(QUrl(QStringLiteral("about:blank")));
            });
        }
        QTimer::singleShot(thinkMs, [&] {
            Probe::mark("click1");
            if (!view)
                makeView();
            if (warming)
                clickWaits = true;
            else
                openFirst();
        });
    });
#else
    Probe::TreePeak tree;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { tree.sample(); });
    new Probe::FirstPaint(&window, [&] {
        Probe::mark("paint");
        Probe::value("rss_kib", double(Probe::peakRssKiB()));
        if (!oneSecond) {
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
            return;
        }
        sampler.start(50);
        QTimer::singleShot(1000, [&] {
            tree.sample();
            Probe::value("tree_rss_kib", double(tree.totalKiB()));
            app.quit();
        });
    });
#endif
    window.show();
    return app.exec();
}

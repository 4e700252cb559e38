// Baselines: what bare Qt costs on this machine, measured the same way as
// the textbook.
//   bench_bare           a QMainWindow with a menu bar and a three-row
//                        QTableView, until its first paint
//   bench_bareweb MS     the same window, built with the web engine; MS
//                        milliseconds after its first paint a bare
//                        QWebEngineView is created and loads the first
//                        lecture's file, then the second one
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
#ifdef BARE_WEB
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
    const int thinkMs = argc > 1 ? atoi(argv[1]) : 1500;
    // What any program needs before it can use the web engine at all.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    Probe::ProbedApplication<QApplication> app(argc, argv);

    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("Файл"))->addAction(QStringLiteral("Выход"), &app, &QCoreApplication::quit);
    window.menuBar()->addMenu(QStringLiteral("Справка"));
    auto *model = new QStandardItemModel(3, 1, &window);
    model->setHorizontalHeaderLabels({QStringLiteral("Тема")});
    for (int row = 0; row < 3; ++row)
        model->setItem(row, 0, new QStandardItem(QStringLiteral("Строка %1").arg(row + 1)));
    auto *table = new QTableView;
    table->setModel(model);
    window.setCentralWidget(table);
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());

#ifdef BARE_WEB
    QWebEngineView *view = nullptr;
    Probe::TwoPages pages([&] { view->load(QUrl::fromLocalFile(page("lecture2.html"))); });
    new Probe::FirstPaint(&window, [&] {
        Probe::mark("paint");
        QTimer::singleShot(0, [] { Probe::mark("responsive"); });
        pages.startSampling();
        QTimer::singleShot(thinkMs, [&] {
            Probe::mark("click1");
            view = new QWebEngineView;
            QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) { pages.loaded(ok); });
            view->load(QUrl::fromLocalFile(page("lecture1.html")));
            window.setCentralWidget(view);
        });
    });
#else
    new Probe::FirstPaint(&window, [&] {
        Probe::mark("paint");
        Probe::value("rss_kib", double(Probe::peakRssKiB()));
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });
#endif
    window.show();
    return app.exec();
}

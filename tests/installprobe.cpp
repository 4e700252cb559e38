// Loaded into a program under test with LD_PRELOAD, so that the installed
// program runs unchanged: it reports on standard output what a person would
// see, one line each, and acts as they would.
//   BOX <text>          a message box; answered with its first button
//   DIALOG <title>      a file dialog; cancelled
//   TITLE <caption>     the main window is up
//   ROW <text>          each row of its lectures list
//   PAGE <path> <title> with PROBE_OPEN_PAGE set: the first lecture's row
//                       clicked, the course path and title of the page shown
// Then it closes the main window, which ends the program. Boxes are
// answered all along, also those that come after the main window.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().replace('\n', "\\n").constData());
    std::fflush(stdout);
}

void click(QWidget *widget, QPoint at)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
}

// The first visible column of each row, as the list shows it.
void reportRows(QTableView *grid)
{
    int column = 0;
    while (column < grid->model()->columnCount() && grid->isColumnHidden(column))
        ++column;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        say(QStringLiteral("ROW ") + grid->model()->index(row, column).data().toString());
}

void openFirstPage(QMainWindow *window, QTableView *grid)
{
    int column = 0;
    while (grid->isColumnHidden(column))
        ++column;
    // Queued: a box the click opens must find this probe's timer free.
    QTimer::singleShot(0, grid, [grid, column] { click(grid->viewport(), grid->visualRect(grid->model()->index(0, column)).center()); });
    auto *wait = new QTimer(window);
    QObject::connect(wait, &QTimer::timeout, window, [window, wait] {
        QWidget *view = window->findChild<QWidget *>(QStringLiteral("WebEngineView"));
        const QUrl url = view ? view->property("url").toUrl() : QUrl();
        const QString title = view ? view->property("title").toString() : QString();
        // The course's pages come through the program's own scheme; until
        // the page's own title has loaded, the view names its address.
        if (url.scheme() != QLatin1String("textbook") || title.isEmpty() || title.contains(url.path()))
            return;
        wait->stop();
        say(QStringLiteral("PAGE ") + url.path() + QLatin1Char(' ') + title);
        window->close();
    });
    wait->start(20);
}

void watch()
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [] {
        static bool windowSeen = false;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto *box = qobject_cast<QMessageBox *>(widget)) {
                say(QStringLiteral("BOX ") + box->text());
                box->buttons().constFirst()->click();
                return;
            }
            if (auto *dialog = qobject_cast<QFileDialog *>(widget)) {
                say(QStringLiteral("DIALOG ") + dialog->windowTitle());
                dialog->reject();
                return;
            }
            auto *window = qobject_cast<QMainWindow *>(widget);
            auto *grid = window ? window->findChild<QTableView *>(QStringLiteral("DBGrid1")) : nullptr;
            if (!grid || windowSeen)
                continue;
            windowSeen = true;
            say(QStringLiteral("TITLE ") + window->windowTitle());
            reportRows(grid);
            if (qEnvironmentVariableIsSet("PROBE_OPEN_PAGE"))
                openFirstPage(window, grid);
            else
                window->close();
            return;
        }
    });
    poll->start(20);
}

// Runs when the application object is made.
const bool installed = [] {
    qAddPreRoutine(watch);
    return true;
}();

} // namespace

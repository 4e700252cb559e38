#include "app/startup.h"

#include "admin/IE.h"
#include "admin/admin.h"
#include "admin/autoraize.h"
#include "admin/classresults.h"
#include "admin/flags.h"
#include "admin/modifi.h"
#include "admin/opendialog.h"
#include "admin/packagelist.h"
#include "admin/setup.h"
#include "app/application.h"
#include "app/course.h"
#include "app/errordisplay.h"
#include "controls/form.h"
#include "controls/guard.h"
#include "controls/messagedlg.h"
#include "controls/offmainthread.h"
#include "controls/stylemanager.h"
#include "data/accessimport.h"
#include "data/categories.h"
#include "data/connection.h"
#include "data/courseimport.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/pages.h"
#include "data/publish.h"
#include "data/resultqueue.h"
#include "data/scormexport.h"
#include "data/serveruri.h"
#include "data/settings.h"
#include "data/ziparchive.h"
#include "data/zippackage.h"
#include "reader/main.h"
#include "reader/oprog.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QDBusArgument>
#include <QInputDialog>
#include <QLineEdit>
#include <QLibraryInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <memory>
#include <unistd.h>
#include "data/logging.h"

namespace Startup {

void prepareApplication()
{
    // Chromium's sandbox cannot run as root; only then is it turned off.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // No OpenGL unless the user asks for it: the web engine composites in
    // software, and so does the pane's Qt Quick scene, so no GL driver (tens
    // of MiB, a fifth of a second) is loaded at start-up or with the engine.
    // The attribute stays: the engine reads the shared context when it
    // starts (a null one crashes it), and with no GL integration Qt makes
    // that context as an empty object that loads nothing.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
            qputenv("QT_QUICK_BACKEND", "software");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine reads this once, when it starts.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY") && assistiveTechnologyListens())
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
}

// Pages are exposed to screen readers only while one may listen: the engine's
// accessibility tree costs every page time and memory. Qt's own rule: the
// session's accessibility bus says it is enabled, or the user forces it on.
// No session bus, or one that does not answer in time, means no.
bool assistiveTechnologyListens()
{
    if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        return true;
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return false; // no autolaunch of a bus just to ask
    const QString connectionName = QStringLiteral("textbook-accessibility");
    bool listens = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        const QString service = QStringLiteral("org.a11y.Bus");
        const auto ask = [&bus](const QString &to, const QString &path, const QString &interface, const QString &method,
                                const QString &argument) {
            QDBusMessage question = QDBusMessage::createMethodCall(to, path, interface, method);
            question << argument;
            const QDBusMessage answer = bus.call(question, QDBus::Block, 500);
            return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() ? answer.arguments().constFirst()
                                                                                                 : QVariant();
        };
        // Asked only when running: a call would start the bus's launcher.
        const QString daemon = QStringLiteral("org.freedesktop.DBus");
        if (bus.isConnected() && ask(daemon, QStringLiteral("/org/freedesktop/DBus"), daemon, QStringLiteral("NameHasOwner"), service).toBool()) {
            const QVariant answer = ask(service, QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("GetAll"), QStringLiteral("org.a11y.Status"));
            if (answer.isValid()) {
                const QVariantMap status = qdbus_cast<QVariantMap>(answer);
                listens = status.value(QStringLiteral("IsEnabled")).toBool() || status.value(QStringLiteral("ScreenReaderEnabled")).toBool();
            }
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return listens;
}

void translateQt()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString &name : {QStringLiteral("qtbase_ru"), QStringLiteral("qtwebengine_ru")}) {
        auto *translator = new QTranslator(qApp);
        if (!translator->load(name, folder) || !QCoreApplication::installTranslator(translator))
            delete translator;
    }
}

namespace {

// "Выйти из режима администратора": the next person at the computer has to
// log in again. A change still open in a list of topics is cancelled, after
// a question, so nobody else can finish or save it.
void leaveAdministration()
{
    const auto editing = [] {
        QList<Dataset *> found;
        for (const Category &category : allCategories()) {
            if (Dataset *dataset = DMDB->categoryDataset(category.code); dataset && dataset->isEditing())
                found << dataset;
        }
        return found;
    };
    if (!editing().isEmpty() &&
        !MessageDlg::confirm(QStringLiteral("Изменение в списке тем не сохранено и будет отменено. Выйти из режима администратора?")))
        return;
    logout = false;
    FRMMain->setAdministratorMode(false);
    const auto hide = [](auto &window) {
        if (window.isBuilt())
            window->hide();
    };
    hide(FRMIE);
    hide(FRMModifi);
    hide(FRMAdmin);
    hide(FRMSetup);
    hide(FRMClassResults);
    if (FRMAutoraize.isBuilt())
        FRMAutoraize->forget();
    // Also what a list's open cell handed over as its window closed.
    for (Dataset *dataset : editing())
        dataset->cancel();
}

// The windows ask; the program decides: the administration side opens only
// after the login.
// "Опубликовать учебник на сервере…": the course open, its pages included,
// copied into a database on a server for a whole class.
void publishCourse()
{
    bool given = false;
    const QString uri = QInputDialog::getText(FRMMain, QStringLiteral("Опубликовать учебник на сервере"),
                                              QStringLiteral("Адрес базы данных на сервере (postgresql://пользователь@сервер/база):"),
                                              QLineEdit::Normal, QString(), &given)
                            .trimmed();
    if (!given || uri.isEmpty())
        return;
    if (!ServerUri::isServer(uri))
        throw Error(QStringLiteral("«%1» не является адресом базы данных на сервере (postgresql://…)").arg(uri));
    const Publish::Summary summary = Publish::toServer(DMDB->course(), htmlFolder(), uri);
    MessageDlg::information(QStringLiteral("Учебник опубликован: ") + Publish::describe(summary));
}

// Defined below, with the Access course's use of it.
void showAccessWait(bool waiting);

// A zip that is no package may hold plain pages: offered to "Добавить
// страницы…", unpacked into `work` for it.
void addPagesOf(const QString &file, const QString &work, const QString &why)
{
    if (!MessageDlg::confirm(why + QStringLiteral("\nДобавить страницы HTML из архива в учебник, как «Добавить страницы…»?")))
        return;
    const QString folder = QDir(work).filePath(CourseImport::folderName(file));
    ZipArchive(file).unpack(folder);
    FRMModifi->addPages({folder});
}

// "Импортировать курс…": a package unpacked beside the course's pages (so
// that it is moved, not copied, into them), its items shown to choose from,
// then imported. The unpacked files go when anything stops the import.
void importCourse()
{
    const QString file = OpenDialog::choosePackage(FRMMain);
    if (file.isEmpty())
        return;
    const QString html = htmlFolder();
    QTemporaryDir beside(QFileInfo(QDir::cleanPath(html)).absolutePath() + QStringLiteral("/.textbook-import-XXXXXX"));
    std::unique_ptr<QTemporaryDir> elsewhere;
    if (!beside.isValid())
        elsewhere = std::make_unique<QTemporaryDir>();
    if (!beside.isValid() && !elsewhere->isValid())
        throw Error(QStringLiteral("Не удалось создать временную папку для распаковки курса"));
    const QString work = beside.isValid() ? beside.path() : elsewhere->path();
    showAccessWait(true);
    const auto unpacked = [&] {
        const auto done = qScopeGuard([] { showAccessWait(false); });
        return offMainThread([file, folder = QDir(work).filePath(QStringLiteral("package"))] { return CoursePackage::unpack(file, folder); });
    };
    CoursePackage::Package package;
    try {
        package = unpacked();
    } catch (const ZipPackage::NotAPackage &refusal) {
        addPagesOf(file, work, refusal.message());
        return;
    }
    TFRMPackageList list(package, FRMMain);
    if (list.exec() != QDialog::Accepted)
        return;
    const CourseImport::Result result = CourseImport::import(*DMDB, html, package, list.rows(), list.categories(), file);
    MessageDlg::information(CourseImport::describe(result));
}

// "Экспортировать курс…": the course open as a SCORM 1.2 package for Moodle.
void exportCourse()
{
    QString file = OpenDialog::chooseSaveFile(FRMMain, QStringLiteral("Экспортировать курс"), QStringLiteral("SCORM 1.2 (*.zip)"),
                                              QDir::home().filePath(QStringLiteral("курс.zip")));
    if (file.isEmpty())
        return;
    if (!file.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        file += QStringLiteral(".zip");
    MessageDlg::information(ScormExport::describe(ScormExport::write(*DMDB, file), file));
}

// The title and the about texts as the settings hold them now, the about
// window's whether it is open or not.
void showCourseTexts()
{
    FRMMain->setWindowTitle(Dataset::displayText(readSetting(*DMDB, FM_TITLE)));
    FRMOProg->setTexts(readSetting(*DMDB, FM_NAME_PROG), readSetting(*DMDB, FM_NAME_PR), readSetting(*DMDB, FM_AUHOR), readSetting(*DMDB, FM_YEAR));
}

void connectWindows()
{
    QObject::connect(FRMMain, &TFRMMain::logoutRequested, FRMMain, [] { guarded(leaveAdministration); });
    QObject::connect(FRMMain, &TFRMMain::publishRequested, FRMMain, [] { guarded(publishCourse); });
    QObject::connect(FRMMain, &TFRMMain::importRequested, FRMMain, [] { guarded(importCourse); });
    QObject::connect(FRMMain, &TFRMMain::exportRequested, FRMMain, [] { guarded(exportCourse); });
    FRMAutoraize.setOnBuilt([](TFRMAutoraize *login) {
        QObject::connect(login, &TFRMAutoraize::loggedIn, FRMMain, [] { FRMMain->setAdministratorMode(true); });
    });
    QObject::connect(FRMMain, &TFRMMain::administrationRequested, FRMMain,
                     [] { guarded([] { FormBehaviour::showForm(logout ? static_cast<QWidget *>(FRMAdmin) : FRMAutoraize); }); });
    QObject::connect(FRMMain, &TFRMMain::settingsRequested, FRMMain,
                     [] { guarded([] { FormBehaviour::showForm(logout ? static_cast<QWidget *>(FRMSetup) : FRMAutoraize); }); });
    // A saved title and about texts show at once, the about window's whether
    // it is open or not.
    FRMSetup.setOnBuilt([](TFRMSetup *setup) {
        QObject::connect(setup, &TFRMSetup::updated, setup, [] {
            guarded(showCourseTexts);
        });
    });
}

// A box while an Access course is read or converted, which takes a while.
void showAccessWait(bool waiting)
{
    static QPointer<QProgressDialog> box;
    delete box;
    if (waiting) {
        box = new QProgressDialog(QStringLiteral("Преобразование учебника…"), QString(), 0, 0);
        box->setWindowTitle(MessageDlg::applicationTitle());
        box->show();
    }
}

} // namespace

namespace {

QString copyFolder()
{
    return Publish::copyFolderFor(ServerUri::withoutPassword(Course::database()));
}

// A course on a server is read from its copy in the user's cache, its files
// brought up to date first through the course's own connection; while the
// server cannot be reached the copy is read as it was last, read-only, and
// `notice` says so.
TDMDB *openCourse(QString *notice)
{
    const QString course = Course::database();
    const auto report = [](const Error &error) { ErrorDisplay::show(error); };
    if (!ServerUri::isServer(course))
        return new TDMDB(course, report, nullptr, Course::isReadOnly());
    const QString copy = copyFolder();
    setHtmlFolder(copy + QStringLiteral("/html/"));
    // What goes wrong is shown only once the server has answered: a server
    // away means the copy instead.
    QList<std::exception_ptr> failures;
    auto *opened = new TDMDB(course, [&failures](const Error &) { failures << std::current_exception(); });
    try {
        if (!opened->ADOConnection1->isOpen())
            std::rethrow_exception(failures.value(0));
        for (const std::exception_ptr &failure : std::as_const(failures))
            guarded([&failure] { std::rethrow_exception(failure); });
        Publish::updateCopy(*opened->ADOConnection1, copy);
    } catch (const Error &error) {
        delete opened;
        const QString database = QDir(copy).filePath(QString::fromLatin1(TDMDB::databaseFile));
        // Never read here: there is nothing to show.
        if (!QFileInfo::exists(database))
            throw;
        qCWarning(lcServer, "%s", qPrintable(error.message()));
        *notice = QStringLiteral("Нет связи с сервером: показана сохранённая копия учебника");
        auto *copied = new TDMDB(database, report, nullptr, true);
        copied->setServer(course);
        return copied;
    }
    return opened;
}

// What others change in a course on a server shows here at once: the lists
// (the datasets read them again), the title, the look, the about texts; the
// page open stays as it is, and changed pages are fetched for their next
// opening.
void followServer()
{
    QObject::connect(DMDB, &TDMDB::courseChanged, FRMMain, [] {
        guarded([] {
            showCourseTexts();
            StyleManager::trySetStyle(readSetting(*DMDB, FM_STYLE), true);
        });
    });
    QObject::connect(DMDB, &TDMDB::pagesChanged, FRMMain, [] {
        guarded([] { Publish::updateCopy(*DMDB->ADOConnection1, copyFolder()); });
    });
}

int &copyDelay()
{
    static int milliseconds = 30000;
    return milliseconds;
}

std::unique_ptr<Publish::CatalogueCopy> catalogueCopy;

// The copy's catalogue, read only when a later start finds the server away,
// is written on a thread of its own once the window has been drawn, and
// again a while after changes on the server: never before the first paint
// nor on the window's thread.
void copyCatalogue()
{
    if (!catalogueCopy)
        catalogueCopy = std::make_unique<Publish::CatalogueCopy>(Course::database(), copyFolder());
    catalogueCopy->start();
}

class FirstPaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            deleteLater();
            QTimer::singleShot(0, FRMMain, copyCatalogue);
        }
        return false;
    }
};

void followCatalogue(bool afterFirstPaint)
{
    if (afterFirstPaint)
        FRMMain->installEventFilter(new FirstPaint(FRMMain));
    auto *later = new QTimer(FRMMain);
    later->setObjectName(QStringLiteral("catalogueCopying"));
    later->setSingleShot(true);
    QObject::connect(DMDB, &TDMDB::courseChanged, later, [later] {
        if (!later->isActive())
            later->start(copyDelay());
    });
    QObject::connect(later, &QTimer::timeout, FRMMain, copyCatalogue);
}

// Results of a course on a server that wait for it are sent at start, when
// the server announces a change (it answers again), and every half minute.
void sendResults()
{
    if (DMDB->server().isEmpty())
        return;
    const auto send = [] { ResultQueue::send(*DMDB); };
    auto *timer = new QTimer(FRMMain);
    timer->setObjectName(QStringLiteral("resultSending"));
    timer->setInterval(30000);
    QObject::connect(timer, &QTimer::timeout, FRMMain, send);
    QObject::connect(DMDB, &TDMDB::courseChanged, FRMMain, send);
    timer->start();
    send();
}

int &retryInterval()
{
    static int milliseconds = 10000;
    return milliseconds;
}

// A course opened from its copy because the server was away: the server is
// asked again now and then, one short attempt that holds the window up at
// most two seconds; once it answers, the course is read from it as at a
// start, and the notice goes.
void awaitServer()
{
    auto *retry = new QTimer(FRMMain);
    retry->setInterval(retryInterval());
    QObject::connect(retry, &QTimer::timeout, FRMMain, [retry] {
        const QString course = Course::database();
        if (!Connection::serves(course, 2))
            return;
        retry->stop(); // not again while a failure is shown
        try {
            Publish::updateCopy(course, copyFolder());
            DMDB->switchTo(course, [](const Error &error) { ErrorDisplay::show(error); });
        } catch (const Error &error) {
            qCWarning(lcServer, "%s", qPrintable(error.message()));
            // The user chose not to give the password: the copy for this run.
            if (!Connection::passwordDeclined(course))
                retry->start();
            return;
        }
        retry->deleteLater();
        FRMMain->showServerNotice(QString());
        copyCatalogue();
    });
    retry->start();
}

} // namespace

int serverRetryInterval()
{
    return retryInterval();
}

void setServerRetryInterval(int milliseconds)
{
    retryInterval() = milliseconds;
}

int catalogueCopyDelay()
{
    return copyDelay();
}

void setCatalogueCopyDelay(int milliseconds)
{
    copyDelay() = milliseconds;
}

bool catalogueCopying()
{
    return catalogueCopy && catalogueCopy->isRunning();
}

void createTextbook()
{
    setErrorHook([](const std::exception &error) { ErrorDisplay::show(error); });
    Connection::setAccessQuestion([] {
        return MessageDlg::confirm(QStringLiteral("Этот учебник сохранён в формате Access. Преобразовать его в формат программы?"));
    });
    AccessImport::setWaitNotice(showAccessWait);
    Connection::setPasswordQuestion([](const QString &course) {
        bool given = false;
        const QString password = QInputDialog::getText(QApplication::activeWindow(), QStringLiteral("Подключение к серверу"),
                                                       QStringLiteral("Пароль для учебника «%1»:").arg(course), QLineEdit::Password,
                                                       QString(), &given);
        return given ? password : QString();
    });
    QString notice;
    DMDB = openCourse(&notice);
    // The other windows are built when first used (WindowRef).
    FRMMain = new TFRMMain;
    FRMMain->showServerNotice(notice);
    followServer();
    sendResults();
    if (!notice.isEmpty())
        awaitServer();
    if (!DMDB->server().isEmpty())
        followCatalogue(notice.isEmpty());
    connectWindows();
    StyleManager::trySetStyle(readSetting(*DMDB, FM_STYLE), true);
}

void destroyTextbook()
{
    // A copy being written stops; the copy's catalogue stays as it was.
    catalogueCopy.reset();
    AccessImport::setWaitNotice({});
    FRMAutoraize.release();
    FRMOProg.release();
    FRMIE.release();
    FRMModifi.release();
    FRMAdmin.release();
    FRMSetup.release();
    FRMClassResults.release();
    delete FRMMain;
    FRMMain = nullptr;
    delete DMDB;
    DMDB = nullptr;
}

int run(int &argc, char **argv)
{
    if (argc > 1 && Course::isCommand(QString::fromLocal8Bit(argv[1]))) {
        QCoreApplication tool(argc, argv);
        return Course::runCommand(tool.arguments());
    }
    prepareApplication();
    Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    translateQt();
    if (const int code = Course::openFromArguments(app.arguments()); code >= 0)
        return code;
    try {
        createTextbook();
    } catch (const std::exception &error) {
        ErrorDisplay::showStartupFailure(error);
        destroyTextbook();
        return 1;
    }
    FRMMain->show();
    const int code = app.exec();
    destroyTextbook();
    return code;
}

} // namespace Startup

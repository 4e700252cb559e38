// Start-up, the error display and the rules every window follows.
//
// Start-up runs as a separate process, the way a user starts the program:
// this test executable starts itself again with "--child <scenario>"
// and the child runs Startup::run(), the same function as the program's
// main(). Nobody is there to answer its message boxes, so the child answers
// each with its first button and prints it as one line
// "BOX <caption> | <text> | <buttons>"; the scenario's own lines follow the
// same way. Once the main window shows, the child acts out its scenario and
// closes the main window, which ends the program.
#include "admin/admin.h"
#include "app/errordisplay.h"
#include "app/startup.h"
#include "controls/form.h"
#include "controls/guard.h"
#include "controls/messagedlg.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/settings.h"
#include "reader/main.h"

#include "support/childprocess.h"
#include "support/files.h"
#include "support/fixture.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <grp.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr int cannotChangeUser = 99;
const QString newTitle = QStringLiteral("Лекция 1. Первое знакомство с C++");

// ---- The child: the program itself -----------------------------------------

QString childScenario;

using ChildProcess::say;

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

QString stateName(Dataset::State state)
{
    switch (state) {
    case Dataset::State::Inactive:
        return QStringLiteral("Inactive");
    case Dataset::State::Browse:
        return QStringLiteral("Browse");
    case Dataset::State::Edit:
        return QStringLiteral("Edit");
    case Dataset::State::Insert:
        return QStringLiteral("Insert");
    }
    return {};
}

// What the scenario does once the main window is up; every change runs
// inside the guard, as a button's action would.
void actOnMainWindow()
{
    QStringList visible;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            visible << window->objectName();
    }
    visible.sort();
    say(QStringLiteral("SHOWN ") + visible.join(QLatin1Char(',')));

    if (childScenario == QLatin1String("start")) {
        // Qt's own texts: a line edit's right-click menu.
        QLineEdit edit;
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList items;
        for (const QAction *action : menu->actions()) {
            if (!action->isSeparator())
                items << action->text().section(QLatin1Char('\t'), 0, 0);
        }
        say(QStringLiteral("MENU ") + items.join(QLatin1Char(',')));
        // Another window open does not keep the program alive.
        FormBehaviour::showForm(FRMAdmin);
        say(QStringLiteral("ADMIN ") + (FRMAdmin->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden")));
    } else {
        Dataset *lek = DMDB->ADOQLek;
        say(QStringLiteral("WRITABLE ") + (access("db.mdb", W_OK) == 0 ? QStringLiteral("yes") : QStringLiteral("no")));
        say(QStringLiteral("ID %1").arg(lek->fieldByName(QStringLiteral("id")).asInteger()));
        if (childScenario == QLatin1String("lockedwrite")) {
            say(QStringLiteral("READY"));
            char go[16];
            if (!std::fgets(go, sizeof go, stdin))
                return;
        }
        say(QStringLiteral("WRITING"));
        guarded([lek] {
            lek->edit();
            lek->fieldByName(QStringLiteral("title")).setAsString(newTitle);
            lek->post();
        });
        say(QStringLiteral("STATE ") + stateName(lek->state()) + QLatin1Char(' ') + lek->fieldByName(QStringLiteral("title")).asString());
    }
    FRMMain->close();
}

// Called from the application object's constructor: watches for the main
// window to come up.
void watchForMainWindow()
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (!FRMMain || !FRMMain->isVisible())
            return;
        poll->stop();
        actOnMainWindow();
    });
    poll->start(10);
}

int childMain(char *program, const char *scenario)
{
    // What the program keeps for the user goes to a test folder.
    QStandardPaths::setTestModeEnabled(true);
    childScenario = QString::fromLatin1(scenario);
    MessageDlg::setResponder([](const MessageDlg::Shown &box) {
        QStringList buttons;
        for (MessageDlg::Button button : box.buttons)
            buttons << MessageDlg::buttonText(button);
        say(QStringLiteral("BOX %1 | %2 | %3").arg(box.caption, oneLine(box.text), buttons.join(QLatin1Char(','))));
        return box.buttons.value(0, MessageDlg::Ok);
    });
    qAddPreRoutine(watchForMainWindow);
    // The program takes no arguments.
    int argc = 1;
    char *argv[] = {program, nullptr};
    return Startup::run(argc, argv);
}

// ---- The test's side ------------------------------------------------------

// One run of the program in the current working directory.
class ProgramRun
{
public:
    // `unprivileged`: when the test runs as root, the program runs as user
    // nobody, so that file permissions hold for it as they do for a user.
    explicit ProgramRun(const QString &scenario, bool unprivileged = false)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        if (unprivileged && geteuid() == 0) {
            // Nobody may also be unable to reach the program (a checkout in
            // a folder only root may enter): that too is a machine that does
            // not allow the run.
            const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
            m_process.setChildProcessModifier([program] {
                const gid_t nogroup = 65534;
                if (setgroups(1, &nogroup) != 0 || setgid(65534) != 0 || setuid(65534) != 0 || access(program.constData(), X_OK) != 0)
                    _exit(cannotChangeUser);
            });
        }
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), scenario});
    }

    ~ProgramRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Waits for a line starting with `prefix`; empty when the program ended first.
    QString waitFor(const QString &prefix) { return ChildProcess::waitForLine(m_process, prefix, 60000, &m_lines); }

    void write(const QByteArray &line) { m_process.write(line + '\n'); }

    // Waits for the end; the exit code, or -1 when it crashed or hung.
    int finish()
    {
        if (!m_process.waitForFinished(60000)) {
            m_process.kill();
            m_process.waitForFinished();
            readLines();
            qWarning("the program did not end; its output: %s", qPrintable(m_lines.join(QLatin1Char('\n'))));
            return -1;
        }
        readLines();
        if (m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }

    // The lines read so far that start with `prefix`, without it.
    QStringList lines(const QString &prefix)
    {
        readLines();
        QStringList result;
        for (const QString &line : std::as_const(m_lines)) {
            if (line.startsWith(prefix))
                result << line.mid(prefix.size());
        }
        return result;
    }
    QStringList boxes() { return lines(QStringLiteral("BOX ")); }

private:
    void readLines()
    {
        m_process.setReadChannel(QProcess::StandardOutput);
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine()).chopped(1);
        if (m_process.state() == QProcess::NotRunning && m_process.bytesAvailable() > 0)
            m_lines << QString::fromUtf8(m_process.readAll());
    }

    QProcess m_process;
    QStringList m_lines;
};

// The course with the plain system look, so that only start-up speaks here;
// the looks have tests of their own.
void usePlainLook(const CourseDir &course)
{
    course.exec(QStringLiteral("UPDATE setup SET value = 'Windows' WHERE title = 'FM_STYLE'"));
}

const QString closedSetup = QStringLiteral("ADOQSetup: Cannot perform this operation on a closed dataset.");

// The start-up failure box: the error's class, the module, an address, then the message.
void verifyApplicationError(const QString &box)
{
    static const QRegularExpression pattern(
        QStringLiteral("^Application Error \\| Exception DatabaseError in module tst_startup at [0-9A-F]{8,16}\\.\\\\n(.*) \\| OK$"));
    const QRegularExpressionMatch match = pattern.match(box);
    QVERIFY2(match.hasMatch(), qPrintable(box));
    QCOMPARE(match.captured(1), closedSetup);
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void sampleCourseStartsAndEndsWithTheMainWindow();
    void missingDatabaseEndsTheProgramAndIsNotCreated();
    void unusableFileIsNamedAndLeftAsItWas_data();
    void unusableFileIsNamedAndLeftAsItWas();
    void readOnlyFileOpensAndRefusesAWrite();
    void lockedFileMakesAWriteWaitThenSucceed();
    void pagesAccessibilityOnlyWhenAScreenReaderMayListen_data();
    void pagesAccessibilityOnlyWhenAScreenReaderMayListen();

    void captionIsTheExecutablesName_data();
    void captionIsTheExecutablesName();
    void fullStopIsAddedAfterLaterCharacters_data();
    void fullStopIsAddedAfterLaterCharacters();
    void errorInAnActionIsShownAndTheProgramCarriesOn();

    void onShowRunsOnlyFromHiddenToVisible();
    void windowIsCentredOnceThenStaysWhereLeft();
    void errorInOnShowIsShownAndTheWindowShows();
    void realWindowsHideOnCloseAndRunOnShowOnce();
};

// With no session bus, or one nobody answers on, the pages' accessibility
// stays off (and the asking does not hang); the user's switch turns it on
// whatever the bus. A bus where a screen reader listens is web_a11y's.
void TestStartup::pagesAccessibilityOnlyWhenAScreenReaderMayListen_data()
{
    QTest::addColumn<QByteArray>("bus");
    QTest::addColumn<bool>("alwaysOn");
    QTest::addColumn<bool>("listens");
    QTest::newRow("no session bus") << QByteArray() << false << false;
    QTest::newRow("bus that is not there") << QByteArray("unix:path=/nonexistent/bus") << false << false;
    QTest::newRow("switched on, no bus") << QByteArray() << true << true;
    QTest::newRow("switched on, bus not there") << QByteArray("unix:path=/nonexistent/bus") << true << true;
}

void TestStartup::pagesAccessibilityOnlyWhenAScreenReaderMayListen()
{
    QFETCH(QByteArray, bus);
    QFETCH(bool, alwaysOn);
    QFETCH(bool, listens);
    const QByteArray busBefore = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const bool hadBus = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    const auto restore = qScopeGuard([&] {
        if (hadBus)
            qputenv("DBUS_SESSION_BUS_ADDRESS", busBefore);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    });
    if (bus.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    if (alwaysOn)
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    else
        qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    QCOMPARE(Startup::assistiveTechnologyListens(), listens);
}

void TestStartup::sampleCourseStartsAndEndsWithTheMainWindow()
{
    CourseDir course;
    usePlainLook(course);
    const QByteArray before = contentsOf(course.databasePath());
    ProgramRun run(QStringLiteral("start"));
    QCOMPARE(run.finish(), 0);
    QCOMPARE(run.boxes(), QStringList());
    QCOMPARE(run.lines(QStringLiteral("SHOWN ")), QStringList{QStringLiteral("FRMMain")});
    QCOMPARE(run.lines(QStringLiteral("ADMIN ")), QStringList{QStringLiteral("shown")});
    // Qt's own texts in Russian, whatever the locale.
    QCOMPARE(run.lines(QStringLiteral("MENU ")),
             QStringList{QStringLiteral("&Отменить действие,&Повторить действие,&Вырезать,&Копировать,В&ставить,Удалить,Выделить всё")});
    // Nothing is written at the end.
    QCOMPARE(contentsOf(course.databasePath()), before);
}

void TestStartup::missingDatabaseEndsTheProgramAndIsNotCreated()
{
    CourseDir course(false);
    ProgramRun run(QStringLiteral("start"));
    QCOMPARE(run.finish(), 1);
    QCOMPARE(run.lines(QStringLiteral("SHOWN ")), QStringList());

    const QStringList boxes = run.boxes();
    QCOMPARE(boxes.size(), 6);
    const QString databaseError =
        QStringLiteral("tst_startup | ADOConnection1: Файл базы данных «%1» не найден. | OK").arg(course.databasePath());
    QCOMPARE(boxes.mid(0, 5), QStringList(5, databaseError));
    verifyApplicationError(boxes.at(5));
    QVERIFY(!QFile::exists(course.databasePath()));
    QCOMPARE(QDir(course.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestStartup::unusableFileIsNamedAndLeftAsItWas_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("problem");

    QByteArray access("\x00\x01\x00\x00Standard Jet DB\x00\x01\x00\x00\x00", 24);
    for (int i = 0; access.size() < 4096; ++i)
        access.append(char((i * 37 + 11) % 256));
    const QByteArray sample = contentsOf(QStringLiteral(SAMPLE_DB));
    QVERIFY(sample.size() > 8192);
    const QString notADatabase = QStringLiteral("повреждён или не является базой данных учебника");

    QTest::newRow("an Access file") << access << notADatabase;
    QTest::newRow("text") << QByteArray("Это не база данных.\n") << notADatabase;
    QTest::newRow("truncated") << sample.left(sample.size() / 2) << notADatabase;
    QTest::newRow("empty") << QByteArray() << QStringLiteral("нет таблицы «files»");

    // Databases of another program: made here with SQLite's own tools.
    for (const auto &[tag, schema, missing] :
         {std::tuple{"other tables", "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)", "files"},
          std::tuple{"no settings", "CREATE TABLE files (id INTEGER PRIMARY KEY, title TEXT, filename TEXT, type INTEGER)", "setup"}}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("other.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QString::fromLatin1(schema)));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("maker"));
        QTest::newRow(tag) << contentsOf(path) << QStringLiteral("нет таблицы «%1»").arg(QLatin1String(missing));
    }
}

void TestStartup::unusableFileIsNamedAndLeftAsItWas()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, problem);
    CourseDir course(false);
    writeFile(course.databasePath(), contents);

    ProgramRun run(QStringLiteral("start"));
    QCOMPARE(run.finish(), 1);
    QCOMPARE(run.lines(QStringLiteral("SHOWN ")), QStringList());
    const QStringList boxes = run.boxes();
    QCOMPARE(boxes.size(), 6);
    for (const QString &box : boxes.mid(0, 5)) {
        QVERIFY2(box.startsWith(QStringLiteral("tst_startup | ADOConnection1: ")), qPrintable(box));
        QVERIFY2(box.contains(QStringLiteral("«%1»").arg(course.databasePath())), qPrintable(box));
        QVERIFY2(box.contains(problem), qPrintable(box));
        QCOMPARE(box, boxes.first());
    }
    verifyApplicationError(boxes.at(5));

    QCOMPARE(contentsOf(course.databasePath()), contents);
    QCOMPARE(QDir(course.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("db.mdb")});
}

void TestStartup::readOnlyFileOpensAndRefusesAWrite()
{
    // The program runs as a user who may read the file but not write it.
    CourseDir course;
    usePlainLook(course);
    QVERIFY(QFile::setPermissions(course.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::ExeOther));
    QVERIFY(QFile::setPermissions(course.databasePath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = contentsOf(course.databasePath());

    ProgramRun run(QStringLiteral("write"), true);
    const int exitCode = run.finish();
    if (exitCode == cannotChangeUser)
        QSKIP("this machine does not let the test run the program as another user");
    QCOMPARE(exitCode, 0);
    QCOMPARE(run.lines(QStringLiteral("WRITABLE ")), QStringList{QStringLiteral("no")});
    QCOMPARE(run.lines(QStringLiteral("SHOWN ")), QStringList{QStringLiteral("FRMMain")});

    const QStringList boxes = run.boxes();
    QCOMPARE(boxes.size(), 1);
    const QString prefix = QStringLiteral("tst_startup | ADOQLek: База данных доступна только для чтения («%1»); изменения не сохранены")
                               .arg(course.databasePath());
    QVERIFY2(boxes.first().startsWith(prefix), qPrintable(boxes.first()));
    QVERIFY2(boxes.first().endsWith(QStringLiteral(" | OK")), qPrintable(boxes.first()));
    // The program carried on, with the row still started and the file untouched.
    QCOMPARE(run.lines(QStringLiteral("STATE ")), QStringList{QStringLiteral("Edit ") + newTitle});
    QCOMPARE(contentsOf(course.databasePath()), before);
}

void TestStartup::lockedFileMakesAWriteWaitThenSucceed()
{
    CourseDir course;
    usePlainLook(course);
    ProgramRun run(QStringLiteral("lockedwrite"));
    QVERIFY(!run.waitFor(QStringLiteral("READY")).isEmpty());
    const QString id = run.lines(QStringLiteral("ID ")).value(0);
    QVERIFY(!id.isEmpty());
    {
        // Another program holds the file: no one else may read or write it.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
        other.setDatabaseName(course.databasePath());
        QVERIFY(other.open());
        QSqlQuery lock(other);
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        run.write("go");
        QVERIFY(!run.waitFor(QStringLiteral("WRITING")).isEmpty());
        // Held for a while: the write can only wait, it neither fails nor finishes.
        QTest::qWait(1500);
        QCOMPARE(run.lines(QStringLiteral("STATE ")), QStringList());
        QCOMPARE(run.boxes(), QStringList());
        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other program"));

    QCOMPARE(run.finish(), 0);
    QCOMPARE(run.boxes(), QStringList());
    QCOMPARE(run.lines(QStringLiteral("STATE ")), QStringList{QStringLiteral("Browse ") + newTitle});
    QCOMPARE(course.scalar(QStringLiteral("SELECT title FROM files WHERE id = ?"), {id}), newTitle);
}

void TestStartup::captionIsTheExecutablesName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("caption");
    QTest::newRow("plain") << "/opt/kurs/textbook"
                           << "textbook";
    QTest::newRow("extension") << "C:/Kurs/TextBook.EXE"
                               << "Textbook";
    QTest::newRow("cut at the first full stop") << "/opt/MY.KURS.v2.exe"
                                                << "My";
    QTest::newRow("first letter kept as it is") << "/opt/uCHEBNIK"
                                                << "uchebnik";
    QTest::newRow("Cyrillic") << "/opt/УЧЕБНИК.exe"
                              << "Учебник";
    QTest::newRow("no directory") << "tst_startup"
                                  << "tst_startup";
}

void TestStartup::captionIsTheExecutablesName()
{
    QFETCH(QString, path);
    QFETCH(QString, caption);
    QCOMPARE(MessageDlg::titleOf(path), caption);
}

void TestStartup::fullStopIsAddedAfterLaterCharacters_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Field 'x' not found"
                            << "Field 'x' not found.";
    QTest::newRow("Cyrillic") << "Файл не найден"
                              << "Файл не найден.";
    QTest::newRow("digit") << "Код 26"
                           << "Код 26.";
    QTest::newRow("question mark sorts after") << "Удалить?"
                                               << "Удалить?.";
    QTest::newRow("full stop") << "Готово."
                               << "Готово.";
    QTest::newRow("exclamation sorts before") << "Внимание!"
                                              << "Внимание!";
    QTest::newRow("closing bracket sorts before") << "Ошибка (11)"
                                                  << "Ошибка (11)";
    QTest::newRow("closing guillemet sorts after") << "Нет «files»"
                                                   << "Нет «files».";
    QTest::newRow("empty") << ""
                           << "";
}

void TestStartup::fullStopIsAddedAfterLaterCharacters()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorDisplay::withFullStop(message), shown);
}

namespace {

// A window with one action, connected the way every window connects its own.
class Actions : public QObject
{
public:
    int started = 0;
    void Button1Click()
    {
        ++started;
        throw DatabaseError(QStringLiteral("ADOQLek"), QStringLiteral("Field 'x' not found"));
    }
};

} // namespace

void TestStartup::errorInAnActionIsShownAndTheProgramCarriesOn()
{
    DialogRecorder dialogs;
    QPushButton button(QStringLiteral("Button1"));
    Actions actions;
    connectAction(&button, &QPushButton::clicked, &actions, &Actions::Button1Click);
    button.show();

    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(actions.started, 2);
    QCOMPARE(dialogs.shown().size(), 2);
    const MessageDlg::Shown &box = dialogs.shown().first();
    QCOMPARE(box.kind, MessageDlg::Error);
    QCOMPARE(box.caption, QStringLiteral("tst_startup"));
    QCOMPARE(box.text, QStringLiteral("ADOQLek: Field 'x' not found."));
    QCOMPARE(box.buttons, QList<MessageDlg::Button>{MessageDlg::Ok});
    QVERIFY(button.isVisible());
}

void TestStartup::onShowRunsOnlyFromHiddenToVisible()
{
    QWidget window;
    int shows = 0;
    new FormBehaviour(&window, [&] { ++shows; });
    FormBehaviour::showForm(&window);
    QCOMPARE(shows, 1);
    FormBehaviour::showForm(&window);
    QCOMPARE(shows, 1);
    window.close();
    QVERIFY(!window.isVisible());
    QCOMPARE(shows, 1);
    FormBehaviour::showForm(&window);
    QCOMPARE(shows, 2);
}

void TestStartup::windowIsCentredOnceThenStaysWhereLeft()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.resize(300, 200);
    new FormBehaviour(&window, {});
    FormBehaviour::showForm(&window);
    QVERIFY2((window.geometry().center() - area.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(window.x()).arg(window.y())));

    const QPoint moved = area.topLeft() + QPoint(17, 23);
    window.move(moved);
    window.close();
    FormBehaviour::showForm(&window);
    QCOMPARE(window.pos(), moved);
}

void TestStartup::errorInOnShowIsShownAndTheWindowShows()
{
    // With no database the data module's datasets are closed.
    CourseDir course(false);
    DataModule module;
    QCOMPARE(module.reported.size(), 5);
    DialogRecorder dialogs;
    QWidget window;
    new FormBehaviour(&window, [&] { window.setWindowTitle(readSetting(*DMDB, FM_TITLE)); });

    FormBehaviour::showForm(&window);
    QVERIFY(window.isVisible());
    QCOMPARE(dialogs.texts(), QStringList{closedSetup});
}

void TestStartup::realWindowsHideOnCloseAndRunOnShowOnce()
{
    CourseDir course;
    usePlainLook(course);
    DialogRecorder dialogs;
    Textbook textbook;
    QPointer<TFRMAdmin> admin = FRMAdmin.get();
    FormBehaviour::showForm(admin);
    QVERIFY(admin->isVisible());
    QTest::keyClick(admin, Qt::Key_Escape);
    QVERIFY(admin->isVisible());
    admin->close();
    QVERIFY(admin);
    QVERIFY(!admin->isVisible());
    QVERIFY(!FRMMain->isVisible());

    // The main window's on-show action sets its caption: it runs when the
    // window comes up, not again while it is up.
    writeSetting(*DMDB, FM_TITLE, QStringLiteral("Первый заголовок"));
    FormBehaviour::showForm(FRMMain);
    QCOMPARE(FRMMain->windowTitle(), QStringLiteral("Первый заголовок"));
    writeSetting(*DMDB, FM_TITLE, QStringLiteral("Второй заголовок"));
    FormBehaviour::showForm(FRMMain);
    QCOMPARE(FRMMain->windowTitle(), QStringLiteral("Первый заголовок"));
    FRMMain->hide();
    FormBehaviour::showForm(FRMMain);
    QCOMPARE(FRMMain->windowTitle(), QStringLiteral("Второй заголовок"));
    FRMMain->hide();
    QCOMPARE(dialogs.texts(), QStringList());
}

int main(int argc, char *argv[])
{
    if (ChildProcess::isChild(argc, argv) && argc >= 3)
        return childMain(argv[0], argv[2]);
    QApplication app(argc, argv);
    TestStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"

// The installed program: `cmake --install` into a temporary prefix, the
// files where the desktop and the package expect them, and the installed
// program run on the installed sample course and on course folders given
// on its command line. The program runs unchanged; a probe loaded with
// LD_PRELOAD (installprobe.cpp) reports what it shows and answers its boxes.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What one run of the program left behind.
struct Run
{
    // Stays -1 when the program crashed or had to be killed, so a test that expects 0 or 1 fails
    // then too.
    int exitCode = -1;
    QStringList lines;
    // Picks the lines of one kind and cuts off their tag: with the prefix "ROW ", the line "ROW
    // Networks" gives "Networks". Order and duplicates are kept. An empty result means nothing of
    // that kind was reported, which several tests rely on.
    QStringList starting(const QString &prefix) const
    {
        QStringList result;
        for (const QString &line : lines) {
            if (line.startsWith(prefix))
                result << line.mid(prefix.size());
        }
        return result;
    }
};

// Values of the installed sample course, read from its database.
QStringList query(const QString &database, const QString &sql)
{
    QStringList values;
    {
        // The inner block ends the lives of the connection object and the query before
        // removeDatabase() runs; Qt warns about a connection still in use otherwise. Removing it
        // frees the fixed name for the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("expected"));
        db.setDatabaseName(database);
        // Has to be set before open(). Read-only, SQLite neither changes the installed sample nor
        // creates a file where there is none.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // A database that does not open, or a statement that fails, gives an empty list and no
        // error of its own.
        if (db.open()) {
            QSqlQuery q(sql, db);
            while (q.next())
                values << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("expected"));
    return values;
}

} // namespace

// Installs once, then runs the installed program again and again. The prefix and the home
// directory are shared by the tests, so settings written by one run are still there in the next; a
// test that depends on them first puts them in the state it needs.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filesLieWhereTheDesktopLooks_data();
    void filesLieWhereTheDesktopLooks();
    void desktopEntryAndMetainfoValidate();
    void installedProgramShowsTheSampleCourse();
    void desktopEntryReopensTheLastCourse();
    void desktopEntryAsksForACourseWhenThereIsNone();
    void unusableCourseFolderIsNamed_data();
    void unusableCourseFolderIsNamed();
    void noArgumentStillReadsTheWorkingDirectory();

private:
    // With openPage the probe is told, through PROBE_OPEN_PAGE, to open a page as well.
    Run runProgram(const QStringList &arguments, const QString &workingDirectory = QDir::tempPath(), bool openPage = false);
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

    QTemporaryDir m_prefix;
    QTemporaryDir m_home;
    // Set in initTestCase(), which Qt Test runs before the first data function, so the data rows
    // can use it.
    QString m_sample;
};

void TestInstall::initTestCase()
{
    // A failed check in this function makes Qt Test skip the tests that follow, as they have
    // nothing to run on.
    QVERIFY(m_prefix.isValid() && m_home.isValid());
    QProcess install;
    // Puts error output into what readAll() returns, so the failure message below shows why cmake
    // stopped.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(BUILD_DIR), QStringLiteral("--prefix"), m_prefix.path()});
    // False when cmake cannot be started or takes more than two minutes; the exit code is looked
    // at only after this.
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    m_sample = installed(QStringLiteral("share/textbook/sample"));
}

void TestInstall::filesLieWhereTheDesktopLooks_data()
{
    QTest::addColumn<QString>("path");
    const QString id = QStringLiteral(APP_ID);
    // The path serves as row name and value, so a failure names the file that is absent.
    for (const char *path : {"lib/textbook/textbook", "lib/textbook/libtextbookweb.so", "share/textbook/sample/db.mdb",
                             "share/textbook/sample/html/lectures/lecture1.html", "share/doc/textbook/copyright"})
        QTest::newRow(path) << QString::fromLatin1(path);
    QTest::newRow("desktop entry") << QStringLiteral("share/applications/%1.desktop").arg(id);
    QTest::newRow("metainfo") << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(id);
    QTest::newRow("scalable icon") << QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(id);
    // arg() replaces both places of %1 at once: 16 gives "16x16", and the id then fills %2.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        QTest::addRow("icon %d", size) << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(id);
}

void TestInstall::filesLieWhereTheDesktopLooks()
{
    QFETCH(QString, path);
    const QFileInfo info(installed(path));
    // An empty file counts as not installed.
    QVERIFY2(info.isFile() && info.size() > 0, qPrintable(info.filePath()));
    if (path.endsWith(QLatin1String(".png"))) {
        // The size comes from the fourth part of the path: in "share/icons/hicolor/48x48/apps/..."
        // section 3 is "48x48", and the text before the "x" gives 48. An image that cannot be
        // decoded has size 0x0 and fails the comparison.
        const int size = path.section(QLatin1Char('/'), 3, 3).section(QLatin1Char('x'), 0, 0).toInt();
        QCOMPARE(QImage(info.filePath()).size(), QSize(size, size));
    }
}

void TestInstall::desktopEntryAndMetainfoValidate()
{
    const QString id = QStringLiteral(APP_ID);
    // In each list the first entry is the program and the rest are its arguments. With --no-net
    // appstreamcli does not check web addresses, so the result does not depend on a connection.
    const QList<QStringList> checks = {
        {QStringLiteral("desktop-file-validate"), installed(QStringLiteral("share/applications/%1.desktop").arg(id))},
        {QStringLiteral("appstreamcli"), QStringLiteral("validate"), QStringLiteral("--no-net"),
         installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(id))}};
    for (const QStringList &check : checks) {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(check.first(), check.mid(1));
        // A validator that is not installed ends here as a failure, not as a skipped test.
        QVERIFY2(tool.waitForFinished(60000), qPrintable(check.first() + QStringLiteral(" did not run")));
        QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0, tool.readAll().constData());
    }
}

// Starts the installed program with the probe loaded, waits for its end and returns the probe's
// report. It checks nothing itself; judging the result is left to the caller.
Run TestInstall::runProgram(const QStringList &arguments, const QString &workingDirectory, bool openPage)
{
    QProcess program;
    // The environment set below replaces the inherited one entirely, so it starts as a copy and
    // keeps PATH and the rest.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(INSTALL_PROBE));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The person's own settings (the course opened last) in a home of the test's.
    environment.insert(QStringLiteral("HOME"), m_home.path());
    // HOME alone is not enough: where the session sets XDG_CONFIG_HOME, it takes precedence over
    // the .config folder in the home directory.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    if (openPage)
        environment.insert(QStringLiteral("PROBE_OPEN_PAGE"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(workingDirectory);
    program.start(installed(QStringLiteral("bin/textbook")), arguments);
    Run run;
    // After two minutes the program is killed. The second wait lets the process really end, so
    // that its exit status below is that of the kill.
    if (!program.waitForFinished(120000)) {
        program.kill();
        program.waitForFinished();
    }
    // Titles and messages are Cyrillic, hence UTF-8. The part after the last line break is empty
    // and is dropped.
    run.lines = QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // An exit code means something only after a normal end. Otherwise it stays -1, and the last
    // 3000 bytes of the error output go to the test log.
    if (program.exitStatus() == QProcess::NormalExit)
        run.exitCode = program.exitCode();
    else
        qWarning("the program crashed or hung: %s", program.readAllStandardError().right(3000).constData());
    return run;
}

void TestInstall::installedProgramShowsTheSampleCourse()
{
    const Run run = runProgram({m_sample}, QDir::tempPath(), true);
    QCOMPARE(run.exitCode, 0);
    const QString database = m_sample + QStringLiteral("/db.mdb");
    // Whole lists are compared, so a title reported twice fails as well.
    QCOMPARE(run.starting(QStringLiteral("TITLE ")), query(database, QStringLiteral("SELECT value FROM setup WHERE title = 'FM_TITLE'")));
    // The order counts too: the rows must appear by id, as in the query.
    QCOMPARE(run.starting(QStringLiteral("ROW ")), query(database, QStringLiteral("SELECT title FROM files WHERE type = 1 ORDER BY id")));
    // No html/ beside the installed program: the pages come from the course.
    const QString first = query(database, QStringLiteral("SELECT filename FROM files WHERE type = 1 ORDER BY id")).value(0);
    // If the query found nothing, the name is empty, the path is the html folder itself, and
    // open() fails.
    QFile page(m_sample + QStringLiteral("/html/") + first);
    QVERIFY(page.open(QIODevice::ReadOnly));
    // The dot does not match a line break, so the title has to stand on one line of the page.
    // Without a match the captured text is empty and the next check stops the test.
    const QString title = QRegularExpression(QStringLiteral("<title>(.*)</title>")).match(QString::fromUtf8(page.readAll())).captured(1);
    QVERIFY(!title.isEmpty());
    // A page lecture1.html titled "Networks" is reported as "/lecture1.html Networks".
    QCOMPARE(run.starting(QStringLiteral("PAGE ")), QStringList{QLatin1Char('/') + first + QLatin1Char(' ') + title});
    QCOMPARE(run.starting(QStringLiteral("BOX ")), QStringList());
}

void TestInstall::desktopEntryReopensTheLastCourse()
{
    // This run is what makes the sample the course opened last; the next one finds it because both
    // use the same home.
    QCOMPARE(runProgram({m_sample}).exitCode, 0);
    const Run run = runProgram({QStringLiteral("--last-course")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.starting(QStringLiteral("DIALOG ")), QStringList());
    QCOMPARE(run.starting(QStringLiteral("TITLE ")),
             query(m_sample + QStringLiteral("/db.mdb"), QStringLiteral("SELECT value FROM setup WHERE title = 'FM_TITLE'")));
}

void TestInstall::desktopEntryAsksForACourseWhenThereIsNone()
{
    // Forgets the course that earlier runs opened, so the result does not depend on the order of
    // the tests.
    QDir(m_home.filePath(QStringLiteral("config"))).removeRecursively();
    const Run run = runProgram({QStringLiteral("--last-course")});
    // Cancelled: the program ends without a word and without a window.
    QCOMPARE(run.starting(QStringLiteral("DIALOG ")), QStringList{QStringLiteral("Выберите папку курса")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.starting(QStringLiteral("TITLE ")), QStringList());
    QCOMPARE(run.starting(QStringLiteral("BOX ")), QStringList());
}

void TestInstall::unusableCourseFolderIsNamed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("box");
    const QString missing = QDir::tempPath() + QStringLiteral("/нет такой папки");
    // A folder that exists but holds no db.mdb, unlike the missing one above.
    const QString html = m_sample + QStringLiteral("/html");
    QTest::newRow("no such folder") << QStringList{missing} << QStringLiteral("Папка курса «%1» не найдена.").arg(missing);
    QTest::newRow("a file, not a folder") << QStringList{m_sample + QStringLiteral("/db.mdb")}
                                          << QStringLiteral("Папка курса «%1/db.mdb» не найдена.").arg(m_sample);
    QTest::newRow("no database in it") << QStringList{html} << QStringLiteral("В папке курса «%1» нет файла базы данных db.mdb.").arg(html);
    // The folder is usable by itself; given twice, it is refused for the number of arguments.
    QTest::newRow("two folders") << QStringList{m_sample, m_sample}
                                 << QStringLiteral("Укажите одну папку курса, например: textbook ~/Курсы/Сети.");
}

void TestInstall::unusableCourseFolderIsNamed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, box);
    const Run run = runProgram(arguments);
    // Exactly one box with this text: a second message after it would fail the test.
    QCOMPARE(run.starting(QStringLiteral("BOX ")), QStringList{box});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.starting(QStringLiteral("TITLE ")), QStringList());
}

void TestInstall::noArgumentStillReadsTheWorkingDirectory()
{
    // A folder without db.mdb: the database errors, then the start-up failure.
    QTemporaryDir empty;
    const Run run = runProgram({}, empty.path());
    const QStringList boxes = run.starting(QStringLiteral("BOX "));
    // The number is exact, so an error box added or lost in the program's start-up shows here.
    QCOMPARE(boxes.size(), 6);
    QVERIFY2(boxes.last().startsWith(QLatin1String("Exception DatabaseError in module textbook")), qPrintable(boxes.last()));
    QCOMPARE(run.exitCode, 1);
    // SQLite can create an empty database file when it opens a missing one; the folder must stay
    // as it was.
    QVERIFY(QDir(empty.path()).isEmpty());
}

// No GUI application is needed here: the windows belong to the child process, and QImage works
// without one.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"

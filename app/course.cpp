/*
 * Turns the command line into the course a run opens, and carries out the console commands.
 * openFromArguments() tells the last course, a server, a package and a folder apart, in that
 * order. Its result is process-wide state: the chosen database, the working directory, the html
 * folder and the remembered course. For a folder or a package the database stays a relative file
 * name, so the working directory decides which file it means. The commands take a separate path
 * through runCommand() and report to the console instead of a window.
 */
#include "app/course.h"

#include "app/errordisplay.h"
#include "data/courseimport.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/pages.h"
#include "data/publish.h"
#include "data/scormexport.h"
#include "data/serveruri.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

namespace {

const QString databaseName = QString::fromLatin1(TDMDB::databaseFile);
const QString lastCourseKey = QStringLiteral("lastCourse");
const QString lastCourseOption = QStringLiteral("--last-course");
const QString publishOption = QStringLiteral("--publish");
const QString exportOption = QStringLiteral("--export");
const QString importOption = QStringLiteral("--import");
const QString exportScormOption = QStringLiteral("--export-scorm");

// The person's own settings (~/.config/textbook/textbook.conf), never the
// course's database.
QSettings userSettings()
{
    return QSettings(QStringLiteral("textbook"), QStringLiteral("textbook"));
}

// What is wrong with `folder` as a course folder; empty text when nothing.
QString problemWith(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return QStringLiteral("Папка курса «%1» не найдена").arg(QDir::toNativeSeparators(folder));
    // Files inside a folder can be reached only with the execute right on it. Tested before the
    // database, so that a closed folder is not reported as one without a database file.
    if (!info.isReadable() || !info.isExecutable())
        return QStringLiteral("Нет доступа к папке курса «%1»").arg(QDir::toNativeSeparators(folder));
    if (!QFileInfo(QDir(folder).filePath(databaseName)).isFile())
        return QStringLiteral("В папке курса «%1» нет файла базы данных %2").arg(QDir::toNativeSeparators(folder), databaseName);
    return {};
}

void reportProblem(const QString &text)
{
    ErrorDisplay::show(Error(text));
}

// The folder of the sample course the package installs, if it is there.
QString installedSample()
{
    // The macro is a string literal joined to "/" at compile time; cleanPath() then resolves any
    // ".." in the result, as "/a/bin/../share" becomes "/a/share".
    const QString folder = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" TEXTBOOK_SAMPLE_FROM_PROGRAM));
    return QFileInfo(folder).isDir() ? folder : QString();
}

QString askForFolder()
{
    const QString start = installedSample().isEmpty() ? QDir::homePath() : installedSample();
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), QStringLiteral("Выберите папку курса"), start);
}

// The course a run opens: its database file, relative to the working
// directory, or a server's URI.
QString &chosenDatabase()
{
    // Handed out by reference: an assignment to the result changes the course for the whole run.
    static QString database = databaseName;
    return database;
}

void open(const QString &folder)
{
    // Resolved before the working directory changes. From /home/u the argument "Nets" means
    // /home/u/Nets; resolved afterwards it would become /home/u/Nets/Nets.
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    QDir::setCurrent(absolute);
    // An html folder beside the program takes precedence over the course's own.
    if (!QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/html")).isDir())
        setHtmlFolder(absolute + QStringLiteral("/html/"));
    // Stored as an absolute path, so it still holds when the next run starts in another directory.
    userSettings().setValue(lastCourseKey, absolute);
}

// The course opened last, or one the person picks; asked again after an
// unusable folder.
int openLastOrChosen()
{
    // The setting holds either a folder or a server's URI, and the URI must be recognised before
    // the folder checks, which it would fail.
    QString folder = userSettings().value(lastCourseKey).toString();
    if (ServerUri::isServer(folder)) {
        chosenDatabase() = folder;
        return -1;
    }
    // A remembered folder that has become unusable is passed over without a message and leads to
    // the dialog. Only a folder picked there is reported before asking again. Cancelling gives
    // exit code 0, an ordinary end.
    if (folder.isEmpty() || !problemWith(folder).isEmpty()) {
        for (;;) {
            folder = askForFolder();
            if (folder.isEmpty())
                return 0;
            const QString problem = problemWith(folder);
            if (problem.isEmpty())
                break;
            reportProblem(problem);
        }
    }
    open(folder);
    return -1;
}

// `--import FILE FOLDER`.
int importPackage(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    // Four counts the program's name, the option and its two operands. Wrong usage ends with 2, a
    // failed import with 1.
    if (arguments.size() != 4) {
        err << QStringLiteral("Использование: textbook --import ФАЙЛ ПАПКА") << Qt::endl;
        return 2;
    }
    try {
        out << CourseImport::describe(CourseImport::intoFolder(arguments.at(2), arguments.at(3))) << Qt::endl;
    } catch (const Error &error) {
        err << error.message() << Qt::endl;
        return 1;
    }
    return 0;
}

// `--export-scorm FOLDER OUT.zip`: the course folder as a SCORM 1.2 package.
int exportScorm(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    // The same count and exit codes as in importPackage().
    if (arguments.size() != 4) {
        err << QStringLiteral("Использование: textbook --export-scorm ПАПКА КУРС.zip") << Qt::endl;
        return 2;
    }
    try {
        const ScormExport::Summary summary = ScormExport::writeFolder(arguments.at(2), arguments.at(3));
        out << ScormExport::describe(summary, arguments.at(3)) << Qt::endl;
    } catch (const Error &error) {
        err << error.message() << Qt::endl;
        return 1;
    }
    return 0;
}

// A package given for a course: opened from its course folder in the
// cache, read-only.
bool isPackage(const QString &argument)
{
    // suffix() is the part after the last dot, and lower case makes "Course.ZIP" count too. A
    // folder named "x.zip" fails the isFile() test and is treated as a course folder.
    const QString suffix = QFileInfo(argument).suffix().toLower();
    return QFileInfo(argument).isFile() &&
        (suffix == QLatin1String("zip") || suffix == QLatin1String("chm") || suffix == QLatin1String("epub"));
}

} // namespace

namespace Course {

QString database()
{
    return chosenDatabase();
}

bool isReadOnly()
{
    // A package opened directly: its converted course is only read.
    const QString database = chosenDatabase();
    // A relative database name is resolved against the working directory, so the answer holds only
    // once the course has been opened. The added slash keeps out siblings: with the cache in
    // /c/books, /c/books/a/db.mdb matches and /c/books-old/db.mdb does not.
    return !ServerUri::isServer(database) &&
        QFileInfo(database).absoluteFilePath().startsWith(CourseImport::cacheFolder() + QLatin1Char('/'));
}

bool isCommand(const QString &argument)
{
    return argument == publishOption || argument == exportOption || argument == importOption || argument == exportScormOption;
}

int runCommand(const QStringList &arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // value() gives empty text when there is no such argument, where at() would be out of range.
    if (arguments.value(1) == importOption)
        return importPackage(arguments, out, err);
    if (arguments.value(1) == exportScormOption)
        return exportScorm(arguments, out, err);
    // Whatever is left and is not a publish is run as an export, so the caller must ask
    // isCommand() first.
    const bool publishing = arguments.value(1) == publishOption;
    if (arguments.size() != 4) {
        err << (publishing ? QStringLiteral("Использование: textbook --publish ПАПКА postgresql://…")
                           : QStringLiteral("Использование: textbook --export postgresql://… ПАПКА"))
            << Qt::endl;
        return 2;
    }
    try {
        if (publishing) {
            // Both directions take the source first: a folder and then a URI here, a URI and then
            // a folder for the export.
            const Publish::Summary summary = Publish::toServer(arguments.at(2), arguments.at(3));
            out << QStringLiteral("Учебник опубликован: ") << Publish::describe(summary) << Qt::endl;
        } else {
            Publish::toFolder(arguments.at(2), arguments.at(3));
            out << QStringLiteral("Учебник записан в папку «%1»").arg(QDir::toNativeSeparators(arguments.at(3))) << Qt::endl;
        }
    } catch (const Error &error) {
        err << error.message() << Qt::endl;
        return 1;
    }
    return 0;
}

void choose(const QString &database)
{
    // Only the database changes; the working directory, the html folder and the remembered course
    // stay as they were.
    chosenDatabase() = database;
}

int openFromArguments(const QStringList &arguments)
{
    // Nothing is set up here: the database name keeps its default and is looked up in the current
    // working directory.
    if (arguments.size() <= 1)
        return -1;
    // The desktop entry gives a package after --last-course.
    if (arguments.size() == 3 && arguments.at(1) == lastCourseOption && isPackage(arguments.at(2)))
        return openFromArguments({arguments.at(0), arguments.at(2)});
    if (arguments.size() > 2) {
        reportProblem(QStringLiteral("Укажите одну папку курса, например: textbook ~/Курсы/Сети"));
        return 1;
    }
    const QString argument = arguments.at(1);
    if (argument == lastCourseOption)
        return openLastOrChosen();
    if (ServerUri::isServer(argument)) {
        // This run uses the full address, password included.
        chosenDatabase() = argument;
        // Remembered without any password the address holds.
        userSettings().setValue(lastCourseKey, ServerUri::withoutPassword(argument));
        return -1;
    }
    if (isPackage(argument)) {
        try {
            // Called before the working directory changes, so a relative package path still means
            // what the user typed. The course is not remembered, and --last-course goes on opening
            // the one before it.
            const QString folder = CourseImport::cachedCourse(argument);
            QDir::setCurrent(folder);
            setHtmlFolder(folder + QStringLiteral("/html/"));
        } catch (const Error &error) {
            reportProblem(error.message());
            return 1;
        }
        return -1;
    }
    if (const QString problem = problemWith(argument); !problem.isEmpty()) {
        reportProblem(problem);
        return 1;
    }
    open(argument);
    return -1;
}

} // namespace Course

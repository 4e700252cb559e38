/*
 * Turns a course package into page files and catalogue entries, either in a course already open or
 * in a course folder made for it. intoFolder runs the whole path: it unpacks into a temporary
 * folder, makes a course there if one is needed, flattens the items with rowsOf, hands them to
 * import and renames a new course into place. import checks its rows before it touches the disk,
 * then moves the files, then adds the entries, so that a failure can be undone by deleting one
 * folder. cachedCourse calls intoFolder with a folder named by a hash.
 */
#include "data/courseimport.h"

#include "data/connection.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/pageimport.h"
#include "data/password.h"
#include "data/settings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <optional>

namespace CourseImport {

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Copies the folder tree `from` into `to` (made); files only, as unpacked.
void copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        throw Error(QStringLiteral("Не удалось создать папку «%1»").arg(shown(to)));
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QFileInfo info = it.fileInfo();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        // A link is neither copied nor followed: the iterator is not given FollowSymlinks.
        if (info.isSymLink())
            continue;
        if (info.isDir()) {
            if (!QDir().mkpath(target))
                throw Error(QStringLiteral("Не удалось создать папку «%1»").arg(shown(target)));
        } else if (!QFile::copy(source, target)) {
            throw Error(QStringLiteral("Не удалось записать файл «%1»").arg(shown(target)));
        }
    }
}

// The unpacked folder to `target`: renamed when on the same disk, else
// copied and the unpacked folder removed after.
void moveTree(const QString &from, const QString &to)
{
    // A rename is one step and cannot leave half a tree behind; when it fails, for whatever
    // reason, copying is tried.
    if (QDir().rename(from, to))
        return;
    try {
        copyTree(from, to);
    } catch (...) {
        // This deletes the target whole, so `to` must not exist before the call; import takes it
        // from freeFolder.
        QDir(to).removeRecursively();
        throw;
    }
    QDir(from).removeRecursively();
}

// A Cyrillic letter in Latin ones ("" for ъ and ь); nothing for any other.
std::optional<QString> transliterated(QChar letter)
{
    // The string and the array are matched by position: "ж" is at index 7 and so is "zh". A letter
    // added to one needs its text at the same place in the other.
    static const QString cyrillic = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    static const char *const latin[] = {"a", "b", "v", "g", "d", "e",  "e",  "zh", "z",  "i",    "y", "k", "l", "m", "n",  "o", "p",
                                        "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "",  "y", "",  "e", "yu", "ya"};
    const qsizetype at = cyrillic.indexOf(letter.toLower());
    if (at < 0)
        return std::nullopt;
    const QString text = QString::fromLatin1(latin[at]);
    // Only the first Latin letter is raised, so "Щ" gives "Shch". The test for empty text keeps
    // at(0) off the empty texts of "Ъ" and "Ь".
    return letter.isUpper() && !text.isEmpty() ? text.at(0).toUpper() + text.mid(1) : text;
}

} // namespace

QString describe(const Result &result)
{
    QString text = QStringLiteral("Импортировано записей: %1 (скрытых: %2; файлы в html/%3)")
                       .arg(result.entries)
                       .arg(result.hidden)
                       .arg(result.folder);
    if (!result.password.isEmpty())
        text += QStringLiteral("\nВход администратора нового учебника: admin, пароль %1 (смените его в настройках учебника)")
                    .arg(result.password);
    return text;
}

QList<Row> rowsOf(const CoursePackage::Package &package)
{
    QList<Row> rows;
    // For a heading "Часть 1", a page "Глава" below it and a page "Раздел" below that, the list
    // grows to "Часть 1 › " and then "— ", and the third title reads "Часть 1 › — Раздел".
    QStringList prefixes; // what each open ancestor, by depth, puts before its children's titles
    int top = -1;
    for (const CoursePackage::Item &item : package.items) {
        // A first item deeper than 0 starts a group too, so a row's `top` is never -1.
        if (item.depth == 0 || top < 0)
            ++top;
        // Cuts the list back to the item's ancestors. A depth that skips levels is held to the
        // prefixes there are: depth 3 right after a single top-level item counts as 1 here, while
        // row.depth keeps the package's number.
        prefixes.resize(qBound(0, item.depth, int(prefixes.size())));
        Row row;
        row.title = prefixes.join(QString()) + item.title;
        row.page = item.page;
        row.depth = item.depth;
        row.hidden = item.hidden;
        row.top = top;
        rows << row;
        prefixes << (item.page.isEmpty() ? item.title + QStringLiteral(" › ") : QStringLiteral("— "));
    }
    return rows;
}

int topCount(const QList<Row> &rows)
{
    // `top` never falls from one row to the next, so the last row holds the highest index. This
    // needs the rows in the order rowsOf gave them.
    return rows.isEmpty() ? 0 : rows.constLast().top + 1;
}

QString folderName(const QString &file)
{
    QString name;
    // The base name runs to the last dot, and a run of other characters makes a single dash: "Курс
    // v1.2.zip" becomes "Kurs-v1-2".
    for (const QChar c : QFileInfo(file).completeBaseName()) {
        if (c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')))
            name += c;
        else if (const std::optional<QString> latin = transliterated(c))
            name += *latin;
        else if (!name.endsWith(QLatin1Char('-')))
            name += QLatin1Char('-');
    }
    // No dash at the ends: the name never reads as an option.
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('-')))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("package") : name;
}

QString freeFolder(const QString &html, const QString &name)
{
    // With "kurs" and "kurs-2" taken the answer is "kurs-3". A plain file of that name counts as
    // taken too.
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? name : QStringLiteral("%1-%2").arg(name).arg(n);
        if (!QFileInfo::exists(QDir(html).filePath(candidate)))
            return candidate;
    }
}

Result import(TDMDB &course, const QString &html, const CoursePackage::Package &package, const QList<Row> &rows,
              const QList<int> &categories, const QString &file)
{
    QList<PageImport::Entry> entries;
    QList<int> types;
    Result result;
    result.folder = freeFolder(html, folderName(file));
    for (const Row &row : rows) {
        // A row passed over adds to neither list, so entries and types stay matched by index.
        if (!row.ticked || row.page.isEmpty())
            continue;
        if (row.title.trimmed().isEmpty())
            throw Error(QStringLiteral("У страницы «%1» нет названия; ничего не импортировано").arg(row.page));
        PageImport::Entry entry;
        entry.title = row.title.trimmed();
        entry.filename = result.folder + QLatin1Char('/') + row.page;
        // The limit covers the folder, the page and its query or fragment together. A longer name
        // is refused, not cut, since a cut one would no longer lead to its page.
        if (entry.filename.size() > TDMDB::textSize)
            throw Error(QStringLiteral("Имя файла страницы длиннее %1 знаков: «%2»; ничего не импортировано")
                            .arg(TDMDB::textSize)
                            .arg(entry.filename));
        entries << entry;
        // A hidden row gets 0 whatever its group's category is; a group with no category given
        // gets 1.
        types << (row.hidden ? 0 : categories.value(row.top, 1));
        result.hidden += row.hidden ? 1 : 0;
    }
    if (entries.isEmpty())
        throw Error(QStringLiteral("Не отмечено ни одной страницы; ничего не импортировано"));
    // The pages folder must be there first: a rename does not make the parents of its target.
    if (!QDir().mkpath(html))
        throw Error(QStringLiteral("Не удалось создать папку страниц «%1»").arg(shown(html)));
    const QString target = QDir(html).filePath(result.folder);
    // The package moves whole, the files of unticked pages included. It goes before the entries,
    // so a failed move leaves the catalogue as it was.
    moveTree(package.folder, target);
    try {
        PageImport::addEntries(course, entries, types);
    } catch (...) {
        // The folder's name was free before this call, so nothing of the course's older pages goes
        // with it.
        QDir(target).removeRecursively();
        throw;
    }
    result.entries = int(entries.size());
    return result;
}

QString makeCourse(const QString &folder, const QString &title)
{
    const QString password = Password::generate();
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Папка «%1» не создана").arg(shown(folder)));
    const QString database = QDir(folder).absoluteFilePath(QString::fromLatin1(TDMDB::databaseFile));
    const QString component = QStringLiteral("Новый учебник");
    // Qt keeps connections by name for the whole program, and a second one under the same name
    // would replace the first; the random part keeps them apart.
    Connection to(QStringLiteral("new-course-") + QUuid::createUuid().toString(QUuid::WithoutBraces), database);
    to.create();
    const QString setting = QStringLiteral("INSERT INTO setup (title, value) VALUES (?, ?)");
    // SQLite takes CREATE TABLE into a transaction as well, so the tables and their settings are
    // stored together or not at all.
    to.inTransaction(component, [&] {
        to.execute(component,
                   QStringLiteral("CREATE TABLE files (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, filename TEXT, type INTEGER)"));
        to.execute(component, QStringLiteral("CREATE TABLE setup (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, value TEXT)"));
        const QList<std::pair<QString, QString>> values{{FM_TITLE, title},
                                                        {FM_LOGIN, QStringLiteral("admin")},
                                                        {FM_PASS, Password::hash(password)},
                                                        {FM_STYLE, QStringLiteral("Windows")},
                                                        {FM_NAME_PROG, QStringLiteral("Электронное учебное пособие")},
                                                        {FM_NAME_PR, title},
                                                        {FM_AUHOR, QString()},
                                                        {FM_YEAR, QString::number(QDate::currentDate().year())},
                                                        {FM_TEST_SHUFFLE, QStringLiteral("0")}};
        for (const auto &[key, value] : values)
            to.execute(component, setting, {key, value});
    });
    return password;
}

Result intoFolder(const QString &file, const QString &folder)
{
    // Made absolute first, so that a bare name such as "course" has a parent folder to work in.
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    // Hidden entries count: a folder holding just a hidden file is not empty and is refused unless
    // it has the database.
    const bool existing = QFileInfo(absolute).isDir() && !QDir(absolute).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (existing && !QFileInfo(QDir(absolute).filePath(QString::fromLatin1(TDMDB::databaseFile))).isFile())
        throw Error(QStringLiteral("Папка «%1» не пуста и не является папкой курса (в ней нет %2)")
                        .arg(shown(folder), QString::fromLatin1(TDMDB::databaseFile)));
    // A new course is made beside its folder and renamed into place whole.
    const QString parent = QFileInfo(absolute).absolutePath();
    if (!QFileInfo(parent).isDir())
        throw Error(QStringLiteral("Папка «%1» не найдена").arg(shown(parent)));
    // Made in the target's parent, so that the last rename need not cross disks. It is deleted
    // with whatever is left in it when the function ends, by an error too.
    QTemporaryDir work(QDir(parent).filePath(QStringLiteral(".textbook-import-XXXXXX")));
    if (!work.isValid())
        throw Error(QStringLiteral("Не удалось создать временную папку в «%1»").arg(shown(parent)));
    // unpack wants a folder that does not exist yet, hence one inside the temporary folder.
    const CoursePackage::Package package = CoursePackage::unpack(file, QDir(work.path()).filePath(QStringLiteral("package")));
    const QString course = existing ? absolute : QDir(work.path()).filePath(QStringLiteral("course"));
    const QString password = existing ? QString() : makeCourse(course, package.title.isEmpty() ? QFileInfo(file).completeBaseName() : package.title);
    // The block ends the life of `opened` before the folder is renamed: Windows does not rename a
    // folder while a file in it is open.
    Result result;
    {
        QStringList failures;
        TDMDB opened(QDir(course).filePath(QString::fromLatin1(TDMDB::databaseFile)),
                     [&failures](const Error &error) { failures << error.message(); });
        // Errors handed to the callback do not stop the code by themselves; the first one is
        // thrown here, before anything is imported.
        if (!failures.isEmpty())
            throw Error(failures.constFirst());
        QList<Row> rows = rowsOf(package);
        result = import(opened, QDir(course).filePath(QStringLiteral("html")), package, rows, QList<int>(topCount(rows), 1), file);
        result.password = password;
    }
    if (!existing) {
        // The rename needs the name free. rmdir takes away an empty folder only, and its result
        // does not matter: the folder may not have been there.
        QDir(absolute).rmdir(absolute); // an empty folder given
        if (!QDir().rename(course, absolute))
            throw Error(QStringLiteral("Папка курса «%1» не создана").arg(shown(folder)));
    }
    return result;
}

QString cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/packages");
}

QString cachedCourse(const QString &file)
{
    const QFileInfo info(file);
    if (!info.isFile())
        throw Error(QStringLiteral("Файл «%1» не найден").arg(shown(file)));
    // The line breaks keep the numbers apart: size 12 with time 3 and size 1 with time 23 give
    // different keys. A changed file gets another folder.
    const QByteArray key = info.absoluteFilePath().toUtf8() + '\n' + QByteArray::number(info.size()) + '\n' +
        QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    const QString folder =
        cacheFolder() + QLatin1Char('/') + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex());
    // The database file marks a finished course, since intoFolder puts a new folder in place only
    // when it is whole.
    if (QFileInfo(QDir(folder).filePath(QString::fromLatin1(TDMDB::databaseFile))).isFile())
        return folder;
    // intoFolder refuses a folder whose parent is missing, so the parent is made first.
    if (!QDir().mkpath(cacheFolder()))
        throw Error(QStringLiteral("Папка «%1» не создана").arg(shown(cacheFolder())));
    try {
        intoFolder(file, folder);
    } catch (const Error &) {
        // Another run of the program made it meanwhile.
        if (!QFileInfo(QDir(folder).filePath(QString::fromLatin1(TDMDB::databaseFile))).isFile())
            throw;
    }
    return folder;
}

} // namespace CourseImport

/*
 * Brings HTML pages and the files they link to into the course. pagesIn turns the chosen paths
 * into entries, read follows their links, plan gives each file its target and finds clashes,
 * copiesFor picks what must be copied, copyFiles writes it and addEntries records the pages in the
 * database. Entry::file and File::links are positions in the list of files, which plan keeps in
 * the same order, so that list must not be reordered between the steps. A failed copy removes the
 * files newly made, and a failed insert rolls back the rows.
 */
#include "data/pageimport.h"

#include "data/categories.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/files.h"
#include "data/pages.h"
#include "data/pagetext.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>

namespace PageImport {

namespace {

// Goes by the last suffix in any case: "A.HTM" is a page, "a.html.bak" is not.
bool isPage(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm") || suffix == QLatin1String("xhtml");
}

Entry pageAt(const QString &file, const QString &root)
{
    Entry page;
    page.source = file;
    page.root = root;
    return page;
}

} // namespace

// The root decides how far links are followed: the chosen folder itself, or for a single file the
// folder it lies in. Paths that are neither a folder nor a page are passed over silently.
QList<Entry> pagesIn(const QStringList &chosen)
{
    QList<Entry> pages;
    for (const QString &path : chosen) {
        const QFileInfo info(path);
        if (info.isDir()) {
            QStringList files;
            QDirIterator it(info.absoluteFilePath(), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                if (isPage(file))
                    files << file;
            }
            // The iterator promises no order; sorting makes the entries come out the same each
            // time.
            files.sort();
            for (const QString &file : std::as_const(files))
                pages.append(pageAt(file, info.absoluteFilePath()));
        } else if (info.isFile() && isPage(path)) {
            pages.append(pageAt(info.absoluteFilePath(), info.absolutePath()));
        }
    }
    return pages;
}

namespace {

// The files of the folder tree `root` that `page` refers to by a relative
// address: absolute paths as linked, symbolic links not resolved yet.
QStringList linkedFiles(const PageText &page, const QString &pageFile, const QString &root)
{
    QStringList files;
    const QDir folder = QFileInfo(pageFile).absoluteDir();
    for (const QString &link : page.links) {
        const QUrl url(link);
        // Skips anchors in the page itself, addresses from a site's root or with a host, and those
        // with a scheme such as "mailto:".
        if (link.isEmpty() || link.startsWith(QLatin1Char('#')) || link.startsWith(QLatin1Char('/')) || !url.scheme().isEmpty() ||
            url.path().isEmpty())
            continue;
        // The path comes without query or anchor and with percent codes decoded. With root /c,
        // page /c/a/1.html and link "../img/x.png?v=2", the result is /c/img/x.png; "../../x.png"
        // gives /x.png, outside the root, and is dropped.
        const QString file = QDir::cleanPath(folder.absoluteFilePath(url.path()));
        if (file.startsWith(root + QLatin1Char('/')))
            files << file;
    }
    return files;
}

QString titleOf(const PageText &page, const QString &file)
{
    if (!page.title.isEmpty())
        return page.title;
    if (!page.heading.isEmpty())
        return page.heading;
    // Drops the last suffix only: "intro.v2.html" becomes "intro.v2".
    return QFileInfo(file).completeBaseName();
}

bool inside(const QString &file, const QString &folder)
{
    // The closing slash keeps "/a/bc" from counting as inside "/a/b". Nothing is inside an empty
    // folder name.
    return !folder.isEmpty() && file.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// Pages the reader cannot read: neither added nor copied.
bool refusedPage(const PageText &page)
{
    return page.verdict == PageText::TooLarge || page.verdict == PageText::TooDeep;
}

// The walk over the pages and what they link to, with a work list: a chain
// of linked pages of any length takes no stack.
class Walk
{
public:
    Walk(const QString &databaseFile, bool followAll)
        : m_database(QFileInfo(databaseFile).canonicalFilePath())
        , m_followAll(followAll)
    {
    }

    Found found;

    // Adds one chosen page and, unless it is taken in place, everything reachable from it. The
    // roots are set first because take and skip use them. With m_followAll the filename stays
    // empty, so even a page already in the html folder is copied.
    void addPage(Entry entry)
    {
        m_root = entry.root;
        m_canonicalRoot = QFileInfo(entry.root).canonicalFilePath();
        entry.filename = m_followAll ? QString() : pageNameOf(entry.source);
        if (!entry.filename.isEmpty()) {
            // Inside the html folder: taken where it lies, nothing copied.
            const PageText text = PageText::fromFile(entry.source);
            if (refusedPage(text)) {
                skip(entry.source, PageText::reasonOf(text.verdict));
                return;
            }
            entry.title = titleOf(text, entry.source);
            found.entries << entry;
            return;
        }
        // A refused page gives no entry; its reason is already in found.skipped.
        entry.file = take(entry.source);
        if (entry.file < 0)
            return;
        entry.title = found.files.at(entry.file).title;
        found.entries << entry;
        // Runs until the list is empty, so no link is left to be resolved against the next page's
        // root.
        while (!m_work.isEmpty()) {
            const auto [file, from] = m_work.takeLast();
            const int index = take(file);
            // The link is kept as an index, and found.files is looked up only after take, which
            // may have grown the list and moved its items.
            if (index >= 0)
                found.files[from].links << index;
        }
    }

private:
    // `file` (absolute, as linked) as a file to copy: its index among
    // found.files, or -1 when it is not copied (left out with its reason, or
    // not there). The files a page links to go to the work list.
    int take(const QString &file)
    {
        const QFileInfo info(file);
        const QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty() || info.isDir())
            return -1; // a link to nothing, or to a folder, stays as it is
        // Known files are looked up before the limits are checked, so a second link to a file
        // already taken succeeds even when the count is full.
        if (const auto known = m_known.constFind(canonical); known != m_known.cend())
            return *known;
        // A file refused once is not reported again for later links.
        if (m_refused.contains(canonical))
            return -1;
        const QString refusal = refusalOf(canonical);
        if (!refusal.isEmpty())
            return refuse(file, canonical, refusal);

        File copy;
        copy.source = canonical;
        // Relative to the path as linked, not the resolved one, so the relative links between the
        // copied files still hold.
        copy.path = QDir(m_root).relativeFilePath(file);
        copy.size = QFileInfo(canonical).size();
        // Tested before the page is parsed. Refused files add nothing to m_total, so a smaller
        // file found later may still fit.
        if (m_total + copy.size > maxTotalBytes)
            return refuse(file, canonical,
                          QStringLiteral("с ним копируемые файлы заняли бы больше %1 МБ").arg(maxTotalBytes / (1024 * 1024)));
        QStringList links;
        if (isPage(file)) {
            const PageText text = PageText::fromFile(canonical);
            if (refusedPage(text))
                return refuse(file, canonical, PageText::reasonOf(text.verdict));
            copy.title = titleOf(text, file);
            links = linkedFiles(text, file, m_root);
        }
        // The file is registered before its links are followed, which ends circles: when A links
        // to B and B back to A, the second visit finds A known and returns its index.
        const int index = int(found.files.size());
        found.files << copy;
        m_known.insert(canonical, index);
        m_total += copy.size;
        // Backwards, so that the first link is taken first.
        for (auto link = links.crbegin(); link != links.crend(); ++link)
            m_work.append({*link, index});
        return index;
    }

    // Why the file `canonical` is not copied; empty when it is.
    QString refusalOf(const QString &canonical) const
    {
        // Compares resolved paths, so a link inside the folder that points outside it is caught
        // here, though linkedFiles let it through.
        if (!inside(canonical, m_canonicalRoot))
            return QStringLiteral("лежит вне выбранной папки (символическая ссылка)");
        // The database, and its journal files beside it ("db.mdb-wal").
        if (!m_database.isEmpty() && (canonical == m_database || canonical.startsWith(m_database + QLatin1Char('-'))))
            return QStringLiteral("это база данных учебника");
        if (!QFileInfo(canonical).isFile())
            return QStringLiteral("это не обычный файл");
        // With maxFiles files taken, the next new one is refused.
        if (found.files.size() >= maxFiles)
            return QStringLiteral("файлов больше %1").arg(maxFiles);
        return {};
    }

    // Returns -1 so that take can pass the result straight on.
    int refuse(const QString &file, const QString &canonical, const QString &reason)
    {
        m_refused.insert(canonical);
        skip(file, reason);
        return -1;
    }

    void skip(const QString &file, const QString &reason) { found.skipped.append({QDir(m_root).relativeFilePath(file), reason}); }

    struct Link
    {
        QString file;
        int from;
    };
    // Last in, first out: the files a page links to are followed before the links that come after
    // that page.
    QList<Link> m_work;
    QHash<QString, int> m_known; // by the file, links resolved
    QSet<QString> m_refused;
    qint64 m_total = 0;
    QString m_root;
    QString m_canonicalRoot;
    QString m_database; // canonical; empty for a course on a server
    bool m_followAll = false;
};

} // namespace

// One Walk serves all the pages, so a file they share is copied once and the limits hold for the
// whole import.
Found read(const QList<Entry> &pages, const QString &databaseFile, bool followAll)
{
    Walk walk(databaseFile, followAll);
    for (const Entry &page : pages)
        walk.addPage(page);
    return walk.found;
}

// Writes nothing, so it can be repeated for different subfolders. The category must exist: its
// folder is read without a check.
Plan plan(const Found &found, int category, const QStringList &listed, const QString &subfolder)
{
    Plan result;
    QString base = categoryByCode(category)->folder;
    if (!subfolder.isEmpty())
        base += QLatin1Char('/') + subfolder;
    result.files = found.files;
    result.skipped = found.skipped;
    for (File &file : result.files) {
        // With folder "lectures", subfolder "new" and path "img/a.png" the target is
        // "lectures/new/img/a.png".
        file.target = base + QLatin1Char('/') + file.path;
        const QFileInfo existing(pagePath(file.target));
        if (!existing.exists())
            continue;
        // An existing file with the same contents needs no copy and is no clash; only differing
        // contents count as one.
        file.present = sameContents(file.source, existing.filePath());
        if (!file.present)
            result.clashes << file.target;
    }
    for (Entry entry : found.entries) {
        // Must come before the listed test, which compares the final name. Pages taken in place
        // keep the filename they have.
        if (entry.file >= 0)
            entry.filename = result.files.at(entry.file).target;
        entry.listed = listed.contains(entry.filename);
        result.entries << entry;
    }
    return result;
}

// Takes the files of the given entries and everything they link to, directly or through other
// pages, so entries left out bring in nothing of their own.
QList<Copy> copiesFor(const Plan &plan, const QList<Entry> &entries)
{
    QList<bool> needed(plan.files.size(), false);
    QList<int> work;
    for (const Entry &entry : entries) {
        if (entry.file >= 0)
            work << entry.file;
    }
    while (!work.isEmpty()) {
        const int file = work.takeLast();
        // Also ends circular links, since a file is marked before its links are queued.
        if (needed.at(file))
            continue;
        needed[file] = true;
        work << plan.files.at(file).links;
    }
    QList<Copy> copies;
    for (int i = 0; i < int(plan.files.size()); ++i) {
        const File &file = plan.files.at(i);
        if (needed.at(i) && !file.present)
            copies.append({file.source, file.target, file.size});
    }
    return copies;
}

// Tries "name", "name-2", "name-3" and so on until nothing clashes. Files with equal contents do
// not clash, so importing the same pages again finds the same subfolder.
QString freeSubfolder(const Found &found, int category, const QString &name)
{
    for (int n = 1;; ++n) {
        const QString subfolder = n == 1 ? name : QStringLiteral("%1-%2").arg(name).arg(n);
        if (plan(found, category, {}, subfolder).clashes.isEmpty())
            return subfolder;
    }
}

// Returns only the targets that did not exist before. removeCopies may therefore be given the
// result without deleting a file that was there already.
QStringList copyFiles(const QList<Copy> &copies)
{
    const QString html = QDir(htmlFolder()).canonicalPath();
    QStringList made;
    try {
        for (const Copy &copy : copies) {
            const QString target = pagePath(copy.target);
            // Made before the check below, because the canonical path of a folder that does not
            // exist is empty.
            if (!QDir().mkpath(QFileInfo(target).absolutePath()))
                throw Error(QStringLiteral("Не удалось создать папку для «%1»").arg(copy.target));
            // The folder reached, links resolved, must still be inside the
            // html folder.
            const QString folder = QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath();
            if (html.isEmpty() || !(folder == html || folder.startsWith(html + QLatin1Char('/'))))
                throw Error(QStringLiteral("Папка для «%1» лежит вне папки страниц учебника").arg(copy.target));
            // Lies beside the target, so the final step stays within one folder. A leftover from
            // an interrupted run goes first, since QFile::copy does not overwrite.
            const QString temporary = target + QStringLiteral(".copying");
            QFile::remove(temporary);
            if (!QFile::copy(copy.source, temporary))
                throw Error(QStringLiteral("Не удалось скопировать «%1» в «%2»").arg(copy.source, copy.target));
            // Asked before the replacement, after which the target exists either way.
            const bool replaces = QFileInfo::exists(target);
            // In one step: a replaced file is whole before and after.
            if (!replaceFile(temporary, target).isEmpty()) {
                QFile::remove(temporary);
                throw Error(QStringLiteral("Не удалось скопировать «%1» в «%2»").arg(copy.source, copy.target));
            }
            if (!replaces)
                made << copy.target;
        }
    } catch (...) {
        removeCopies(made);
        throw;
    }
    return made;
}

// Names must be relative to the html folder, since the climb ends at ".": for "a/b/c.html" it
// tries "a/b", then "a". Failures to remove are ignored.
void removeCopies(const QStringList &made)
{
    for (const QString &target : made) {
        QFile::remove(pagePath(target));
        // Folders made for the copies go too; rmdir leaves any that hold
        // something.
        for (QString folder = QFileInfo(target).path(); folder != QLatin1String("."); folder = QFileInfo(folder).path())
            QDir(htmlFolder()).rmdir(folder);
    }
}

// Reads what the category lists hold at the moment; lists that are not open are left out.
QList<Listed> listedEntries(TDMDB &course)
{
    QList<Listed> entries;
    for (const Category &category : allCategories()) {
        Dataset *dataset = course.categoryDataset(category.code);
        if (!dataset->isActive())
            continue;
        // Comes before recordCount, which bounds the loop below.
        dataset->fetchAll();
        const int title = dataset->fieldIndex(titleField);
        const int file = dataset->fieldIndex(filenameField);
        for (int row = 0; row < dataset->recordCount(); ++row)
            entries.append(
                {Dataset::displayText(dataset->value(row, title).toString()), dataset->value(row, file).toString(), category.code});
    }
    return entries;
}

// In list order, with a page listed twice named twice.
QStringList listedNames(TDMDB &course)
{
    QStringList names;
    for (const Listed &entry : listedEntries(course))
        names << entry.file;
    return names;
}

// types runs parallel to entries and must be at least as long. All rows go in within one
// transaction, so either every entry is added or none.
void addEntries(TDMDB &course, const QList<Entry> &entries, const QList<int> &types)
{
    const Connection &connection = *course.ADOConnection1;
    try {
        connection.inTransaction(QStringLiteral("files"), [&] {
            for (int i = 0; i < int(entries.size()); ++i) {
                const Entry &entry = entries.at(i);
                Dataset *dataset = course.categoryDataset(types.at(i));
                if (!dataset) {
                    // A hidden entry: in no list.
                    connection.execute(QStringLiteral("files"),
                                       QStringLiteral("INSERT INTO files (title, filename, type) VALUES (?, ?, ?)"),
                                       {Dataset::cutText(entry.title, TDMDB::textSize), entry.filename, types.at(i)});
                    continue;
                }
                // The row stays in editing until post; an exception in between is what the cancel
                // below clears up.
                dataset->append();
                dataset->fieldByName(titleField).setAsString(entry.title);
                dataset->fieldByName(filenameField).setAsString(entry.filename);
                dataset->fieldByName(typeField).setAsInteger(types.at(i));
                dataset->post();
            }
        });
    } catch (...) {
        // Rows shown for the writes rolled back go again.
        for (const Category &category : allCategories()) {
            Dataset *dataset = course.categoryDataset(category.code);
            // Editing is cancelled before the reread, so a half-filled row does not linger in the
            // list.
            if (dataset->isEditing())
                dataset->cancel();
            if (dataset->isActive())
                dataset->reread();
        }
        // The caller still gets the error, and can then remove the files already copied.
        throw;
    }
}

} // namespace PageImport

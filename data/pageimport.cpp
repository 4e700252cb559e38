#include "data/pageimport.h"

#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/pages.h"
#include "data/pagetext.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <cstdio>
#include <functional>

namespace PageImport {

namespace {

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

// The files of the course folder tree `root` that `page` refers to by a
// relative address, found ones only.
QStringList linkedFiles(const PageText &page, const QString &pageFile, const QString &root)
{
    QStringList files;
    const QDir folder = QFileInfo(pageFile).absoluteDir();
    for (const QString &link : page.links) {
        const QUrl url(link);
        if (link.isEmpty() || link.startsWith(QLatin1Char('#')) || link.startsWith(QLatin1Char('/')) || !url.scheme().isEmpty() ||
            url.path().isEmpty())
            continue;
        const QString file = QDir::cleanPath(folder.absoluteFilePath(url.path()));
        if (file.startsWith(root + QLatin1Char('/')) && QFileInfo(file).isFile())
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
    return QFileInfo(file).completeBaseName();
}

bool sameContents(const QString &a, const QString &b)
{
    QFile first(a), second(b);
    return first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly) && first.size() == second.size() &&
        first.readAll() == second.readAll();
}

} // namespace

QString categoryFolder(int category)
{
    switch (category) {
    case 1:
        return QStringLiteral("lectures");
    case 2:
        return QStringLiteral("labs");
    default:
        return QStringLiteral("misc");
    }
}

Plan plan(const QList<Entry> &pages, int category, const QStringList &listed, const QString &subfolder)
{
    Plan result;
    QString base = categoryFolder(category);
    if (!subfolder.isEmpty())
        base += QLatin1Char('/') + subfolder;
    QSet<QString> planned;
    // The copy of `file` from the tree `root`, and of what it links to.
    const std::function<QString(const QString &, const QString &)> copy = [&](const QString &file, const QString &root) {
        const QString target = base + QLatin1Char('/') + QDir(root).relativeFilePath(file);
        if (planned.contains(file))
            return target;
        planned.insert(file);
        const QFileInfo existing(pagePath(target));
        if (!existing.exists() || !sameContents(file, existing.filePath())) {
            result.copies.append({file, target});
            if (existing.exists())
                result.clashes << target;
        }
        if (isPage(file)) {
            for (const QString &linked : linkedFiles(PageText::fromFile(file), file, root))
                copy(linked, root);
        }
        return target;
    };

    for (Entry entry : pages) {
        entry.title = titleOf(PageText::fromFile(entry.source), entry.source);
        entry.filename = pageNameOf(entry.source);
        if (entry.filename.isEmpty())
            entry.filename = copy(entry.source, entry.root);
        entry.listed = listed.contains(entry.filename);
        result.entries << entry;
    }
    return result;
}

QString freeSubfolder(const QList<Entry> &pages, int category, const QString &name)
{
    for (int n = 1;; ++n) {
        const QString subfolder = n == 1 ? name : QStringLiteral("%1-%2").arg(name).arg(n);
        if (plan(pages, category, {}, subfolder).clashes.isEmpty())
            return subfolder;
    }
}

QStringList copyFiles(const QList<Copy> &copies)
{
    const QString html = QDir(htmlFolder()).canonicalPath();
    QStringList made;
    try {
        for (const Copy &copy : copies) {
            const QString target = pagePath(copy.target);
            if (!QDir().mkpath(QFileInfo(target).absolutePath()))
                throw Error(QStringLiteral("Не удалось создать папку для «%1»").arg(copy.target));
            // The folder reached, links resolved, must still be inside the
            // html folder.
            const QString folder = QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath();
            if (html.isEmpty() || !(folder == html || folder.startsWith(html + QLatin1Char('/'))))
                throw Error(QStringLiteral("Папка для «%1» лежит вне папки страниц учебника").arg(copy.target));
            const QString temporary = target + QStringLiteral(".copying");
            QFile::remove(temporary);
            if (!QFile::copy(copy.source, temporary))
                throw Error(QStringLiteral("Не удалось скопировать «%1» в «%2»").arg(copy.source, copy.target));
            const bool replaces = QFileInfo::exists(target);
            // In one step: a replaced file is whole before and after.
            if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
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

QStringList listedNames()
{
    QStringList names;
    for (int code = 1; code <= 3; ++code) {
        Dataset *dataset = DMDB->categoryDataset(code);
        dataset->fetchAll();
        const int field = dataset->fieldIndex(filenameField);
        for (int row = 0; row < dataset->recordCount(); ++row)
            names << dataset->value(row, field).toString();
    }
    return names;
}

void addEntries(Dataset *dataset, int category, const QList<Entry> &entries)
{
    dataset->postTogether([&] {
        for (const Entry &entry : entries) {
            dataset->append();
            dataset->fieldByName(titleField).setAsString(entry.title);
            dataset->fieldByName(filenameField).setAsString(entry.filename);
            dataset->fieldByName(typeField).setAsInteger(category);
            dataset->post();
        }
    });
}

} // namespace PageImport

/*
 * Maps page names to files inside one folder and file paths back to page names. The folder is
 * process-wide state: the one last set, or html/ beside the program, and it is read afresh on each
 * call, so a change affects later lookups at once. findPage() tests containment twice, on the
 * cleaned text and again with symbolic links resolved.
 */
#include "data/pages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString &chosenFolder()
{
    static QString folder;
    return folder;
}

// The absolute, cleaned form of a path, with symbolic links of the part
// that exists resolved, so the same folder compares equal however it was
// reached.
QString resolved(const QString &path)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QStringList missing;
    // canonicalFilePath() is empty for a path that does not exist, so this climbs to the nearest
    // existing ancestor. For /a/b/c with only /a present, missing becomes b, c and is put back
    // after the resolved /a.
    while (!info.exists() && !info.isRoot() && info.fileName() != info.filePath()) {
        missing.prepend(info.fileName());
        info = QFileInfo(info.absolutePath());
    }
    QString base = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    for (const QString &part : std::as_const(missing))
        base += QLatin1Char('/') + part;
    return QDir::cleanPath(base);
}

} // namespace

QString htmlFolder()
{
    if (!chosenFolder().isEmpty())
        return chosenFolder();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/html/");
}

void setHtmlFolder(const QString &folder)
{
    chosenFolder() = folder;
}

QString pagePath(const QString &filename)
{
    return htmlFolder() + filename;
}

Page findPage(const QString &name)
{
    Page page;
    if (name.trimmed().isEmpty())
        return page;
    const QString folder = QDir::cleanPath(htmlFolder());
    // Cleaning folds ".." before the prefix test, so "../x" comes out as Outside. The slash in
    // that test keeps a sibling such as html2 from passing for html.
    const QString joined = QDir::cleanPath(folder + QLatin1Char('/') + name);
    page.verdict = Page::Outside;
    if (!joined.startsWith(folder + QLatin1Char('/')))
        return page;
    // Symbolic links resolved, in the folder and in the name.
    const QString realFolder = QDir(folder).canonicalPath();
    const QFileInfo info(joined);
    const QString real = info.canonicalFilePath();
    if (!real.isEmpty() && !realFolder.isEmpty() && !real.startsWith(realFolder + QLatin1Char('/')))
        return page;
    page.verdict = Page::Missing;
    if (real.isEmpty() || realFolder.isEmpty() || !info.isFile() || !info.isReadable()) {
        // The whole name was tried first, so a file really named with '#' wins. For "a.html?x=1"
        // cut is 6: the inner call gets "a.html" and the address is "?x=1".
        const qsizetype cut = name.indexOf(QRegularExpression(QStringLiteral("[?#]")));
        if (cut <= 0)
            return page;
        Page file = findPage(name.left(cut));
        if (file.verdict == Page::Found)
            file.address = name.mid(cut);
        return file.verdict == Page::NoName ? page : file;
    }
    page.verdict = Page::Found;
    page.file = real;
    page.path = joined.mid(folder.size() + 1);
    return page;
}

QString pageNameOf(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString folder = resolved(htmlFolder());
    const QString file = resolved(path);
    if (!file.startsWith(folder + QLatin1Char('/')))
        return {};
    return file.mid(folder.size() + 1);
}

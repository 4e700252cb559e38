#include "admin/opendialog.h"

#include "data/pages.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

OpenDialog::Responder &responder()
{
    static OpenDialog::Responder instance;
    return instance;
}

// The absolute, cleaned form of a path, with symbolic links of the part
// that exists resolved, so the same folder compares equal however it was
// reached.
QString resolved(const QString &path)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QStringList missing;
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

namespace OpenDialog {

QString execute(QWidget *owner)
{
    if (responder())
        return responder()();
    // Opens on the course's pages; other files stay one choice away. The
    // file need not exist. Qt's own dialog, not the desktop's, so that it
    // speaks the program's language whatever the desktop's.
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDirectory(htmlFolder());
    dialog.setNameFilters(
        {QStringLiteral("Страницы HTML (*.htm *.html *.xhtml)"), QStringLiteral("Тесты GIFT (*.gift)"), QStringLiteral("Все файлы (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void setResponder(Responder r)
{
    responder() = std::move(r);
}

QString relativeToHtml(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString folder = resolved(htmlFolder());
    const QString file = resolved(path);
    if (!file.startsWith(folder + QLatin1Char('/')))
        return {};
    return file.mid(folder.size() + 1);
}

} // namespace OpenDialog

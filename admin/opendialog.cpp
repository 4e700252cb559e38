/*
 * Asks the user for files or folders to open and for a place to save, and turns a chosen path into
 * a page name. Each question first looks for a responder, a function set beforehand that answers
 * in place of the dialog, and only without one builds a Qt dialog. There are three responders: one
 * for single files to open, one for pages and one for saving. A cancelled dialog gives an empty
 * result, which callers must test for.
 */
#include "admin/opendialog.h"

#include "data/pages.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Created on first use, so it is ready however early a setter runs; returned by reference so that
// the setter can assign to it.
OpenDialog::Responder &responder()
{
    static OpenDialog::Responder instance;
    return instance;
}

OpenDialog::PagesResponder &pagesResponder()
{
    static OpenDialog::PagesResponder instance;
    return instance;
}

OpenDialog::SaveResponder &saveResponder()
{
    static OpenDialog::SaveResponder instance;
    return instance;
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

// Stays in force for every later call until replaced; setting an empty one brings the dialog back.
void setResponder(Responder r)
{
    responder() = std::move(r);
}

QStringList choosePages(QWidget *owner, bool folder)
{
    // The responder is told which kind is wanted, so one function can answer for both files and
    // folders.
    if (pagesResponder())
        return pagesResponder()(folder);
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDirectory(QDir::homePath());
    // In this mode the result is the folder's own path, not the pages in it; finding those is left
    // to the caller. The other mode allows several files at once.
    if (folder) {
        dialog.setWindowTitle(QStringLiteral("Папка со страницами"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setWindowTitle(QStringLiteral("Страницы"));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters({QStringLiteral("Страницы HTML (*.htm *.html *.xhtml)"), QStringLiteral("Все файлы (*)")});
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

void setPagesResponder(PagesResponder r)
{
    pagesResponder() = std::move(r);
}

QString choosePackage(QWidget *owner)
{
    return chooseOpenFile(owner, QStringLiteral("Импорт курса"), QStringLiteral("Курсы (*.zip *.chm *.epub)"));
}

// Shares its responder with `execute`, so one that is set answers both. Unlike there, the file
// must exist, and the dialog opens on the home folder instead of the course's pages.
QString chooseOpenFile(QWidget *owner, const QString &caption, const QString &filter)
{
    if (responder())
        return responder()();
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(caption);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDirectory(QDir::homePath());
    dialog.setNameFilters({filter, QStringLiteral("Все файлы (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// The responder gets neither the filter nor the suggested name; its answer is returned as it is.
QString chooseSaveFile(QWidget *owner, const QString &caption, const QString &filter, const QString &suggested)
{
    if (saveResponder())
        return saveResponder()();
    // Qt's own dialog, so that it speaks the program's language.
    return QFileDialog::getSaveFileName(owner, caption, suggested, filter, nullptr, QFileDialog::DontUseNativeDialog);
}

void setSaveResponder(SaveResponder r)
{
    saveResponder() = std::move(r);
}

// An empty answer means the path lies outside the html folder; the entry editor refuses such a
// file.
QString relativeToHtml(const QString &path)
{
    return pageNameOf(path);
}

} // namespace OpenDialog

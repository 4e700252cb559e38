#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The file-open dialog of the entry editor. Every use goes through
// execute(), so a test can answer it through setResponder() instead of a
// person.
namespace OpenDialog {

// The chosen file's full path, or empty text when the user cancels. The file
// need not exist. The dialog opens in the html folder and offers HTML pages
// first, tests (GIFT) second, all files third.
QString execute(QWidget *owner);

using Responder = std::function<QString()>;
// Test seam: an empty responder brings the real dialog back.
void setResponder(Responder responder);

// Several pages, or one folder (`folder` true), for adding many at once;
// empty when the user cancels. Opens in the user's home folder: pages are
// often brought from elsewhere.
QStringList choosePages(QWidget *owner, bool folder);
using PagesResponder = std::function<QStringList(bool folder)>;
// Test seam: an empty responder brings the real dialog back.
void setPagesResponder(PagesResponder responder);

// A course package to import (.zip, .chm, .epub); empty when the user
// cancels. Opens in the user's home folder. Answered by the same test seam
// as execute().
QString choosePackage(QWidget *owner);
// An existing file to read, of the kind `filter` names ("Заметки
// (*.json)"), or any file; empty when the user cancels. Opens in the
// user's home folder. Answered by the same test seam as execute().
QString chooseOpenFile(QWidget *owner, const QString &caption, const QString &filter);
// A file to write a course to (the SCORM export: `filter` "SCORM 1.2
// (*.zip)"), starting at `suggested`; empty when the user cancels. An
// existing file is replaced only after the dialog asks.
QString chooseSaveFile(QWidget *owner, const QString &caption, const QString &filter, const QString &suggested);
using SaveResponder = std::function<QString()>;
// Test seam: an empty responder brings the real dialog back.
void setSaveResponder(SaveResponder responder);

// `path` as the main window looks it up: relative to the html folder, with
// forward slashes. Empty when the path does not lie inside that folder.
QString relativeToHtml(const QString &path);

} // namespace OpenDialog

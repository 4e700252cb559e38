#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

// The addresses of the textbook scheme (see controls/webengine.h): the
// course's pages, the program's own pages, the run-time's calls and the
// formula engines' files.
namespace Web {

extern const QByteArray courseScheme;
// Where the program's pages lie: textbook://program/page/<n>.
extern const QString programPagePath;
// The query item that makes a call of the run-time.
extern const QString runtimeKey;

bool isCourseUrl(const QUrl &url);
// The course path of a course URL: relative to the html folder, decoded.
QString coursePath(const QUrl &url);
bool isProgramUrl(const QUrl &url);
// The course's root, textbook://course/, names no file of the course: it is
// the start page's address.
bool isStartPage(const QUrl &url);
// A page of the program's own: textbook://program/page/<n>, or the start
// page.
bool isProgramPage(const QUrl &url);
// The run-time's calls come to the course's root with a query: an address
// that names no file of the course, nor the start page.
bool isRuntimeCall(const QUrl &url);
// The program's own files that pages may load, at /.textbook/ of every
// origin of the scheme (a course's file there is never reached): the
// formula engines as the system installed them.
bool isAssetUrl(const QUrl &url);
// The installed file an asset's address names; empty for none.
QString assetFile(const QUrl &url);

} // namespace Web

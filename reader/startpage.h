#pragma once

#include <QString>

class QPalette;
class QUrl;

// The pane's first page while nothing of the course has been read yet: the
// course's title, the four texts of its about window, its lectures, each a
// link that opens it, and a link to the search field. Every text of the
// course is shown as text.
namespace StartPage {

// At most this many lectures are listed (a large catalogue's page stays
// small); the list beside the page has them all.
constexpr int lectureLimit = 200;

QString html(const QPalette &colours);

// What a link of the page asks for: a lecture by its id, or the search.
struct Request
{
    enum What { None, Lecture, Search };
    What what = None;
    QString id;
};
Request request(const QUrl &url);

} // namespace StartPage

/*
 * Builds the textbook's start page as HTML from the settings and the lecture dataset, and reads
 * the links on that page back into requests. The links are made with TestPage::programUrl, and
 * their action names and the "id" query item must match what request() looks for.
 */
#include "reader/startpage.h"

#include "data/categories.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/settings.h"
#include "reader/testpage.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

QString escaped(const QString &text)
{
    // Escaping comes last, so markup characters in the display text show as characters.
    return Dataset::displayText(text).toHtmlEscaped();
}

QString lectureLinks()
{
    const Category &category = allCategories().constFirst(); // the lectures
    Dataset *lectures = DMDB ? DMDB->categoryDataset(category.code) : nullptr;
    // A missing, closed or empty dataset gives the same notice in place of the list.
    if (!lectures || !lectures->isActive() || lectures->isEmpty())
        return QStringLiteral("<p id=\"nolectures\">В учебнике пока нет лекций.</p>");
    const int id = lectures->fieldIndex(idField);
    const int title = lectures->fieldIndex(titleField);
    // The rows read with the list: the first of a large catalogue.
    const int shown = std::min(lectures->recordCount(), StartPage::lectureLimit);
    QString items;
    for (int row = 0; row < shown; ++row) {
        QUrl link = TestPage::programUrl(QStringLiteral("lecture"));
        link.setQuery(QUrlQuery({{QStringLiteral("id"), lectures->value(row, id).toString()}}));
        // Both values go into one arg() call on purpose: the encoded link may hold sequences such
        // as "%20", which a second arg() would take for a place marker. The same holds for the
        // items put into the list below.
        items += QStringLiteral("<li><a href=\"%1\">%2</a></li>")
                     .arg(link.toString(QUrl::FullyEncoded).toHtmlEscaped(), escaped(lectures->value(row, title).toString()));
    }
    QString html = QStringLiteral("<h2>%1</h2><ol id=\"lectures\">%2</ol>").arg(category.tabName, items);
    // Rows may be left out because of the limit or because the dataset has not fetched them yet,
    // so both are checked.
    if (shown < lectures->recordCount() || lectures->canFetchMore())
        html += QStringLiteral("<p id=\"morelectures\">Остальные лекции — в списке «%1».</p>").arg(category.tabName);
    return html;
}

} // namespace

namespace StartPage {

QString html(const QPalette &colours)
{
    // Read one by one, in the about window's order.
    const QString title = readSetting(*DMDB, FM_TITLE);
    const QString nameProg = readSetting(*DMDB, FM_NAME_PROG);
    const QString namePr = readSetting(*DMDB, FM_NAME_PR);
    const QString author = readSetting(*DMDB, FM_AUHOR);
    const QString year = readSetting(*DMDB, FM_YEAR);
    QString body = QStringLiteral("<h1 id=\"title\">%1</h1>").arg(escaped(title));
    QString about;
    if (!nameProg.isEmpty())
        about += QStringLiteral("<p>%1</p>").arg(escaped(nameProg));
    if (!namePr.isEmpty())
        about += QStringLiteral("<p><strong>%1</strong></p>").arg(escaped(namePr));
    if (!author.isEmpty())
        about += QStringLiteral("<p>Автор: %1</p>").arg(escaped(author));
    if (!year.isEmpty())
        about += QStringLiteral("<p>%1</p>").arg(escaped(year));
    // The block is left out when each of the four settings is empty.
    if (!about.isEmpty())
        body += QStringLiteral("<div id=\"about\">%1</div>").arg(about);
    body += lectureLinks();
    body += QStringLiteral("<p><a id=\"search\" href=\"%1\">Поиск по учебнику</a> — по всем страницам учебника (Ctrl+K)</p>")
                .arg(TestPage::programUrl(QStringLiteral("search")).toString(QUrl::FullyEncoded).toHtmlEscaped());
    return TestPage::programPage(colours, title.isEmpty() ? QStringLiteral("Учебник") : Dataset::displayText(title), body);
}

Request request(const QUrl &url)
{
    // Drops the leading slash: "/lecture?id=42" gives the action "lecture" and, below, the id "42"
    // as text. A link without an id gives an empty one.
    const QString action = url.path().mid(1);
    if (action == QLatin1String("search"))
        return {Request::Search, {}};
    if (action == QLatin1String("lecture"))
        return {Request::Lecture, QUrlQuery(url).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded)};
    // An unknown action gives a default Request, so a new kind of link needs its own branch above.
    return {};
}

} // namespace StartPage

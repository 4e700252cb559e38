/*
 * Gives a view the hits of one search as rows, with the title, category and snippet of each under
 * separate roles. setResults() replaces the whole list inside a model reset, and rowCount() and
 * data() answer from that copy until the next call. categoryName() and plainSnippet() use no state
 * of the model.
 */
#include "data/searchmodel.h"

#include "data/categories.h"

QString SearchModel::categoryName(int type)
{
    const Category *category = categoryByCode(type);
    return category ? category->tabName : QString();
}

// The index gives a snippet HTML-escaped, the matched words in <b></b>, and
// nothing else.
QString SearchModel::plainSnippet(const QString &html, QList<std::pair<int, int>> *bold)
{
    QString plain;
    qsizetype boldStart = -1;
    // Ranges count characters of the decoded text, not of `html`: when a bold "int" follows "a
    // &lt; ", the four characters "a < " are already in `plain`, so the range is {4, 3}.
    for (qsizetype at = 0; at < html.size();) {
        if (html.at(at) == QLatin1Char('<')) {
            const bool closing = html.mid(at, 4) == QLatin1String("</b>");
            if (closing && boldStart >= 0) {
                if (bold)
                    bold->append({int(boldStart), int(plain.size() - boldStart)});
                boldStart = -1;
            } else if (!closing) {
                boldStart = plain.size();
            }
            // A tag that is never closed ends the text; its remainder is dropped.
            const qsizetype end = html.indexOf(QLatin1Char('>'), at);
            at = end < 0 ? html.size() : end + 1;
        } else if (html.at(at) == QLatin1Char('&')) {
            static const QList<std::pair<QLatin1String, QChar>> entities{{QLatin1String("&lt;"), QLatin1Char('<')},
                                                                         {QLatin1String("&gt;"), QLatin1Char('>')},
                                                                         {QLatin1String("&amp;"), QLatin1Char('&')},
                                                                         {QLatin1String("&quot;"), QLatin1Char('"')}};
            // An ampersand that begins none of the four entities stays as it is. What was decoded
            // is not read again, so "&amp;lt;" gives "&lt;" and not "<".
            qsizetype length = 1;
            QChar decoded = QLatin1Char('&');
            for (const auto &[entity, ch] : entities) {
                if (QStringView(html).mid(at).startsWith(entity)) {
                    length = entity.size();
                    decoded = ch;
                    break;
                }
            }
            plain += decoded;
            at += length;
        } else {
            plain += html.at(at++);
        }
    }
    return plain;
}

void SearchModel::setResults(const SearchResults &results)
{
    beginResetModel();
    m_results = results;
    endResetModel();
}

int SearchModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a row has no children.
    return parent.isValid() ? 0 : int(m_results.hits.size());
}

QVariant SearchModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_results.hits.size())
        return {};
    const SearchHit &found = m_results.hits.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return found.title;
    case Qt::AccessibleTextRole:
        return QStringLiteral("%1, %2").arg(found.title, data(index, CategoryRole).toString());
    case Qt::AccessibleDescriptionRole:
        return plainSnippet(found.snippet);
    case CategoryRole:
        return found.annotation ? QStringLiteral("в заметках") : categoryName(found.type);
    case SnippetRole:
        return found.snippet;
    default:
        return {};
    }
}

/*
 * Serves one set of search results as a flat, read-only list, which is replaced whole with each
 * new answer.
 */
#include "reader/searchmodel.h"

#include "data/categories.h"

QString SearchModel::categoryName(int type)
{
    const Category *category = categoryByCode(type);
    return category ? category->tabName : QString();
}

void SearchModel::setResults(const SearchResults &results)
{
    // The reset makes views drop their current row, so SearchPanel picks the first one again
    // afterwards.
    beginResetModel();
    m_results = results;
    endResetModel();
}

int SearchModel::rowCount(const QModelIndex &parent) const
{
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
        return found.snippet.text;
    case CategoryRole:
        // A hit with an annotation is labelled as a note, whatever category its type names.
        return found.annotation ? QStringLiteral("в заметках") : categoryName(found.type);
    case SnippetRole:
        return found.snippet.text;
    case MatchesRole:
        // The delegate unpacks this as a list of int pairs; another type would give it an empty
        // list.
        return QVariant::fromValue(found.snippet.matches);
    default:
        return {};
    }
}

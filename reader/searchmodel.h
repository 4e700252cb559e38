#pragma once

#include "data/searchindex.h"

#include <QAbstractListModel>

// What a search found, as a list: one row an entry, best first. The display
// text is the title; the roles below give the rest. A screen reader reads
// the title with the category, then the passage as plain text.
class SearchModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        CategoryRole = Qt::UserRole + 1, // "Лекции", "Лабораторные" or "Разное"
        SnippetRole,                     // the passage, plain text
        MatchesRole,                     // where its matched words stand (Snippet::matches)
    };

    using QAbstractListModel::QAbstractListModel;

    // The category's name, as its tab shows it.
    static QString categoryName(int type);

    // The hits come with their snippets: the list reads no page.
    void setResults(const SearchResults &results);
    const SearchResults &results() const { return m_results; }
    const SearchHit &hit(int row) const { return m_results.hits.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    SearchResults m_results;
};

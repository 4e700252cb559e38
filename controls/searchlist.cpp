/*
 * Shows search hits as rows of rich text and turns clicks and keys into signals. The delegate lays
 * out the same document to measure a row and to paint it; both go through layOut(), or the painted
 * lines would not match the height reserved for them. The list decides nothing about an entry: it
 * passes on the row number, or says that the reader wants to leave.
 */
#include "controls/searchlist.h"

#include "data/searchmodel.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>

namespace {

// Draws an entry as rich text: the title in bold, its category dimmed, the
// snippet (already HTML-escaped by the index) below.
class SearchHitDelegate : public QStyledItemDelegate
{
public:
    explicit SearchHitDelegate(QListView *view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // With its text emptied, the style draws only the row's background and selection; the
        // document is painted over that.
        background.text.clear();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

        QTextDocument doc;
        layOut(doc, option, index);
        QAbstractTextDocumentLayout::PaintContext context;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        context.palette = option.palette;
        // The document draws uncoloured text in the Text role, so a selected row's colour has to
        // be put there.
        context.palette.setColor(QPalette::Text, option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->save();
        painter->translate(option.rect.topLeft() + QPoint(margin, margin));
        painter->setClipRect(QRect(QPoint(0, 0), option.rect.size()));
        doc.documentLayout()->draw(painter, context);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QTextDocument doc;
        layOut(doc, option, index);
        return QSize(int(doc.idealWidth()) + 2 * margin, int(doc.size().height()) + 2 * margin);
    }

private:
    static constexpr int margin = 4;

    void layOut(QTextDocument &doc, const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        doc.setDefaultFont(option.font);
        doc.setDocumentMargin(0);
        // The three values go into one arg() call: chained calls would also replace a "%2" that
        // stands in a title.
        const QString html =
            QStringLiteral("<b>%1</b> <span style=\"font-size:small\">· %2</span><br>%3")
                .arg(index.data(Qt::DisplayRole).toString().toHtmlEscaped(),
                     index.data(SearchModel::CategoryRole).toString().toHtmlEscaped(), index.data(SearchModel::SnippetRole).toString());
        doc.setHtml(html);
        // The width inside both margins, never under 80: a viewport of 300 gives 292, one of 60
        // gives 80 instead of 52.
        doc.setTextWidth(std::max(80, m_view->viewport()->width() - 2 * margin));
    }

    QListView *m_view;
};

} // namespace

SearchList::SearchList(QWidget *parent)
    : QListView(parent)
{
    setItemDelegate(new SearchHitDelegate(this));
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) { emit entryOpened(index.row()); });
}

void SearchList::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Without a current row the key is still consumed, and nothing opens.
        if (currentIndex().isValid())
            emit entryOpened(currentIndex().row());
        return;
    case Qt::Key_Escape:
        emit escaped();
        return;
    case Qt::Key_Up:
        // Up leaves the list from the first row, or when no row is current; from any other row the
        // base class moves up.
        if (!currentIndex().isValid() || currentIndex().row() == 0) {
            emit leftAtTop();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

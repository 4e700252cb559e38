/*
 * Draws search hits as rows of fixed height and reports what the user does with them through
 * signals. The view takes its rows from whatever model is set, and the delegate reads the title,
 * category, passage and matches through the SearchModel roles. Opening a hit, leaving the search
 * and moving back to the field are left to whoever connects to the signals.
 */
#include "reader/searchlist.h"

#include "reader/searchmodel.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>

namespace {

// Draws an entry: the title in bold and its category on the first line, the
// passage of its page below in up to three lines, the matched words in bold.
// Laid out with QTextLayout: parsing rich text for each row costs the list
// more than everything else it draws.
class SearchHitDelegate : public QStyledItemDelegate
{
public:
    static constexpr int margin = 4;
    static constexpr int passageLines = 3;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The text is cleared so that the style paints only the row's background and selection;
        // the words are drawn by hand over it.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        const QRect area = option.rect.adjusted(margin, margin, -margin, -margin);
        QFont bold = option.font;
        bold.setBold(true);
        QFont small = option.font;
        // A font sized in pixels reports a point size of -1 and is left as it is; a 10 pt font
        // becomes 8.5 pt.
        if (small.pointSizeF() > 0)
            small.setPointSizeF(small.pointSizeF() * 0.85);
        const QFontMetrics boldMetrics(bold);
        const QFontMetrics smallMetrics(small);
        const QString category = QStringLiteral(" · ") + index.data(SearchModel::CategoryRole).toString();
        const int categoryWidth = smallMetrics.horizontalAdvance(category);
        // The category's width is set aside first, so a long title is cut and not the category: in
        // 300 pixels with a category of 80, the title gets 220. The lower bound of 0 covers a row
        // narrower than its category.
        const QString title =
            boldMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, std::max(0, area.width() - categoryWidth));

        painter->save();
        painter->setClipRect(area);
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        // Both fonts share the bold font's baseline, so the smaller category lines up with the
        // title.
        const int baseline = area.top() + boldMetrics.ascent();
        painter->setFont(bold);
        painter->drawText(area.left(), baseline, title);
        painter->setFont(small);
        painter->drawText(area.left() + boldMetrics.horizontalAdvance(title), baseline, category);

        const auto matched = index.data(SearchModel::MatchesRole).value<QList<std::pair<int, int>>>();
        QTextLayout passage(index.data(SearchModel::SnippetRole).toString(), option.font);
        QTextCharFormat boldFormat;
        boldFormat.setFontWeight(QFont::Bold);
        QList<QTextLayout::FormatRange> boldRuns;
        // Each match is a start and a length in the passage's text, which is the form a format
        // range needs.
        for (const auto &[start, length] : matched)
            boldRuns << QTextLayout::FormatRange{start, length, boldFormat};
        passage.setFormats(boldRuns);
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        passage.setTextOption(wrap);
        passage.beginLayout();
        // Line positions are relative to the area's top left corner, so the passage starts one
        // line down, under the title.
        qreal y = QFontMetrics(option.font).lineSpacing();
        for (int line = 0; line < passageLines; ++line) {
            // An invalid line means the passage has run out; text beyond the third line is never
            // laid out.
            QTextLine text = passage.createLine();
            if (!text.isValid())
                break;
            text.setLineWidth(area.width());
            text.setPosition(QPointF(0, y));
            y += text.height();
        }
        passage.endLayout();
        // The passage takes its colour from the painter's pen set above, so it follows the
        // selection too.
        passage.draw(painter, area.topLeft());
        painter->restore();
    }

    // Every entry is as high as a title and three lines of passage, so that
    // the list lays out without reading every page's passage.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // With a line spacing of 16 the height is 4 * 16 + 2 * 4 = 72. The index is ignored, which
        // is what lets the view treat all rows as equal in size; paint must keep to the same line
        // count and margin.
        const QFontMetrics metrics(option.font);
        return QSize(metrics.averageCharWidth() * 20, (1 + passageLines) * metrics.lineSpacing() + 2 * margin);
    }
};

} // namespace

SearchList::SearchList(QWidget *parent)
    : QListView(parent)
{
    setItemDelegate(new SearchHitDelegate(this));
    setResizeMode(QListView::Adjust);
    // Valid only while sizeHint gives the same size for each row.
    setUniformItemSizes(true);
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
        // The key is used up even with no current row, so the base class never acts on it.
        if (currentIndex().isValid())
            emit entryOpened(currentIndex().row());
        return;
    case Qt::Key_Escape:
        emit escaped();
        return;
    case Qt::Key_Up:
        // Up leaves the list from the first row or when no row is current; from a lower row it
        // falls through to QListView, which moves the selection.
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

#include "controls/flowpanel.h"

#include <QChildEvent>
#include <QEvent>

FlowPanel::FlowPanel(QWidget *parent)
    : QFrame(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FlowPanel::setMargins(int horizontal, int vertical)
{
    m_horizontal = horizontal;
    m_vertical = vertical;
    updateGeometry();
}

void FlowPanel::setSpacing(int spacing)
{
    m_spacing = spacing;
    updateGeometry();
}

QList<QWidget *> FlowPanel::items() const
{
    QList<QWidget *> shown;
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden() && !child->isWindow())
            shown << child;
    return shown;
}

int FlowPanel::arrange(int width, bool place) const
{
    const int right = width - m_horizontal;
    int x = m_horizontal;
    int y = m_vertical;
    int rowHeight = 0;
    for (QWidget *item : items()) {
        const QSize size = item->sizeHint().expandedTo(item->minimumSize());
        if (x > m_horizontal && x + size.width() > right) {
            x = m_horizontal;
            y += rowHeight + m_spacing;
            rowHeight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + m_spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    return y + rowHeight + m_vertical;
}

int FlowPanel::heightForWidth(int width) const
{
    return std::max(minimumHeight(), arrange(width, false));
}

// One row of everything.
QSize FlowPanel::sizeHint() const
{
    int width = 2 * m_horizontal;
    for (QWidget *item : items())
        width += item->sizeHint().width() + m_spacing;
    return {width, heightForWidth(width)};
}

// As narrow as the widest item.
QSize FlowPanel::minimumSizeHint() const
{
    int width = 0;
    for (QWidget *item : items())
        width = std::max(width, item->sizeHint().width());
    width += 2 * m_horizontal;
    return {width, heightForWidth(width)};
}

bool FlowPanel::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
    case QEvent::LayoutRequest:
    case QEvent::StyleChange:
        // An item came, went or changed its size hint (a new look).
        updateGeometry();
        arrange(width(), true);
        break;
    default:
        break;
    }
    return QFrame::event(event);
}

void FlowPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    arrange(width(), true);
}

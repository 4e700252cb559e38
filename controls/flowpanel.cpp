#include "controls/flowpanel.h"

#include <QCoreApplication>
#include <QEvent>

FlowPanel::FlowPanel(QWidget *parent)
    : QFrame(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FlowPanel::setMargins(const QMargins &margins)
{
    m_margins = margins;
    follow();
}

void FlowPanel::setSpacing(int spacing)
{
    m_spacing = spacing;
    follow();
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
    const int right = width - m_margins.right();
    int x = m_margins.left();
    int y = m_margins.top();
    int rowHeight = 0;
    for (QWidget *item : items()) {
        const QSize size = item->sizeHint().expandedTo(item->minimumSize());
        if (x > m_margins.left() && x + size.width() > right) {
            x = m_margins.left();
            y += rowHeight + m_spacing;
            rowHeight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + m_spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    return y + rowHeight + m_margins.bottom();
}

void FlowPanel::follow()
{
    const int needed = arrange(width(), true);
    if (needed != height())
        setFixedHeight(needed); // the window's layout gives the rest to the others
    updateGeometry();
}

// One row of everything.
QSize FlowPanel::sizeHint() const
{
    int width = m_margins.left() + m_margins.right();
    for (QWidget *item : items())
        width += item->sizeHint().width() + m_spacing;
    return {width, arrange(width, false)};
}

// As narrow as the widest item, as high as the rows are now.
QSize FlowPanel::minimumSizeHint() const
{
    int width = 0;
    for (QWidget *item : items())
        width = std::max(width, item->sizeHint().width());
    return {width + m_margins.left() + m_margins.right(), height()};
}

bool FlowPanel::event(QEvent *event)
{
    const bool result = QFrame::event(event);
    switch (event->type()) {
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
    case QEvent::StyleChange:
        // An item came, went or changed its size hint (a new look): placed
        // once for them all, when the posted request comes.
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        break;
    case QEvent::LayoutRequest:
        follow();
        break;
    default:
        break;
    }
    return result;
}

void FlowPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    follow();
}

/*
 * Lays out a panel's child widgets in one row, choosing the largest button size that fits and
 * hiding the overflow behind a fold button. Resizes, changed margins or spacing, and LayoutRequest
 * events all lead to follow(), which measures the items, restyles the buttons, places them and
 * hands the rest to fold(). Child, style and font changes only post a LayoutRequest. Measuring
 * relies on the looks that made() records before a button is first altered, so a widened panel can
 * return to full size.
 */
#include "controls/flowpanel.h"

#include <QAction>
#include <QChildEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

// Buttons made smaller: with a caption beside a small icon, or a larger
// icon alone in a square.
const QSize smallIcon(24, 24);
constexpr int smallHeight = 36;
const QSize iconAlone(32, 32);
constexpr int iconAloneSide = 44;

QSize smallLeast(FlowPanel::Size size)
{
    return size == FlowPanel::IconsOnly ? QSize(iconAloneSide, iconAloneSide) : QSize(0, smallHeight);
}

} // namespace

FlowPanel::FlowPanel(QWidget *parent)
    : QFrame(parent)
    , m_probe(new QPushButton(this))
    , m_fold(new QToolButton(this))
{
    // A parent layout may vary the width, but the height is set by follow().
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_probe->setObjectName(QStringLiteral("FlowPanelProbe"));
    m_probe->hide();
    m_fold->setObjectName(QStringLiteral("FoldButton"));
    m_fold->setText(QStringLiteral("»"));
    m_fold->setAccessibleName(QStringLiteral("Остальные кнопки"));
    m_fold->setToolTip(QStringLiteral("Остальные кнопки"));
    m_fold->setFocusPolicy(Qt::TabFocus);
    m_fold->setPopupMode(QToolButton::InstantPopup);
    m_fold->setMenu(new QMenu(m_fold));
    m_fold->hide();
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

// The items in their order, those folded into the menu too.
QList<QWidget *> FlowPanel::items() const
{
    QList<QWidget *> shown;
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // A child hidden by its owner is no item, but one hidden by fold() still is; otherwise it
        // could never return to the row.
        if (child != m_probe && child != m_fold && !child->isWindow() && (!child->isHidden() || m_folded.contains(child)))
            shown << child;
    }
    return shown;
}

// Records a button's look on the first call and returns that record from then on. The first call
// must come before setButtonSize() changes the button; follow() ensures this by measuring at Full
// first. Don't keep the reference across a call that may insert another button.
const FlowPanel::Made &FlowPanel::made(QAbstractButton *button)
{
    auto found = m_made.find(button);
    if (found == m_made.end()) {
        // An icon alone is still read out by its caption.
        if (button->accessibleName().isEmpty())
            button->setAccessibleName(button->text());
        found = m_made.insert(button, {button->text(), button->toolTip(), button->iconSize(), button->minimumSize()});
    }
    return *found;
}

// Dresses the hidden probe in the button's icon, font and caption and takes its size hint, so
// sizes can be tried without disturbing the visible button. Items other than push buttons have the
// same size at each step.
QSize FlowPanel::itemSize(QWidget *item, Size size)
{
    auto *button = qobject_cast<QPushButton *>(item);
    if (!button)
        return item->sizeHint().expandedTo(item->minimumSize());
    const Made &was = made(button);
    if (size == Full) {
        m_probe->setIconSize(was.iconSize);
        m_probe->setText(was.text);
    } else {
        m_probe->setIconSize(size == IconsOnly ? iconAlone : smallIcon);
        m_probe->setText(size == IconsOnly ? QString() : was.text);
    }
    m_probe->setIcon(button->icon());
    m_probe->setFont(button->font());
    const QSize least = size == Full ? was.minimumSize : smallLeast(size);
    return m_probe->sizeHint().expandedTo(least);
}

void FlowPanel::setButtonSize(QAbstractButton *button, Size size)
{
    const Made &was = made(button);
    const QSize icon = size == Full ? was.iconSize : size == IconsOnly ? iconAlone : smallIcon;
    const QSize least = size == Full ? was.minimumSize : smallLeast(size);
    const QString text = size == IconsOnly ? QString() : was.text;
    // The caption stands in as the tip only where the button had no tip of its own.
    const QString tip = size == IconsOnly && was.toolTip.isEmpty() ? was.text : was.toolTip;
    // A new text or minimum size can make Qt post the panel another LayoutRequest, so values
    // already in place are left alone and the layout settles.
    if (button->iconSize() != icon)
        button->setIconSize(icon);
    if (button->minimumSize() != least)
        button->setMinimumSize(least);
    if (button->text() != text)
        button->setText(text);
    if (button->toolTip() != tip)
        button->setToolTip(tip);
}

void FlowPanel::follow()
{
    // Setting the height below can resize the panel at once and re-enter through resizeEvent().
    if (m_following)
        return;
    m_following = true;
    const QList<QWidget *> all = items();
    const int room = width() - m_margins.left() - m_margins.right();
    const auto rowWidth = [&](Size size) {
        // Starts one spacing short because the loop adds one after each item: three items 80 wide
        // with spacing 6 give -6 + 3 * 86 = 252.
        int row = -m_spacing;
        for (QWidget *item : all)
            row += itemSize(item, size).width() + m_spacing;
        return row;
    };
    m_fullWidth = rowWidth(Full);
    Size size = Full;
    int row = m_fullWidth;
    // Steps from Full through Small to IconsOnly, relying on the enum's order, and stops at the
    // first size that fits. A row still too wide afterwards is therefore at IconsOnly.
    while (size != IconsOnly && row > room) {
        size = Size(size + 1);
        row = rowWidth(size);
    }
    m_size = size;
    for (QWidget *item : all) {
        if (auto *button = qobject_cast<QPushButton *>(item))
            setButtonSize(button, size);
    }

    // Left to right; with no room for all, those from the first that does
    // not fit on go into the "»" menu.
    const bool folding = row > room;
    const QSize foldSize(m_fold->sizeHint().width(), iconAloneSide);
    // Keeps room for the fold button. With no margins, room 200, spacing 6 and a fold button 30
    // wide, the limit is 164: of five items 44 wide, three fit, ending at 144, and the fold button
    // goes at 150.
    const int right = m_margins.left() + room - (folding ? foldSize.width() + m_spacing : 0);
    int x = m_margins.left();
    int rowHeight = 0;
    QList<QWidget *> folded;
    for (QWidget *item : all) {
        const QSize itemAt = itemSize(item, size);
        // Once one item is folded all later ones follow, even a narrower one that would fit, so
        // the order holds across row and menu.
        if (folding && (!folded.isEmpty() || x + itemAt.width() > right)) {
            folded << item;
            continue;
        }
        item->setGeometry(QRect(QPoint(x, m_margins.top()), itemAt));
        x += itemAt.width() + m_spacing;
        rowHeight = std::max(rowHeight, itemAt.height());
    }
    if (folding) {
        m_fold->setGeometry(QRect(QPoint(x, m_margins.top()), foldSize));
        rowHeight = std::max(rowHeight, foldSize.height());
    }
    fold(folded);
    const int needed = m_margins.top() + rowHeight + m_margins.bottom();
    if (needed != height())
        setFixedHeight(needed); // the window's layout gives the rest to the others
    // The size hint uses m_fullWidth, which may have changed, so the parent layout has to ask
    // again.
    updateGeometry();
    m_following = false;
}

// Hides the folded items and lists them in the "»" menu, each doing what a
// click on it does.
void FlowPanel::fold(const QList<QWidget *> &folded)
{
    // Taken before m_folded is replaced: an item coming back from the menu is still hidden and
    // counts as an item only through the old list.
    const QList<QWidget *> all = items();
    const bool changed = folded != m_folded;
    m_folded = folded;
    for (QWidget *item : all) {
        const bool shown = !folded.contains(item);
        if (item->isHidden() == shown)
            item->setVisible(shown);
    }
    m_fold->setVisible(!folded.isEmpty());
    if (!changed)
        return;
    QMenu *menu = m_fold->menu();
    menu->clear();
    for (QWidget *item : folded) {
        if (auto *button = qobject_cast<QAbstractButton *>(item)) {
            // The caption comes from the record, since the button's own text is empty at
            // IconsOnly.
            QAction *action = menu->addAction(button->icon(), made(button).text);
            connect(action, &QAction::triggered, button, &QAbstractButton::click);
        }
    }
}

// One row of everything at full size.
QSize FlowPanel::sizeHint() const
{
    return {m_fullWidth + m_margins.left() + m_margins.right(), height()};
}

// Everything folded into the "»" menu.
QSize FlowPanel::minimumSizeHint() const
{
    return {m_fold->sizeHint().width() + m_margins.left() + m_margins.right(), height()};
}

bool FlowPanel::event(QEvent *event)
{
    const bool result = QFrame::event(event);
    switch (event->type()) {
    case QEvent::ChildRemoved: {
        // The child may be partly destroyed by now, so its pointer serves only as a key. An entry
        // left behind could be mistaken for a later object at the same address.
        QObject *child = static_cast<QChildEvent *>(event)->child();
        m_folded.removeAll(child);
        m_made.remove(child);
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        break;
    }
    case QEvent::ChildPolished:
    case QEvent::StyleChange:
    case QEvent::FontChange:
        // An item came or changed its size hint (a new look): placed once
        // for them all, when the posted request comes.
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

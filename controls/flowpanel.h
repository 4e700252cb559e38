#pragma once

#include <QFrame>
#include <QHash>
#include <QMargins>
#include <QSize>

class QAbstractButton;
class QPushButton;
class QToolButton;

// A toolbar panel that lines its child widgets up left to right, in the
// order they were made, in one row. Its buttons keep the size they were
// made with while the row fits; in a narrower panel they get small icons
// with their captions beside, then small icons alone (the caption in the
// tip and the name a screen reader says); what still does not fit is taken
// from the row into the menu of a "»" button at its end.
class FlowPanel : public QFrame
{
    Q_OBJECT

public:
    enum Size { Full, Small, IconsOnly };

    explicit FlowPanel(QWidget *parent = nullptr);

    void setMargins(const QMargins &margins);
    void setSpacing(int spacing);

    Size buttonSize() const { return m_size; }
    // The "»" button, shown while some buttons are folded into its menu.
    QToolButton *foldButton() const { return m_fold; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A button as it was made.
    struct Made
    {
        QString text;
        QString toolTip;
        QSize iconSize;
        QSize minimumSize;
    };

    QList<QWidget *> items() const;
    const Made &made(QAbstractButton *button);
    // An item's size with its buttons at `size`.
    QSize itemSize(QWidget *item, Size size);
    void setButtonSize(QAbstractButton *button, Size size);
    // Places the items in the panel's width and makes the panel as high as
    // its row.
    void follow();
    void fold(const QList<QWidget *> &folded);

    QMargins m_margins;
    int m_spacing = 6;
    Size m_size = Full;
    int m_fullWidth = 0;
    QHash<QObject *, Made> m_made;
    QList<QWidget *> m_folded;
    // Measures a button at another size without touching it.
    QPushButton *m_probe;
    QToolButton *m_fold;
    bool m_following = false;
};

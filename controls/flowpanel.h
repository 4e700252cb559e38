#pragma once

#include <QFrame>
#include <QMargins>

// A panel that lines its child widgets up left to right, in the order they
// were made, each at its size hint, and goes on in a new row when the next
// one would not fit: in a narrow window a toolbar's buttons wrap instead of
// cutting their captions. The panel is as high as its rows need.
class FlowPanel : public QFrame
{
    Q_OBJECT

public:
    explicit FlowPanel(QWidget *parent = nullptr);

    void setMargins(const QMargins &margins);
    void setSpacing(int spacing);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> items() const;
    // Places the items in `width` (or only measures, with `place` false);
    // returns the height they take.
    int arrange(int width, bool place) const;
    // Places them in the panel's width, and makes the panel that high.
    void follow();

    QMargins m_margins;
    int m_spacing = 6;
};

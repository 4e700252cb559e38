#pragma once

#include <QFrame>

// A panel that lines its child widgets up left to right, in the order they
// were made, each at its size hint, and goes on in a new row when the next
// one would not fit: in a narrow window a toolbar's buttons wrap instead of
// cutting their captions. The panel is as high as its rows need.
class FlowPanel : public QFrame
{
    Q_OBJECT

public:
    explicit FlowPanel(QWidget *parent = nullptr);

    void setMargins(int horizontal, int vertical);
    void setSpacing(int spacing);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> items() const;
    // Places the items in `width` (or only measures, with `place` false);
    // returns the height used.
    int arrange(int width, bool place) const;

    int m_horizontal = 0;
    int m_vertical = 0;
    int m_spacing = 6;
};

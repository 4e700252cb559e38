#pragma once

#include <QPointer>
#include <QWidget>

class DataSource;
class QToolButton;
class QToolButton;

// Four buttons, first, prior, next and last, that move the current row of
// the bound data source's dataset. Bound to nothing, or to an empty or
// closed dataset, all four are disabled; otherwise first and prior are
// enabled unless the current row is the first, next and last unless it is
// the last.
class DBNavigator : public QWidget
{
    Q_OBJECT

public:
    enum Button { First, Prior, Next, Last };

    explicit DBNavigator(QWidget *parent = nullptr);

    DataSource *dataSource() const;
    // The source can be changed at any time; nullptr unbinds the navigator.
    void setDataSource(DataSource *source);

    QToolButton *button(Button which) const { return m_buttons[which]; }

private:
    void press(Button which);
    void updateButtons();

    QPointer<QObject> m_source; // a DataSource
    QToolButton *m_buttons[4];
};

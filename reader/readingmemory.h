#pragma once

#include <QObject>
#include <QPointF>
#include <QString>
#include <QTimer>
#include <functional>

namespace Ui {
class TFRMMain;
}

// Where the reader stopped in the main window, kept between runs (Reading):
// the category, its current entry, the page and its scroll, the zoom, night
// mode, the splitter and whether the list is shown. The window shows a
// category with `showCategory` (0 to 2) and the list with `showList`;
// `listShown` tells whether the list is to be kept as shown.
class ReadingMemory : public QObject
{
    Q_OBJECT

public:
    ReadingMemory(Ui::TFRMMain *ui, std::function<void(int category)> showCategory, std::function<void(bool shown)> showList,
                  std::function<bool()> listShown, QObject *parent);

    // The category, zoom and splitter of the last run at once.
    void restore();
    // The page the last run stopped at, opened where it was scrolled to;
    // false when there is none.
    bool openLastPage();
    // Kept a moment later, once for a burst of changes.
    void remember();
    // Kept at once.
    void keep();
    // Kept at once, and nothing more from now on: the window goes.
    void finish();

private:
    int category() const;

    Ui::TFRMMain *ui;
    std::function<void(int)> m_showCategory;
    std::function<void(bool)> m_showList;
    std::function<bool()> m_listShown;
    bool m_restored = false;
    // The page the last run stopped at, shown once the window is drawn.
    QString m_restorePage;
    QPointF m_restoreScroll;
    QTimer m_keepTimer;
};

#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class BrowserPane;
class QAction;
class QLabel;
class QLineEdit;
class QShortcut;
class QToolButton;
class ReadAloud;

// The bar above a browser pane: back and forward, find in the page, zoom and
// print, each with its keys, which work anywhere in the bar's window.
//
// Alt+Left, Alt+Right      back, forward (also the mouse's side buttons)
// Ctrl+minus, Ctrl+plus    zoom out, in (also Ctrl+wheel); Ctrl+0 100 %
// Ctrl+F                   the find field: Enter or F3 (▼) the next match,
//                          Shift+Enter or Shift+F3 (▲) the previous one,
//                          Escape (in the field or the page) closes it and
//                          gives the page the focus; another page finds the
//                          text again, or closes it if that is no course page
// Ctrl+P                   the system's print dialog; its menu also saves
//                          the page as PDF
// F9                       shows or hides the window's list beside the page
// F8                       reads the page aloud (see ReadAloud), pauses,
//                          goes on; Shift+F8 stops; the button's menu has
//                          the speed
// The moon button switches the reader's night mode (see BrowserPane); the
// bookmark button asks the window for a bookmark (Ctrl+D there).
class PageBar : public QWidget
{
    Q_OBJECT

public:
    explicit PageBar(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;

    void setPane(BrowserPane *pane);

    void openFind();
    void closeFind();
    // Opens the find field with `text` once the page the pane loads next is
    // in, marking it there; the focus stays where it is.
    void findInNextPage(const QString &text);
    void findNext(bool backward);
    void saveAsPdf();

    QLineEdit *findField() const { return m_findField; }
    // "2 из 3", "Не найдено", or nothing.
    QLabel *findCount() const { return m_findCount; }
    QToolButton *zoomButton() const { return m_zoom; }
    // "Скрыть список" while the window's list is shown, "Список" while not.
    QToolButton *listButton() const { return m_list; }
    void setListShown(bool shown);
    // "Читать вслух", "Пауза" while reading, "Продолжить" while paused.
    QToolButton *readAloudButton() const { return m_read; }
    ReadAloud *readAloud() const { return m_readAloud; }
    QToolButton *bookmarkButton() const { return m_bookmark; }

signals:
    // The list button or F9: the list is to be shown or hidden.
    void listToggled(bool shown);
    void bookmarkRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *addKeys(const QList<QKeySequence> &keys, const std::function<void()> &action);
    QToolButton *addButton(const QString &name, const QString &text, const QString &hint, const QList<QKeySequence> &keys,
                           const std::function<void()> &action);
    void updateHistory();
    void showZoom(double factor);
    void fitZoom();
    void showFound(int active, int count);
    void followPage(bool loaded);
    void showFindField(bool shown);
    void hideFind();
    QToolButton *addReadAloud();
    void showReading();

    QPointer<BrowserPane> m_pane;
    QToolButton *m_back;
    QToolButton *m_forward;
    QWidget *m_find;
    QLineEdit *m_findField;
    QLabel *m_findCount;
    QToolButton *m_zoom;
    QToolButton *m_findButton;
    QWidget *m_zoomGroup;
    QToolButton *m_night;
    QToolButton *m_list;
    QToolButton *m_read;
    QToolButton *m_bookmark;
    QAction *m_stopReading;
    ReadAloud *m_readAloud = nullptr;
    // The speed chosen in the button's menu.
    double m_readingRate = 0;
    QString m_waitingText;
    QPointer<QShortcut> m_escape;
};

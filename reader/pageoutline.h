#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class PageOutline;
}
class BrowserPane;

// "Содержание страницы": the headings (h1 to h4) of the page a pane shows,
// indented by level. The one the reader is under is current, following the
// page as it scrolls; a click or Enter on one scrolls the page there.
class PageOutline : public QWidget
{
    Q_OBJECT

public:
    explicit PageOutline(QWidget *parent = nullptr);
    ~PageOutline() override;

    void setPane(BrowserPane *pane);
    // The list of headings, for the keyboard.
    QWidget *list() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void readHeadings();
    void followPlace();
    void goTo(int row);

    std::unique_ptr<Ui::PageOutline> ui;
    QPointer<BrowserPane> m_pane;
};

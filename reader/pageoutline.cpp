/*
 * Lists the headings of the page in a browser pane and keeps the current row in step with
 * scrolling. Loading a page or showing the panel runs readHeadings, which refills the list and
 * ends in followPlace. A row's number is the heading's index in the pane, used both to mark the
 * reader's place and to scroll, so the rows must keep the order they arrive in.
 */
#include "reader/pageoutline.h"

#include "controls/browserpane.h"
#include "controls/guard.h"

#include "ui_pageoutline.h"

namespace {

// Each level below h1 is indented by this many spaces' width.
constexpr int indentPerLevel = 3;

} // namespace

PageOutline::PageOutline(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::PageOutline>())
{
    ui->setupUi(this);
    ui->LabelEmpty->hide();
    connect(ui->ListHeadings, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { goTo(ui->ListHeadings->row(item)); });
    connect(ui->ListHeadings, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { goTo(ui->ListHeadings->row(item)); });
}

PageOutline::~PageOutline() = default;

QWidget *PageOutline::list() const
{
    return ui->ListHeadings;
}

void PageOutline::setPane(BrowserPane *pane)
{
    m_pane = pane;
    connect(pane, &BrowserPane::loadFinished, this, &PageOutline::readHeadings);
    connect(pane, &BrowserPane::scrolled, this, &PageOutline::followPlace);
}

// Hidden, the panel asks the page nothing.
void PageOutline::showEvent(QShowEvent *event)
{
    // Catches up with a page loaded while the panel was hidden, when readHeadings returned early.
    QWidget::showEvent(event);
    readHeadings();
}

void PageOutline::readHeadings()
{
    if (!m_pane || !isVisible())
        return;
    // The answer comes through a callback, so the guarded pointer is tested first in case the
    // panel has been destroyed meanwhile.
    m_pane->outline([this, alive = QPointer<PageOutline>(this)](const QList<BrowserPane::Heading> &headings) {
        if (!alive)
            return;
        ui->ListHeadings->clear();
        for (const BrowserPane::Heading &heading : headings) {
            // Level 1 gets no indent, level 3 gets six spaces. The accessible text below leaves
            // them out.
            auto *item = new QListWidgetItem(QString((heading.level - 1) * indentPerLevel, u' ') + heading.text, ui->ListHeadings);
            item->setToolTip(heading.text);
            item->setData(Qt::AccessibleTextRole, heading.text);
            item->setData(Qt::AccessibleDescriptionRole, QStringLiteral("заголовок %1 уровня").arg(heading.level));
        }
        ui->ListHeadings->setVisible(!headings.isEmpty());
        ui->LabelEmpty->setVisible(headings.isEmpty());
        followPlace();
    });
}

void PageOutline::followPlace()
{
    if (!m_pane || !isVisible() || ui->ListHeadings->count() == 0)
        return;
    // An index past the last row clears the mark: with 5 rows, 4 marks the last and 5 marks none.
    m_pane->readingPlace([this, alive = QPointer<PageOutline>(this)](int heading, bool) {
        if (!alive)
            return;
        // Set quietly: only the reader's click or Enter scrolls the page.
        ui->ListHeadings->setCurrentRow(heading < ui->ListHeadings->count() ? heading : -1);
    });
}

void PageOutline::goTo(int row)
{
    if (m_pane && row >= 0)
        m_pane->scrollToHeading(row);
}

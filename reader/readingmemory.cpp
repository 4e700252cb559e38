#include "reader/readingmemory.h"

#include "controls/browserpane.h"
#include "controls/guard.h"
#include "data/dataset.h"
#include "data/categories.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/pages.h"
#include "data/reading.h"
#include "reader/pageoutline.h"

#include "ui_main.h"

#include <utility>

ReadingMemory::ReadingMemory(Ui::TFRMMain *ui, std::function<void(int category)> showCategory, std::function<void(bool shown)> showList,
                             std::function<bool()> listShown, QObject *parent)
    : QObject(parent)
    , ui(ui)
    , m_showCategory(std::move(showCategory))
    , m_showList(std::move(showList))
    , m_listShown(std::move(listShown))
{
    m_keepTimer.setSingleShot(true);
    m_keepTimer.setInterval(1000);
    connect(&m_keepTimer, &QTimer::timeout, this, &ReadingMemory::keep);
}

int ReadingMemory::category() const
{
    return ui->PageControl1->currentIndex();
}

void ReadingMemory::restore()
{
    const Reading reading = Reading::load(DMDB->course());
    // A page that is gone is passed over quietly.
    if (!reading.page.isEmpty() && findPage(reading.page).verdict == Page::Found) {
        m_restorePage = reading.page;
        m_restoreScroll = reading.scroll;
    }
    ui->WebBrowser1->setZoom(reading.zoom);
    ui->WebBrowser1->setNightMode(reading.nightMode);
    if (!reading.splitter.isEmpty())
        ui->Splitter1->restoreState(reading.splitter);
    // The outline comes only when asked for.
    ui->Outline1->hide();
    m_showList(reading.listShown);
    if (!reading.page.isEmpty() && DMDB) {
        guarded([&] {
            m_showCategory(reading.category);
            Dataset *dataset = DMDB->categoryDataset(categoryCode(reading.category));
            if (!reading.entryId.isEmpty() && dataset->isActive())
                dataset->locate(idField, reading.entryId);
        });
    }
    m_restored = true;
}

bool ReadingMemory::openLastPage()
{
    if (m_restorePage.isEmpty())
        return false;
    guarded([this] {
        ui->WebBrowser1->navigate(pagePath(m_restorePage));
        ui->WebBrowser1->scrollTo(m_restoreScroll);
    });
    return true;
}

// A splitter dragged or a page reached by several steps is kept once.
void ReadingMemory::remember()
{
    if (m_restored)
        m_keepTimer.start();
}

void ReadingMemory::keep()
{
    if (!m_restored)
        return; // nothing to lose while the last run's is read
    m_keepTimer.stop();
    Reading reading;
    reading.category = category();
    Dataset *dataset = DMDB ? DMDB->categoryDataset(categoryCode(category())) : nullptr;
    try {
        if (dataset && dataset->isActive() && !dataset->isEmpty())
            reading.entryId = dataset->fieldByName(idField).asString();
    } catch (const Error &) {
        // kept without its entry: the page is what matters
    }
    const QString shown = ui->WebBrowser1->shownPage();
    reading.page = shown.isEmpty() ? m_restorePage : shown;
    reading.scroll = shown.isEmpty() ? m_restoreScroll : ui->WebBrowser1->scrollPosition();
    reading.zoom = ui->WebBrowser1->zoom();
    reading.nightMode = ui->WebBrowser1->nightMode();
    reading.splitter = ui->Splitter1->saveState();
    reading.listShown = m_listShown();
    reading.save(DMDB->course());
}

// A package's page keeps its values as it is left; the place kept here is
// the page's, not the blank one it is left for.
void ReadingMemory::finish()
{
    keep();
    m_restored = false;
}

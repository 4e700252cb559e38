/*
 * Keeps two tables, pages read and best test results, and turns them into the marks the grids
 * show. Each grid is given a callback that asks for a row's mark, so a change to the tables shows
 * once the grids are told to update. The tables are filled from the notes store and the result
 * queue after the window's first paint, and again on a refresh or a new term; a page read in
 * between is written to the store and added to its table directly.
 */
#include "reader/readingprogress.h"

#include "controls/dbgrid.h"
#include "controls/guard.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/resultqueue.h"
#include "data/studentnotes.h"
#include "data/testresults.h"
#include "reader/progress.h"

#include <QEvent>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

ReadingProgress::ReadingProgress(const QList<DBGrid *> &grids, StudentNotes &notes, QWidget *window)
    : QObject(window)
    , m_notes(notes)
    , m_window(window)
{
    setObjectName(QStringLiteral("ReadingProgress1"));
    for (DBGrid *grid : grids) {
        m_grids.append(grid);
        // The callback captures this, so it must not outlive the object; the destructor takes it
        // back from the grids that still exist.
        grid->setRowMarker([this](Dataset &dataset, int row) { return markOf(dataset, row); });
    }
    // Read once the window has been drawn: a course with many notes starts
    // as fast as one with none.
    m_window->installEventFilter(this);
}

ReadingProgress::~ReadingProgress()
{
    // The window's grids may go before or after this.
    for (const QPointer<DBGrid> &grid : std::as_const(m_grids)) {
        if (grid)
            grid->setRowMarker({});
    }
}

bool ReadingProgress::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the paint event before the window does, so the load is put off to the event
    // loop with a zero timer. Removing the filter first makes this happen once.
    if (watched == m_window && event->type() == QEvent::Paint) {
        m_window->removeEventFilter(this);
        QTimer::singleShot(0, this, &ReadingProgress::refresh);
    }
    return QObject::eventFilter(watched, event);
}

void ReadingProgress::refresh()
{
    guarded([this] { load(); });
}

void ReadingProgress::load()
{
    // Set before anything is read, so a load that fails part way still lets markOf show what was
    // gathered.
    m_loaded = true;
    m_read.clear();
    m_best.clear();
    // Until it has been read whole; the lists show what is known either way.
    m_broken = true;
    // The guard runs on every way out, an exception included, so the grids never keep marks from
    // the cleared tables.
    const auto redraw = qScopeGuard([this] { updateMarks(); });
    const QHash<QString, QDateTime> read = m_notes.readPages();
    for (auto page = read.cbegin(); page != read.cend(); ++page)
        m_read.insert(Progress::pageKey(page.key()), page.value());
    // The results as "Мои результаты" has them; those that cannot be read
    // mark nothing.
    QString away;
    QString notRead;
    QList<TestResult> results;
    for (const ResultQueue::Mine &mine : ResultQueue::studentResults(*DMDB, &away, &notRead))
        results.append(mine.result);
    // Comes after readPages has succeeded; if either read throws, m_broken stays true and pageRead
    // stores nothing until a later load succeeds.
    m_best = Progress::bestResults(results, m_notes.termStart());
    m_broken = false;
}

void ReadingProgress::pageRead(const QString &page)
{
    const QString key = Progress::pageKey(page);
    if (key.isEmpty() || m_broken)
        return;
    // A store that cannot be written is said once, not at every page.
    m_broken = true;
    // m_read is changed only after the store has taken the page, so a failed write leaves no mark.
    guarded([&] {
        const QDateTime now = QDateTime::currentDateTime();
        m_notes.markRead(key, now);
        m_read.insert(key, now);
        m_broken = false;
    });
    updateMarks();
}

QList<Progress::Category> ReadingProgress::categories()
{
    // Loads on demand, and tries again after a failure. The load is not guarded here, so its
    // exception reaches the caller.
    if (!m_loaded || m_broken)
        load();
    return Progress::categories(*DMDB, m_read, m_best);
}

void ReadingProgress::startTerm()
{
    m_notes.startTerm();
    load();
}

void ReadingProgress::showProgress()
{
    TFRMProgress window(*this, m_window);
    window.exec();
}

void ReadingProgress::updateMarks()
{
    for (const QPointer<DBGrid> &grid : std::as_const(m_grids)) {
        if (grid)
            grid->updateRowMarks();
    }
}

RowMark ReadingProgress::markOf(Dataset &dataset, int row) const
{
    if (!m_loaded)
        return {};
    const int field = dataset.fieldIndex(filenameField);
    if (field < 0)
        return {};
    const QString file = dataset.value(row, field).toString();
    const QString key = Progress::pageKey(file);
    // A test page is marked by its result alone, never with "✓", even if it is in m_read. A
    // negative percent gives no mark, while 0 does.
    if (isTestPage(file)) {
        const auto best = m_best.constFind(key);
        if (best == m_best.cend() || best->percent < 0)
            return {};
        const QString percent = Progress::percent(best->percent);
        return {percent, Progress::bestTip(*best), QStringLiteral(", лучший результат ") + percent};
    }
    const auto read = m_read.constFind(key);
    if (read == m_read.cend())
        return {};
    return {QStringLiteral("✓"), Progress::readTip(*read), QStringLiteral(", прочитано")};
}

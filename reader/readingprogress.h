#pragma once

#include "data/progress.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class Dataset;
class DBGrid;
class StudentNotes;
struct RowMark;
class QWidget;

// The student's progress in the main window's lists: a read entry marked
// "✓", a test with its best result since the term started ("85 %"), with
// tool tips and words for screen readers; and the "Прогресс" window. The
// marks are read once the window is first drawn, never at start-up, and
// kept current as pages are read and tests taken.
class ReadingProgress : public QObject
{
    Q_OBJECT

public:
    // `grids`: the lists over the catalogue; `notes` outlives this.
    ReadingProgress(const QList<DBGrid *> &grids, StudentNotes &notes, QWidget *window);
    ~ReadingProgress() override;

    // The three categories as the "Прогресс" window shows them.
    QList<Progress::Category> categories();
    // "Сбросить": a new term; the lists show it at once.
    void startTerm();

public slots:
    // The page (its name inside the html folder) has been read: kept, and
    // its entry marked.
    void pageRead(const QString &page);
    // Pages read and results read again (a test was taken).
    void refresh();
    // "Прогресс…": the window, modal over the main window.
    void showProgress();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RowMark markOf(Dataset &dataset, int row) const;
    void load();
    void updateMarks();

    QList<QPointer<DBGrid>> m_grids;
    StudentNotes &m_notes;
    QWidget *m_window;
    bool m_loaded = false;
    // The store could not be read: said once, not at every page.
    bool m_broken = false;
    QHash<QString, QDateTime> m_read;
    QHash<QString, Progress::Best> m_best;
};

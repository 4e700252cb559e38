/*
 * Shows reading progress and best test results for up to three categories, and can start a new
 * term. The constructor and BitBtn1Click both call fill, which overwrites the widgets from
 * m_progress. That object is held by reference, so it must outlive the dialog.
 */
#include "reader/progress.h"

#include "controls/guard.h"
#include "controls/messagedlg.h"
#include "data/progress.h"
#include "reader/readingprogress.h"

#include "ui_progress.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QTableWidget>

TFRMProgress::TFRMProgress(ReadingProgress &progress, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFRMProgress>())
    , m_progress(progress)
{
    ui->setupUi(this);
    connectAction(ui->BitBtn1, &QPushButton::clicked, this, &TFRMProgress::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
    fill();
}

TFRMProgress::~TFRMProgress() = default;

void TFRMProgress::BitBtn1Click()
{
    // Asked before startTerm, so declining leaves the marks and the display as they were.
    if (!MessageDlg::confirm(QStringLiteral("Начать новый семестр? Отметки о прочтении будут сняты, результаты тестов останутся в "
                                            "«Мои результаты», но не будут учитываться в прогрессе."),
                             this))
        return;
    m_progress.startTerm();
    fill();
}

void TFRMProgress::fill()
{
    const QList<Progress::Category> categories = m_progress.categories();
    const QList<QGroupBox *> groups{ui->GroupBox1, ui->GroupBox2, ui->GroupBox3};
    const QList<QProgressBar *> bars{ui->ProgressBar1, ui->ProgressBar2, ui->ProgressBar3};
    const QList<QTableWidget *> lists{ui->TestList1, ui->TestList2, ui->TestList3};
    // Stops at the shorter list: further categories aren't shown, and with fewer the remaining
    // groups keep their previous contents.
    for (int i = 0; i < int(groups.size()) && i < int(categories.size()); ++i) {
        const Progress::Category &category = categories.at(i);
        groups.at(i)->setTitle(category.name);
        // A category without entries has nothing to read: its bar stays
        // empty (a bar without a maximum would show "busy").
        bars.at(i)->setRange(0, qMax(1, category.total));
        bars.at(i)->setValue(category.read);
        // Uses the true total, not the bar's maximum: an empty category has the range 0 to 1 but
        // reads "0 из 0 прочитано".
        bars.at(i)->setFormat(QStringLiteral("%1 из %2 прочитано").arg(category.read).arg(category.total));
        bars.at(i)->setAccessibleName(QStringLiteral("%1: %2 из %3 прочитано").arg(category.name).arg(category.read).arg(category.total));
        QTableWidget *list = lists.at(i);
        list->setAccessibleName(QStringLiteral("Тесты: %1").arg(category.name));
        // Also drops rows left over from an earlier fill when there are now fewer tests.
        list->setRowCount(int(category.tests.size()));
        for (int row = 0; row < int(category.tests.size()); ++row) {
            const Progress::TestLine &test = category.tests.at(row);
            // The table owns its items and deletes the one replaced, so filling again leaks
            // nothing.
            list->setItem(row, 0, new QTableWidgetItem(test.title));
            list->setItem(row, 1, new QTableWidgetItem(Progress::bestText(test.best)));
        }
        list->setVisible(!category.tests.isEmpty());
        list->resizeColumnToContents(0);
    }
}

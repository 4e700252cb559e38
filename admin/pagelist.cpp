/*
 * Shows a page import plan for approval and works out which files the current choice would copy.
 * The plan is kept in m_plan and is not changed; ticks and titles live in the upper table.
 * ticked() joins the two by row number, and showCopies() passes its result to
 * PageImport::copiesFor to fill the lower table. Each change in the tick column runs that path
 * again. The dialog itself copies nothing: the caller reads ticked() after it closes.
 */
#include "admin/pagelist.h"

#include "ui_pagelist.h"

#include <QDir>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>

namespace {
// These number the columns of TablePages, which the form must lay out in this order.
enum Column { TickColumn, TitleColumn, FileColumn, ListedColumn };
}

TFRMPageList::TFRMPageList(const PageImport::Plan &plan, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFRMPageList>())
    , m_plan(plan)
{
    const QList<PageImport::Entry> &entries = plan.entries;
    ui->setupUi(this);
    ui->ButtonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Добавить"));
    ui->ButtonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(ui->ButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->ButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    ui->TablePages->setRowCount(int(entries.size()));
    for (int row = 0; row < int(entries.size()); ++row) {
        const PageImport::Entry &entry = entries.at(row);
        auto *tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A page already listed only starts unticked; the user can still tick it.
        tick->setCheckState(entry.listed ? Qt::Unchecked : Qt::Checked);
        ui->TablePages->setItem(row, TickColumn, tick);
        auto *title = new QTableWidgetItem(entry.title);
        title->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        ui->TablePages->setItem(row, TitleColumn, title);
        auto *file = new QTableWidgetItem(entry.filename);
        file->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ui->TablePages->setItem(row, FileColumn, file);
        auto *listed = new QTableWidgetItem(entry.listed ? QStringLiteral("уже есть") : QString());
        listed->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ui->TablePages->setItem(row, ListedColumn, listed);
    }
    ui->TablePages->resizeColumnsToContents();
    // Connected after the loop because showCopies() calls ticked(), which reads the tick of every
    // row and the title of each ticked one. While the table is being filled some of those items do
    // not exist yet.
    connect(ui->TablePages, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // An edited title also raises itemChanged, but leaves the lower table as it is.
        if (item->column() == TickColumn)
            showCopies();
    });
    // The ticks set in the loop came before the connection, so the first list has to be asked for
    // here.
    showCopies();

    ui->LabelSkipped->setText(QStringLiteral("Пропущено файлов: %1").arg(plan.skipped.size()));
    for (const PageImport::Skipped &file : plan.skipped)
        ui->ListSkipped->addItem(file.text());
    ui->LabelSkipped->setVisible(!plan.skipped.isEmpty());
    ui->ListSkipped->setVisible(!plan.skipped.isEmpty());
}

void TFRMPageList::showCopies()
{
    const QList<PageImport::Copy> copies = PageImport::copiesFor(m_plan, ticked());
    qint64 total = 0;
    // The table is reused. Going from five files to two drops the three surplus rows with their
    // items, and setItem() replaces what is left in the other two.
    ui->TableFiles->setRowCount(int(copies.size()));
    for (int row = 0; row < int(copies.size()); ++row) {
        const PageImport::Copy &copy = copies.at(row);
        // Summed as a 64-bit number over the same copies that are listed, so the label agrees with
        // the table.
        total += copy.size;
        ui->TableFiles->setItem(row, 0, new QTableWidgetItem(copy.target));
        auto *size = new QTableWidgetItem(QLocale(QLocale::Russian).toString(copy.size));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ui->TableFiles->setItem(row, 1, size);
        ui->TableFiles->setItem(row, 2, new QTableWidgetItem(QDir::toNativeSeparators(copy.source)));
    }
    ui->TableFiles->resizeColumnsToContents();
    ui->LabelFiles->setText(copies.isEmpty() ? QStringLiteral("Копировать в папку учебника ничего не нужно.")
                                             : QStringLiteral("В папку учебника будут скопированы файлы: %1, всего %2 байт.")
                                                   .arg(copies.size())
                                                   .arg(QLocale(QLocale::Russian).toString(total)));
}

// Defined here, where the form class is complete: unique_ptr cannot delete a type that is only
// declared.
TFRMPageList::~TFRMPageList() = default;

QList<PageImport::Entry> TFRMPageList::ticked() const
{
    QList<PageImport::Entry> result;
    for (int row = 0; row < int(m_plan.entries.size()); ++row) {
        if (ui->TablePages->item(row, TickColumn)->checkState() != Qt::Checked)
            continue;
        // A copy takes the edited title, so the plan keeps its own and ticked() can be called at
        // each change of a tick. The title may be empty after trimming.
        PageImport::Entry entry = m_plan.entries.at(row);
        entry.title = ui->TablePages->item(row, TitleColumn)->text().trimmed();
        result << entry;
    }
    return result;
}

#include "admin/pagelist.h"

#include "ui_pagelist.h"

#include <QHeaderView>
#include <QPushButton>

namespace {
enum Column { TickColumn, TitleColumn, FileColumn, ListedColumn };
}

TFRMPageList::TFRMPageList(const QList<PageImport::Entry> &entries, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFRMPageList>())
    , m_entries(entries)
{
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
}

TFRMPageList::~TFRMPageList() = default;

QList<PageImport::Entry> TFRMPageList::ticked() const
{
    QList<PageImport::Entry> result;
    for (int row = 0; row < int(m_entries.size()); ++row) {
        if (ui->TablePages->item(row, TickColumn)->checkState() != Qt::Checked)
            continue;
        PageImport::Entry entry = m_entries.at(row);
        entry.title = ui->TablePages->item(row, TitleColumn)->text().trimmed();
        result << entry;
    }
    return result;
}

#pragma once

#include "data/pageimport.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TFRMPageList;
}

// The pages about to be added, shown before anything is written: each with
// its title (editable), its file name and whether the catalogue has it
// already. Pages the catalogue has start unticked.
class TFRMPageList : public QDialog
{
    Q_OBJECT

public:
    explicit TFRMPageList(const QList<PageImport::Entry> &entries, QWidget *parent = nullptr);
    ~TFRMPageList() override;

    // The ticked entries, with their titles as edited.
    QList<PageImport::Entry> ticked() const;

private:
    std::unique_ptr<Ui::TFRMPageList> ui;
    QList<PageImport::Entry> m_entries;
};

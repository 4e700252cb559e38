#pragma once

#include "data/pageimport.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TFRMPageList;
}

// The pages about to be added, shown before anything is written: each with
// its title (editable), its file name and whether the catalogue has it
// already. Pages the catalogue has start unticked. Below them every file
// the ticked pages bring into the html folder, with its size and where it
// comes from, and the files left out with the reason.
class TFRMPageList : public QDialog
{
    Q_OBJECT

public:
    explicit TFRMPageList(const PageImport::Plan &plan, QWidget *parent = nullptr);
    ~TFRMPageList() override;

    // The ticked entries, with their titles as edited.
    QList<PageImport::Entry> ticked() const;

private:
    // The files the ticked pages need, shown again as ticks change.
    void showCopies();

    std::unique_ptr<Ui::TFRMPageList> ui;
    PageImport::Plan m_plan;
};

#pragma once

#include "data/courseimport.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TFRMPackageList;
}

// A course package's items before they are imported: each with a tick, its
// title (editable, the depth shown in it), its level and page; each
// top-level item with the category its part of the course goes to
// (lectures at first). Items that only head others have no tick: they make
// no entry. Hidden items say so in place of a category.
class TFRMPackageList : public QDialog
{
    Q_OBJECT

public:
    TFRMPackageList(const CoursePackage::Package &package, QWidget *parent = nullptr);
    ~TFRMPackageList() override;

    // The rows with their ticks and titles as edited.
    QList<CourseImport::Row> rows() const;
    // The category (1 to 3) chosen for each top-level item.
    QList<int> categories() const;

private:
    // The row is the first of a top-level item's part: it has the category.
    bool startsPart(int row) const;

    std::unique_ptr<Ui::TFRMPackageList> ui;
    QList<CourseImport::Row> m_rows;
};

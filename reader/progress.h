#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFRMProgress;
}
class ReadingProgress;

// "Прогресс": for each category how many of its entries are read, and each
// of its tests' best result since the term started. "Сбросить" starts a new
// term.
class TFRMProgress : public QDialog
{
    Q_OBJECT

public:
    TFRMProgress(ReadingProgress &progress, QWidget *parent);
    ~TFRMProgress() override;

    void BitBtn1Click(); // "Сбросить"

private:
    void fill();

    std::unique_ptr<Ui::TFRMProgress> ui;
    ReadingProgress &m_progress;
};

#pragma once

#include "controls/windowref.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TFRMClassResults;
}
class ClassResultsModel;

// "Результаты учеников": the results the students of a course on a server
// have sent, by student and test, narrowed by test and by name, saved as a
// spreadsheet's CSV. Read anew each time the window is shown.
class TFRMClassResults : public QWidget
{
    Q_OBJECT

public:
    explicit TFRMClassResults(QWidget *parent = nullptr);
    ~TFRMClassResults() override;

    void FormShow();
    void ButtonRefreshClick();
    void ButtonSaveClick();

private:
    // The tests offered, the one chosen kept; then the rows of the choice.
    void readTests();
    void readResults();

    std::unique_ptr<Ui::TFRMClassResults> ui;
    ClassResultsModel *m_model;
};

extern WindowRef<TFRMClassResults> FRMClassResults;

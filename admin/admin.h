#pragma once

#include "controls/windowref.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TFRMAdmin;
}

// The administration menu: chooses the category `mtype` and opens the topics
// editor on it.
class TFRMAdmin : public QWidget
{
    Q_OBJECT

public:
    explicit TFRMAdmin(QWidget *parent = nullptr);
    ~TFRMAdmin() override;

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click(); // "Тест": checks the course's tests
    void BitBtn5Click(); // "Результаты учеников"

private:
    std::unique_ptr<Ui::TFRMAdmin> ui;
};

extern WindowRef<TFRMAdmin> FRMAdmin;

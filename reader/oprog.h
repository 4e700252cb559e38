#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TFRMOProg;
}

// The about window.
class TFRMOProg : public QWidget
{
    Q_OBJECT

public:
    explicit TFRMOProg(QWidget *parent = nullptr);
    ~TFRMOProg() override;

    void FormShow();

private:
    std::unique_ptr<Ui::TFRMOProg> ui;
};

extern TFRMOProg *FRMOProg;

#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TFRMSetup;
}

// The settings window.
class TFRMSetup : public QWidget
{
    Q_OBJECT

public:
    explicit TFRMSetup(QWidget *parent = nullptr);
    ~TFRMSetup() override;

    void FormShow();

private:
    std::unique_ptr<Ui::TFRMSetup> ui;
};

extern TFRMSetup *FRMSetup;

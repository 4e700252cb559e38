#pragma once

#include "app/windowref.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TFRMSetup;
}

// The settings window: edits the eight settings and makes them take effect
// at once.
class TFRMSetup : public QWidget
{
    Q_OBJECT

public:
    explicit TFRMSetup(QWidget *parent = nullptr);
    ~TFRMSetup() override;

    void FormShow();
    void BitBtn1Click();

private:
    std::unique_ptr<Ui::TFRMSetup> ui;
};

extern WindowRef<TFRMSetup> FRMSetup;

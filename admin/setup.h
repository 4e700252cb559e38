#pragma once

#include "controls/windowref.h"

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

signals:
    // A save has been stored and its look applied: whoever shows the title
    // or the about texts takes them anew.
    void updated();

private:
    QString chosenStyle() const;

    std::unique_ptr<Ui::TFRMSetup> ui;
};

extern WindowRef<TFRMSetup> FRMSetup;

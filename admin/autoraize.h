#pragma once

#include "controls/windowref.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TFRMAutoraize;
}

// The login window: a right login and password set `logout` for the rest of
// the run.
class TFRMAutoraize : public QWidget
{
    Q_OBJECT

public:
    explicit TFRMAutoraize(QWidget *parent = nullptr);
    ~TFRMAutoraize() override;

    void BitBtn1Click();

private:
    std::unique_ptr<Ui::TFRMAutoraize> ui;
};

extern WindowRef<TFRMAutoraize> FRMAutoraize;

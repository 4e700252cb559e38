#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TFRMAutoraize;
}

// The login window.
class TFRMAutoraize : public QWidget
{
    Q_OBJECT

public:
    explicit TFRMAutoraize(QWidget *parent = nullptr);
    ~TFRMAutoraize() override;

    void FormShow();

private:
    std::unique_ptr<Ui::TFRMAutoraize> ui;
};

extern TFRMAutoraize *FRMAutoraize;

#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TFRMAdmin;
}

// The administration menu.
class TFRMAdmin : public QWidget
{
    Q_OBJECT

public:
    explicit TFRMAdmin(QWidget *parent = nullptr);
    ~TFRMAdmin() override;

    void FormShow();

private:
    std::unique_ptr<Ui::TFRMAdmin> ui;
};

extern TFRMAdmin *FRMAdmin;

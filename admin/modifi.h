#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TFRMModifi;
}

// The topics editor.
class TFRMModifi : public QWidget
{
    Q_OBJECT

public:
    explicit TFRMModifi(QWidget *parent = nullptr);
    ~TFRMModifi() override;

    void FormShow();

private:
    std::unique_ptr<Ui::TFRMModifi> ui;
};

extern TFRMModifi *FRMModifi;

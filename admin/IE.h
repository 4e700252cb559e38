#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TFRMIE;
}

// The entry editor.
class TFRMIE : public QWidget
{
    Q_OBJECT

public:
    explicit TFRMIE(QWidget *parent = nullptr);
    ~TFRMIE() override;

    void FormShow();

private:
    std::unique_ptr<Ui::TFRMIE> ui;
};

extern TFRMIE *FRMIE;

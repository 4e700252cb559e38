#pragma once

#include <QMainWindow>
#include <memory>

namespace Ui {
class TFRMMain;
}

// The main window: browse the three categories and read a page. Closing it
// ends the program.
class TFRMMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFRMMain(QWidget *parent = nullptr);
    ~TFRMMain() override;

    void FormShow();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Ui::TFRMMain> ui;
};

extern TFRMMain *FRMMain;

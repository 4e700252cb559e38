#pragma once

#include <QMainWindow>
#include <memory>

namespace Ui {
class TFRMMain;
}
class Dataset;

// The main window: browse the three categories and read a page. Closing it
// ends the program.
class TFRMMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFRMMain(QWidget *parent = nullptr);
    ~TFRMMain() override;

    // The page of an entry: the program's directory, "html/", the entry's
    // file name as stored.
    static QString pagePath(const QString &filename);
    // Pages from `folder` (with a trailing separator) instead of html/
    // beside the program: a course opened by its folder.
    static void setPagesFolder(const QString &folder);

    void FormShow();
    void BitBtn1Click(); // "Лекции"
    void BitBtn2Click(); // "Лабораторные"
    void BitBtn3Click(); // "Разное"
    void BitBtn4Click(); // "Администрирование"
    void BitBtn5Click(); // "Тест"
    void BitBtn6Click(); // "Выход"
    void BitBtn7Click(); // "Настройки"
    void N9Click();      // "О программе"
    void DBGrid1CellClick();
    void DBGrid2CellClick();
    void DBGrid3CellClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void openPage(Dataset *dataset);

    std::unique_ptr<Ui::TFRMMain> ui;
    bool m_painted = false;
};

extern TFRMMain *FRMMain;

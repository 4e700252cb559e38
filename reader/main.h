#pragma once

#include <QMainWindow>
#include <QTimer>
#include <memory>

namespace Ui {
class TFRMMain;
}
class Dataset;
class DBGrid;
class ReadingMemory;
class SearchPanel;
class StudentLayer;
class TestRunner;
class ReadingProgress;
class QShortcut;
class QUrl;

// The main window: browse the three categories and read a page. Closing it
// ends the program.
class TFRMMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFRMMain(QWidget *parent = nullptr);
    ~TFRMMain() override;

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
    void SearchEdit1Change();
    void SearchList1Open();
    void N23Click(); // "Содержание страницы"
    void N24Click(); // "Предыдущая запись"
    void N25Click(); // "Следующая запись"
    // A line over the lists about the server a course is read from; empty
    // text hides it.
    void showServerNotice(const QString &text);
    // "Выйти из режима администратора" and, for a course folder,
    // "Опубликовать учебник на сервере…" can be chosen only while logged in.
    void setAdministratorMode(bool on);

signals:
    // "Администрирование" and "Настройки": the program decides which window
    // answers (the login first).
    void administrationRequested();
    void settingsRequested();
    void logoutRequested();
    // "Опубликовать учебник на сервере…", in administration mode.
    void publishRequested();
    // "Импортировать курс…", in administration mode, on a course that can
    // be written.
    void importRequested();
    // "Экспортировать курс…" (a SCORM package), in administration mode.
    void exportRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void openPage(Dataset *dataset);
    void showCategory(int category);
    int category() const;
    DBGrid *currentGrid() const;
    void switchFocus();
    void focusPageWhenLoaded();
    void markEntry(const QString &page);
    void openFirstPage();
    void followLook();
    void showList(bool shown);
    void showPageOnly(bool pageOnly);
    void startPageRequest(const QUrl &url);
    // The entry before (-1) or after (1) the current one in its list, opened.
    void openNeighbour(int step);
    // At a page's end, the entries before and after it, to go on with.
    void showPageEnd();
    void showBookmarked(const QString &text);

    std::unique_ptr<Ui::TFRMMain> ui;
    bool m_painted = false;
    // The start page as last shown; empty once the reader has gone on.
    QString m_startPage;
    SearchPanel *m_search;
    ReadingMemory *m_reading;
    TestRunner *m_tests;
    StudentLayer *m_layer;
    // The read marks in the lists and "Прогресс".
    ReadingProgress *m_progress;
    // F11: the page alone, full screen; what was shown before comes back.
    bool m_pageOnly = false;
    bool m_listBeforePageOnly = true;
    Qt::WindowStates m_stateBeforePageOnly;
    QShortcut *m_leavePageOnly;
};

extern TFRMMain *FRMMain;

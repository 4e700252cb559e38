#pragma once

#include "controls/windowref.h"
#include "data/pageimport.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TFRMModifi;
}

// The topics editor: lists the entries of the category being administered,
// shows the file name and page of the entry clicked, deletes entries and
// opens the entry editor to add or change one.
class TFRMModifi : public QWidget
{
    Q_OBJECT

public:
    explicit TFRMModifi(QWidget *parent = nullptr);
    ~TFRMModifi() override;

    void FormShow();
    void DBGrid1CellClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    // "Добавить страницы…": several pages, or a folder of them.
    void addPageFiles();
    void addPageFolder();
    // One entry per page among `chosen` (files, or folders of them), after
    // the teacher has seen the list: what "Добавить страницы…" does.
    void addPages(const QStringList &chosen);

private:
    void openEntryEditor(unsigned char mode);
    // The file name and page of the current entry; nothing for an empty list.
    void showCurrentEntry();
    // The copies for what was found are to be made: whether the teacher
    // agrees, and where (`subfolder`, `plan` made again for it) when files
    // of the same names are there already. False to stop.
    bool agreeToCopies(const PageImport::Found &found, PageImport::Plan &plan, QString &subfolder);

    std::unique_ptr<Ui::TFRMModifi> ui;
    // The category the list shows: bound when the window becomes visible and
    // kept while it stays open, whatever `mtype` becomes meanwhile. Every
    // action works on it. Lectures until first shown, as the grid's design
    // binding.
    int m_category = 1;
};

extern WindowRef<TFRMModifi> FRMModifi;

#pragma once

#include "controls/windowref.h"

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

private:
    void openEntryEditor(unsigned char mode);
    // The file name and page of the current entry; nothing for an empty list.
    void showCurrentEntry();

    std::unique_ptr<Ui::TFRMModifi> ui;
    // The category the list shows: bound when the window becomes visible and
    // kept while it stays open, whatever `mtype` becomes meanwhile. Every
    // action works on it. Lectures until first shown, as the grid's design
    // binding.
    int m_category = 1;
};

extern WindowRef<TFRMModifi> FRMModifi;

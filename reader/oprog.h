#pragma once

#include "controls/windowref.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TFRMOProg;
}

// The about window: the program's name, the course topic, the author and
// the year, all taken from the settings.
class TFRMOProg : public QWidget
{
    Q_OBJECT

public:
    explicit TFRMOProg(QWidget *parent = nullptr);
    ~TFRMOProg() override;

    void FormShow();
    // Puts the four texts into Label1, Label3, Label11 and Label7.
    void setTexts(const QString &nameProg, const QString &namePr, const QString &author, const QString &year);

private:
    std::unique_ptr<Ui::TFRMOProg> ui;
};

extern WindowRef<TFRMOProg> FRMOProg;

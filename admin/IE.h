#pragma once

#include "controls/windowref.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class TFRMIE;
}
class Dataset;

// The entry editor: adds a catalogue entry (`modif` 1) or changes the one
// the topics editor stands on (`modif` 2).
class TFRMIE : public QWidget
{
    Q_OBJECT

public:
    explicit TFRMIE(QWidget *parent = nullptr);
    ~TFRMIE() override;

    // Puts the type list on an entry (category code - 1).
    void setTypeEntry(int index);

    void FormShow();
    void Button1Click();
    void BitBtn2Click();

private:
    Dataset *startEdit(Dataset *chosen);
    bool confirmFileName(const QString &filename);
    Dataset *resumeWrite(Dataset *chosen);

    std::unique_ptr<Ui::TFRMIE> ui;
    // The row the boxes were filled from in edit mode: its dataset, and its
    // id (-1 when that category had no rows).
    QPointer<Dataset> m_source;
    int m_sourceId = -1;
    // The row of a save whose post failed: the dataset it is started in, the
    // category and mode it was saved with.
    struct Pending
    {
        QPointer<Dataset> dataset;
        Dataset *chosen = nullptr;
        int mode = 0;
    };
    Pending m_pending;
};

extern WindowRef<TFRMIE> FRMIE;

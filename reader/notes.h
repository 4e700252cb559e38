#pragma once

#include "data/studentnotes.h"

#include <QDialog>
#include <memory>
#include <optional>

namespace Ui {
class TFRMNotes;
}

// "Мои заметки": every highlight and note of the course, by page, each
// opened at its place by Enter or a double click. A quote whose text is no
// longer in its page says "не найдено на странице". The notes are saved for
// reading without the program (Markdown or HTML), and carried to another
// computer as a JSON file exported here and imported there.
class TFRMNotes : public QDialog
{
    Q_OBJECT

public:
    TFRMNotes(StudentNotes *notes, QWidget *parent = nullptr);
    ~TFRMNotes() override;

    void ButtonOpenClick();
    void ButtonEditClick();
    void ButtonDeleteClick();
    void ButtonSaveClick();
    void ButtonExportClick();
    void ButtonImportClick();

    // The one's colour, as the list says it.
    static QString colourName(int colour);
    static QColor colour(int colour);

signals:
    void openRequested(const Annotation &annotation);
    // A note was changed or deleted here: the page shown draws its marks
    // again.
    void notesChanged();

private:
    void showNotes();
    // The annotation of the current row; none on a page's row.
    std::optional<Annotation> current() const;

    std::unique_ptr<Ui::TFRMNotes> ui;
    StudentNotes *m_notes;
    QList<Annotation> m_shown;
};

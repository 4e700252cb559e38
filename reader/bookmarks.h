#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFRMBookmarks;
}
struct Bookmark;
class StudentNotes;

// "Закладки": the student's bookmarks of the course, newest first, each
// with its page, its place (the heading it was made under, which he may
// rename) and its date. Enter or a double click opens one at its place.
class TFRMBookmarks : public QDialog
{
    Q_OBJECT

public:
    TFRMBookmarks(StudentNotes *notes, QWidget *parent = nullptr);
    ~TFRMBookmarks() override;

    void ButtonOpenClick();
    void ButtonRenameClick();
    void ButtonDeleteClick();

signals:
    void openRequested(const Bookmark &bookmark);

private:
    void showBookmarks();
    void renamed(int row);
    qint64 currentId() const;

    std::unique_ptr<Ui::TFRMBookmarks> ui;
    StudentNotes *m_notes;
};

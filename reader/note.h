#pragma once

#include <QDialog>
#include <memory>
#include <optional>

namespace Ui {
class TFRMNote;
}

// A note on a quote of a page: the quote above, the note's text below, of
// any length, plain text.
class TFRMNote : public QDialog
{
    Q_OBJECT

public:
    TFRMNote(const QString &quote, const QString &note, QWidget *parent = nullptr);
    ~TFRMNote() override;

    QString note() const;

    // The note as saved, or nothing when the reader cancelled.
    static std::optional<QString> ask(QWidget *parent, const QString &quote, const QString &note);

private:
    std::unique_ptr<Ui::TFRMNote> ui;
};

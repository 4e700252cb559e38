/*
 * Runs a small modal dialog in which the reader writes or changes the note to a quoted passage.
 * The static ask builds the dialog on the stack, waits in exec and returns the edited text. An
 * empty text that was saved is still a value, distinct from the nullopt of a cancelled dialog.
 */
#include "reader/note.h"

#include "ui_note.h"

#include <QPushButton>

namespace {

// A quote is shown in a few lines at most: the page holds the rest.
constexpr int quoteShown = 300;

} // namespace

TFRMNote::TFRMNote(const QString &quote, const QString &note, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFRMNote>())
{
    ui->setupUi(this);
    ui->ButtonBox->button(QDialogButtonBox::Save)->setText(QStringLiteral("Сохранить"));
    ui->ButtonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(ui->ButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->ButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Cut before simplified runs, so spaces and line breaks count towards the limit: a quote of
    // 450 characters shows at most 300 and an ellipsis.
    const QString shown = quote.size() > quoteShown ? quote.left(quoteShown) + u'…' : quote;
    ui->LabelQuote->setText(QStringLiteral("«%1»").arg(shown.simplified()));
    ui->EditNote->setPlainText(note);
    ui->EditNote->setFocus(Qt::OtherFocusReason);
}

TFRMNote::~TFRMNote() = default;

QString TFRMNote::note() const
{
    return ui->EditNote->toPlainText();
}

std::optional<QString> TFRMNote::ask(QWidget *parent, const QString &quote, const QString &note)
{
    TFRMNote dialog(quote, note, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.note();
}

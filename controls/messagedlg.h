#pragma once

#include <QList>
#include <QString>
#include <functional>

class QWidget;

// The program's modal message boxes. Every box goes through show(), so a
// test can answer them through setResponder() instead of a person. A box
// belongs to the window that asks (`owner`): it opens over that window and
// stays above it. Without one it belongs to the active window.
class MessageDlg
{
public:
    enum Kind { Information, Confirmation, Error };
    enum Button { Ok, Cancel, Yes, No, Close };

    struct Shown
    {
        Kind kind;
        QString caption;
        QString text;
        QList<Button> buttons;
    };
    using Responder = std::function<Button(const Shown &)>;

    // Shows a box and answers the button pressed; closing the box or
    // Escape answers `escapeButton`.
    static Button show(Kind kind, const QString &caption, const QString &text, const QList<Button> &buttons, Button defaultButton,
                       Button escapeButton, QWidget *owner = nullptr);

    // "Information" with OK.
    static void information(const QString &text, QWidget *owner = nullptr);
    // "Confirm" with "&Yes" and "&No"; true only for Yes.
    static bool confirm(const QString &text, QWidget *owner = nullptr);
    // "Confirm" with OK and Cancel; true only for OK.
    static bool confirmOkCancel(const QString &text, QWidget *owner = nullptr);
    // An error box with one button.
    static void error(const QString &caption, const QString &text, Button button = Ok, QWidget *owner = nullptr);

    static QString buttonText(Button button);
    // The executable's file name without its directory, cut at its first
    // full stop, every character after the first in lower case.
    static QString titleOf(const QString &executablePath);
    // The title of the running executable: the caption of every error box.
    static QString applicationTitle();
    // The window a box asked for by `owner` belongs to: the owner's window,
    // else the active window; null when there is none.
    static QWidget *ownerWindow(QWidget *owner);
    // Test seam: an empty responder brings the real boxes back.
    static void setResponder(Responder responder);
};

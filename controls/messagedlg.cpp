/*
 * Builds modal message boxes and turns the button pressed back into a Button value. The
 * convenience methods fix the caption, buttons, default and escape answer and hand over to show().
 * That first offers the box to the responder, one static shared by the whole program, and builds a
 * real box only while the responder is empty.
 */
#include "controls/messagedlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace {

MessageDlg::Responder &responder()
{
    static MessageDlg::Responder instance;
    return instance;
}

QMessageBox::Icon iconOf(MessageDlg::Kind kind)
{
    switch (kind) {
    case MessageDlg::Information:
        return QMessageBox::Information;
    case MessageDlg::Confirmation:
        return QMessageBox::Question;
    case MessageDlg::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::ButtonRole roleOf(MessageDlg::Button button)
{
    switch (button) {
    case MessageDlg::Ok:
        return QMessageBox::AcceptRole;
    case MessageDlg::Yes:
        return QMessageBox::YesRole;
    case MessageDlg::No:
        return QMessageBox::NoRole;
    case MessageDlg::Cancel:
    case MessageDlg::Close:
        return QMessageBox::RejectRole;
    }
    return QMessageBox::AcceptRole;
}

} // namespace

QString MessageDlg::titleOf(const QString &executablePath)
{
    // "/opt/VIEWER.bin.exe" gives the file name "VIEWER.bin.exe", then "VIEWER", and the title
    // "Viewer". A name that begins with a full stop gives an empty title.
    const QString name = QFileInfo(executablePath).fileName().section(QLatin1Char('.'), 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

QString MessageDlg::applicationTitle()
{
    return titleOf(QCoreApplication::applicationFilePath());
}

QString MessageDlg::buttonText(Button button)
{
    switch (button) {
    case Ok:
        return QStringLiteral("OK");
    case Cancel:
        return QStringLiteral("Cancel");
    case Yes:
        return QStringLiteral("&Yes");
    case No:
        return QStringLiteral("&No");
    case Close:
        return QStringLiteral("&Close");
    }
    return {};
}

void MessageDlg::setResponder(Responder r)
{
    responder() = std::move(r);
}

QWidget *MessageDlg::ownerWindow(QWidget *owner)
{
    return owner ? owner->window() : QApplication::activeWindow();
}

MessageDlg::Button MessageDlg::show(Kind kind, const QString &caption, const QString &text, const QList<Button> &buttons,
                                    Button defaultButton, Button escapeButton, QWidget *owner)
{
    // Answered before any widget is made; the responder's answer is returned unchecked, even if it
    // is not among `buttons`.
    if (responder())
        return responder()(Shown{kind, caption, text, buttons});

    QWidget *window = ownerWindow(owner);
    QMessageBox box(iconOf(kind), caption, text, QMessageBox::NoButton, window);
    // Texts from the database are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    // exec() gives no usable code for buttons added by hand, so each push button is kept beside
    // the value it stands for and looked up after the box closes.
    QList<QPair<QAbstractButton *, Button>> made;
    for (Button button : buttons) {
        QPushButton *push = box.addButton(buttonText(button), roleOf(button));
        made.append({push, button});
        if (button == defaultButton)
            box.setDefaultButton(push);
        if (button == escapeButton)
            box.setEscapeButton(push);
    }
    // Sized before it is moved, as the centring needs the final size: a 400 by 200 box has its
    // centre at (199, 99), so on a screen centred at (960, 520) it goes to (761, 421).
    box.adjustSize();
    // Over its window, where it has one (Qt places it there).
    if (QScreen *screen = QGuiApplication::primaryScreen(); !window && screen)
        box.move(screen->availableGeometry().center() - box.rect().center());
    box.exec();
    for (const auto &[push, button] : made) {
        if (box.clickedButton() == push)
            return button;
    }
    // Reached when the box closed without one of the listed buttons being clicked.
    return escapeButton;
}

void MessageDlg::information(const QString &text, QWidget *owner)
{
    show(Information, QStringLiteral("Information"), text, {Ok}, Ok, Ok, owner);
}

bool MessageDlg::confirm(const QString &text, QWidget *owner)
{
    // Enter takes the default Yes, while Escape or closing the box counts as No.
    return show(Confirmation, QStringLiteral("Confirm"), text, {Yes, No}, Yes, No, owner) == Yes;
}

bool MessageDlg::confirmOkCancel(const QString &text, QWidget *owner)
{
    return show(Confirmation, QStringLiteral("Confirm"), text, {Ok, Cancel}, Ok, Cancel, owner) == Ok;
}

void MessageDlg::error(const QString &caption, const QString &text, Button button, QWidget *owner)
{
    show(Error, caption, text, {button}, button, button, owner);
}

/*
 * Puts an exception into words and shows it in an error dialog: show() gives the message alone,
 * showStartupFailure() adds the class, the module and an address.
 */
#include "app/errordisplay.h"

#include "controls/messagedlg.h"
#include "data/errors.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString messageOf(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

} // namespace

namespace ErrorDisplay {

QString withFullStop(const QString &message)
{
    // Compares character codes. A letter or digit lies above '.' and gets a full stop; a final
    // '.', '!' or ')' does not. The empty test comes first because back() needs a character.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void show(const std::exception &error)
{
    MessageDlg::error(MessageDlg::applicationTitle(), withFullStop(messageOf(error)));
}

void showStartupFailure(const std::exception &error)
{
    const auto *own = dynamic_cast<const Error *>(&error);
    const QString className = own ? own->className() : QStringLiteral("std::exception");
    const void *address = own ? own->address() : nullptr;
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The strings are filled in by one arg() call, so a "%1" inside the message stays as it is.
    // The address takes two hex digits a byte; a null one prints as zeros.
    const QString text =
        QStringLiteral("Exception %1 in module %2 at %3.\n%4")
            .arg(className, module, QStringLiteral("%1").arg(quintptr(address), QT_POINTER_SIZE * 2, 16, QLatin1Char('0')).toUpper(),
                 withFullStop(messageOf(error)));
    MessageDlg::error(QStringLiteral("Application Error"), text);
}

} // namespace ErrorDisplay

/*
 * Accepts a single look, "Windows"; any other name is refused, with an error box on request, and
 * leaves the active name unchanged.
 */
#include "app/stylemanager.h"

#include "controls/messagedlg.h"

namespace {
QString active = QStringLiteral("Windows");
}

namespace StyleManager {

QStringList styleNames()
{
    return {};
}

bool trySetStyle(const QString &name, bool showErrorMessage)
{
    if (name.compare(QLatin1String("Windows"), Qt::CaseInsensitive) == 0) {
        // Stores the fixed spelling, not the caller's: after "WINDOWS", activeStyle() still
        // answers "Windows".
        active = QStringLiteral("Windows");
        return true;
    }
    if (showErrorMessage)
        MessageDlg::error(QStringLiteral("Error"), QStringLiteral("Style '%1' not found").arg(name), MessageDlg::Close);
    return false;
}

QString activeStyle()
{
    return active;
}

} // namespace StyleManager

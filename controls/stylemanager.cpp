/*
 * Switches the application's style, palette and style sheet between the looks of a JSON resource
 * and the system's own. trySetStyle() alone changes what is in use: find() resolves the name,
 * paletteOf() turns the look's JSON into a palette, and the name is kept in `active`. The system's
 * style and palette are saved before the first change, to be brought back for "Windows". This
 * state is shared by the whole program, and a QApplication must exist before a look is applied.
 */
#include "controls/stylemanager.h"

#include "controls/messagedlg.h"
#include "controls/resources.h"
#include "data/dataset.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace {

const QString windowsLook = QStringLiteral("Windows");

struct Look
{
    QString name;
    QJsonObject colours; // made into a palette only when the look is used
};

// A key the look lacks gives an invalid colour, not an error.
QColor colour(const QJsonObject &look, const char *key)
{
    return QColor(look.value(QLatin1String(key)).toString());
}

QPalette paletteOf(const QJsonObject &look)
{
    // This constructor derives every role from two colours, so roles missing from the table below,
    // such as Light and Dark, still suit the look.
    QPalette palette(colour(look, "button"), colour(look, "window"));
    const struct
    {
        QPalette::ColorRole role;
        const char *key;
    } roles[] = {
        {QPalette::Window, "window"},
        {QPalette::WindowText, "windowText"},
        {QPalette::Base, "base"},
        {QPalette::AlternateBase, "alternateBase"},
        {QPalette::Text, "text"},
        {QPalette::Button, "button"},
        {QPalette::ButtonText, "buttonText"},
        {QPalette::Highlight, "highlight"},
        {QPalette::HighlightedText, "highlightedText"},
        {QPalette::Link, "link"},
        {QPalette::LinkVisited, "linkVisited"},
        {QPalette::ToolTipBase, "toolTipBase"},
        {QPalette::ToolTipText, "toolTipText"},
        {QPalette::BrightText, "brightText"},
        {QPalette::PlaceholderText, "disabledText"},
    };
    // Without a group, setColor() sets the active, inactive and disabled colours alike, so the
    // exceptions for single groups must come after this loop.
    for (const auto &entry : roles)
        palette.setColor(entry.role, colour(look, entry.key));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, colour(look, "disabledText"));
    palette.setColor(QPalette::Disabled, QPalette::Text, colour(look, "disabledText"));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, colour(look, "disabledButtonText"));
    palette.setColor(QPalette::Disabled, QPalette::Base, colour(look, "disabledBase"));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, colour(look, "inactiveHighlight"));
    palette.setColor(QPalette::Inactive, QPalette::Highlight, colour(look, "inactiveHighlight"));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, colour(look, "inactiveHighlightedText"));
    return palette;
}

QByteArray readResource(const QString &path)
{
    // Done at each read, so that no caller has to have registered the resources before.
    initTextbookResources();
    QFile file(path);
    // Ends the program: the looks are built in, and there is nothing to fall back on.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing resource %s", qPrintable(path));
    return file.readAll();
}

// The looks, read once at the first use.
const QList<Look> &looks()
{
    static const QList<Look> all = [] {
        QList<Look> result;
        const QJsonArray array =
            QJsonDocument::fromJson(readResource(QStringLiteral(":/looks.json"))).object().value(QLatin1String("looks")).toArray();
        for (const QJsonValue &value : array) {
            const QJsonObject look = value.toObject();
            result.append({look.value(QLatin1String("name")).toString(), look});
        }
        return result;
    }();
    return all;
}

// Null for a name not listed, "Windows" among them. The pointer stays valid, as the list of
// looks() is built once and never changed.
const Look *find(const QString &name)
{
    for (const Look &look : looks()) {
        if (look.name.compare(name, Qt::CaseInsensitive) == 0)
            return &look;
    }
    return nullptr;
}

QString active = windowsLook;
// The system look, kept before the first look replaces it.
bool systemSaved = false;
// A name and not a pointer, because QApplication deletes a style when another replaces it.
QString systemStyle;
QPalette systemPalette;

void saveSystemLook()
{
    // Only the first call saves; a later one would take a look's palette for the system's.
    if (systemSaved)
        return;
    systemStyle = QApplication::style()->name();
    systemPalette = QApplication::palette();
    systemSaved = true;
}

} // namespace

namespace StyleManager {

QStringList styleNames()
{
    QStringList names;
    for (const Look &look : looks())
        names << look.name;
    return names;
}

bool exists(const QString &name)
{
    return find(name) || name.compare(windowsLook, Qt::CaseInsensitive) == 0;
}

bool trySetStyle(const QString &name, bool showErrorMessage)
{
    const Look *look = find(name);
    // A null `look` with a name that exists means "Windows"; from here on null stands for the
    // system look.
    if (!exists(name)) {
        if (showErrorMessage)
            MessageDlg::error(QStringLiteral("Error"), QStringLiteral("Style '%1' not found").arg(Dataset::displayText(name)),
                              MessageDlg::Close);
        return false;
    }
    // The listed spelling, not the caller's: "windows" becomes "Windows", so the comparison with
    // `active` recognises a look already in use.
    const QString chosen = look ? look->name : windowsLook;
    if (chosen == active)
        return true;
    saveSystemLook();
    // The sheet's palette(...) colours are taken when a widget is polished,
    // so it is set again after the palette: every widget, shown or hidden,
    // is polished anew and redrawn.
    qApp->setStyleSheet(QString());
    // Reached without a look only when one was active, so the saved values are the system's.
    if (!look) {
        qApp->setStyle(QStyleFactory::create(systemStyle));
        qApp->setPalette(systemPalette);
    } else {
        // Going from one look to another, Fusion is already in place and only the palette and
        // sheet change.
        if (active == windowsLook)
            qApp->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        qApp->setPalette(paletteOf(look->colours));
        static const QString sheet = QString::fromUtf8(readResource(QStringLiteral(":/looks.qss")));
        qApp->setStyleSheet(sheet);
    }
    // Windows never shown yet are not reached by the palette's own change
    // notice; every widget is told, so hidden windows take the look at once.
    for (QWidget *widget : QApplication::allWidgets()) {
        // sendEvent() delivers before it returns, so the event can live on the stack.
        QEvent change(QEvent::ApplicationPaletteChange);
        QCoreApplication::sendEvent(widget, &change);
    }
    // Set last: a widget that asks for activeStyle() while handling the event above still gets the
    // previous name.
    active = chosen;
    return true;
}

QString activeStyle()
{
    return active;
}

// Applies nothing, and builds the palette anew at each call. For "Windows" it gives the palette in
// use at the moment, which is a look's own while one is active.
QPalette stylePalette(const QString &name)
{
    const Look *look = find(name);
    return look ? paletteOf(look->colours) : QApplication::palette();
}

} // namespace StyleManager

#pragma once

#include <QPalette>
#include <QString>
#include <QStringList>

// The program's 39 named looks, plus "Windows", the plain system look. Each
// look is a palette from resources/looks.json, applied with the Fusion style
// and the one style sheet resources/looks.qss.
namespace StyleManager {

// The looks' names in the order the settings window lists them.
QStringList styleNames();
// Applies the look called `name` (letter case ignored, spaces count) to every
// window at once, open or hidden. An unknown name keeps the current look,
// shows the "Error" box when asked to, and answers false.
bool trySetStyle(const QString &name, bool showErrorMessage = true);
// Whether `name` is a look trySetStyle() applies: a listed one or "Windows".
bool exists(const QString &name);
// The name of the look in use ("Windows" before any other is applied).
QString activeStyle();
// The palette of a listed look; the application's own for any other name.
QPalette stylePalette(const QString &name);

} // namespace StyleManager

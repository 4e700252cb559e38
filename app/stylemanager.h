#pragma once

#include <QString>
#include <QStringList>

// The program's 39 named looks, plus "Windows", the plain system look.
namespace StyleManager {

// The looks' names in the order the settings window lists them.
QStringList styleNames();
// Applies the look called `name` (letter case ignored, spaces count) to every
// window at once. An unknown name keeps the current look, shows the "Error"
// box when asked to, and answers false.
bool trySetStyle(const QString &name, bool showErrorMessage = true);
// The name of the look in use ("Windows" before any other is applied).
QString activeStyle();

} // namespace StyleManager

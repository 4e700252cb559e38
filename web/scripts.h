#pragma once

#include "controls/webengine.h"

#include <QString>
#include <QStringList>
#include <QWebEngineScript>

class QJsonValue;
class QWebEnginePage;

// The module's scripts (web.qrc), and the installed formula engines they
// run with.
namespace Web {

// Whether pages are searched for formulas at all. TEXTBOOK_FORMULAS=0 turns
// it off, for the benchmark's comparison only.
bool formulasOn();

// A script the page runs by itself at `point`, in `world`.
QWebEngineScript pageScript(const QString &name, const QString &source, QWebEngineScript::InjectionPoint point,
                            quint32 world, bool subFrames);
// The run-time's script, in every frame of every page from its start: it
// gives the API only to pages of the course's origin.
QWebEngineScript runtimeScript();
// The formula detector, in every page once its document is in.
QWebEngineScript formulaDetector();
// Draws the formulas the detector found in `page` ("tex", "chem", "math").
void drawFormulas(QWebEnginePage *page, const QStringList &kinds);

// The look's script, in every page from its start (and in the page shown
// when the look changes), under this name.
extern const QString lookScriptName;
QString lookSource(const WebEngine::Look &look);

// The reading aloud's (readaloud.js) and the student's marks' (notes.js)
// scripts, run in the program's own world before each call of them.
const QString &readAloudSource();
const QString &notesSource();

// Moves the focus to the page's next link or field, or the one before;
// answers false when there is none.
QString focusSource(bool back);

// `value` as a script's literal.
QString scriptValue(const QJsonValue &value);

} // namespace Web

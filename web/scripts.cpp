#include "web/scripts.h"

#include "web/logging.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace Web {

namespace {

// A file's text: one of the module's scripts, or a formula engine's file as
// the system installed it. A file that cannot be read is said in the log
// and gives no text: the pages then show without what it does.
QString fileText(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcWeb, "cannot read %s: %s", qUtf8Printable(name), qUtf8Printable(file.errorString()));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QString scriptText(const QString &name)
{
    return fileText(QStringLiteral(":/textbookweb/") + name);
}

// KaTeX with its search of the page's text (and its chemistry for pages
// that use it), and the program's drawing of the page, read once from the
// installed files.
const QString &texDrawing(bool chemistry)
{
    static const auto source = [](bool chemistry) {
        const QString folder = QStringLiteral(TEXTBOOK_KATEX_DIR "/");
        QStringList names{QStringLiteral("katex.min.js"), QStringLiteral("contrib/auto-render.js")};
        if (chemistry)
            names.insert(1, QStringLiteral("contrib/mhchem.js"));
        QString code;
        for (const QString &name : names)
            code += fileText(folder + name) + u'\n';
        const QString css = scriptValue(fileText(folder + QStringLiteral("katex.min.css")));
        return code + scriptText(QStringLiteral("formulas.js")) + u'(' + css + QStringLiteral(");");
    };
    static const QString plain = source(false);
    static const QString chemical = source(true);
    return chemistry ? chemical : plain;
}

// MathJax with the program's settings; it runs in the page's world, as it
// loads its parts by script elements.
const QString &mathDrawing()
{
    static const QString source = scriptText(QStringLiteral("mathjax.js"));
    return source;
}

} // namespace

bool formulasOn()
{
    static const bool on = qEnvironmentVariable("TEXTBOOK_FORMULAS") != QLatin1String("0");
    return on;
}

QWebEngineScript pageScript(const QString &name, const QString &source, QWebEngineScript::InjectionPoint point,
                            quint32 world, bool subFrames)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(point);
    script.setWorldId(world);
    script.setRunsOnSubFrames(subFrames);
    return script;
}

QWebEngineScript runtimeScript()
{
    return pageScript(QStringLiteral("textbook-scorm"), scriptText(QStringLiteral("scorm.js")),
                      QWebEngineScript::DocumentCreation, QWebEngineScript::MainWorld, true);
}

QWebEngineScript formulaDetector()
{
    return pageScript(QStringLiteral("textbook-formulas"), scriptText(QStringLiteral("formuladetector.js")),
                      QWebEngineScript::DocumentReady, QWebEngineScript::ApplicationWorld, false);
}

void drawFormulas(QWebEnginePage *page, const QStringList &kinds)
{
    if (kinds.contains(QLatin1String("tex")))
        page->runJavaScript(texDrawing(kinds.contains(QLatin1String("chem"))), QWebEngineScript::ApplicationWorld);
    if (kinds.contains(QLatin1String("math")))
        page->runJavaScript(mathDrawing(), QWebEngineScript::MainWorld);
}

const QString lookScriptName = QStringLiteral("textbook-look");

QString lookSource(const WebEngine::Look &look)
{
    static const QString source = scriptText(QStringLiteral("look.js"));
    QJsonObject values;
    values.insert(QStringLiteral("dark"), look.dark);
    values.insert(QStringLiteral("night"), look.night);
    values.insert(QStringLiteral("base"), look.base.name());
    values.insert(QStringLiteral("text"), look.text.name());
    values.insert(QStringLiteral("link"), look.link.name());
    values.insert(QStringLiteral("visited"), look.visited.name());
    return source + u'(' + scriptValue(values) + QStringLiteral(");\n");
}

const QString &readAloudSource()
{
    static const QString source = scriptText(QStringLiteral("readaloud.js"));
    return source;
}

const QString &notesSource()
{
    static const QString source = scriptText(QStringLiteral("notes.js"));
    return source;
}

QString focusSource(bool back)
{
    static const QString source = scriptText(QStringLiteral("focus.js"));
    return source + (back ? QStringLiteral("(true)") : QStringLiteral("(false)"));
}

QString scriptValue(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace Web

#pragma once

// What the web suites ask of the page the pane shows. Only they include it:
// the other suites do not link the web engine.
#include "controls/browserpane.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace WebPage {

// A script's value in the page shown; an empty value when the page has not
// answered within `timeoutMs`.
inline QVariant evaluate(BrowserPane *pane, const QString &script, int timeoutMs)
{
    QVariant value;
    bool done = false;
    pane->view()->page()->runJavaScript(script, [&](const QVariant &result) {
        value = result;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
        qWarning("the page did not answer");
    return value;
}

// `text` as a script's string literal.
inline QString jsString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The OpenGL drivers mapped into this process (Mesa's, with their LLVM):
// none, since the pane draws without OpenGL.
inline QStringList glDrivers()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("unreadable /proc/self/maps")};
    static const QRegularExpression driver(QStringLiteral(R"([^/\s]*(libGLX_mesa|libEGL_mesa|_dri\.so|libgallium|libLLVM)[^/\s]*$)"));
    QStringList found;
    for (const QString &line : QString::fromLocal8Bit(maps.readAll()).split(u'\n')) {
        const QRegularExpressionMatch match = driver.match(line);
        if (match.hasMatch())
            found.append(match.captured());
    }
    found.removeDuplicates();
    return found;
}

} // namespace WebPage

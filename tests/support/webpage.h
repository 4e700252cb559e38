#pragma once

// What the web suites ask of the page the pane shows. Only they include it:
// the other suites do not link the web engine.
#include "controls/browserpane.h"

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

} // namespace WebPage

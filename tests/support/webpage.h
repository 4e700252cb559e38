#pragma once

// What the web suites ask of the page the pane shows. Only they include it:
// the other suites do not link the web engine.
#include "controls/browserpane.h"
#include "support/colours.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QVariant>
#include <QRgb>
#include <algorithm>
#include <cmath>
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

// Every text of the page shown with the colour it is drawn in and the
// background it is drawn on: the first painted background above it
// (semi-transparent ones blended), the canvas's where none is, and through
// the filter the page's root is drawn with (invert, hue-rotate), computed
// as CSS defines them. Each entry: [text, colour, background]; the colours
// as [r, g, b] numbers. The view's background is given.
inline constexpr char textsScript[] = R"((function () {
    function rgba(text) {
        var v = (text.match(/[\d.]+/g) || []).map(Number);
        return v.length < 3 ? [0, 0, 0, 0] : [v[0], v[1], v[2], v.length > 3 ? v[3] : 1];
    }
    function over(top, under) {
        var a = top[3];
        return [0, 1, 2].map(function (i) { return top[i] * a + under[i] * (1 - a); }).concat([1]);
    }
    var root = document.documentElement;
    // The canvas: the root's background, or the body's, or the view's.
    var canvas = null, view = [%1, %2, %3, 1];
    [root, document.body].forEach(function (e) {
        var c = e ? rgba(getComputedStyle(e).backgroundColor) : [0, 0, 0, 0];
        if (!canvas && c[3] > 0)
            canvas = c;
    });
    function behind(element) {
        var layers = [];
        for (var e = element; e && e !== root && e !== document.body; e = e.parentElement) {
            var c = rgba(getComputedStyle(e).backgroundColor);
            if (c[3] > 0)
                layers.push(c);
            if (c[3] >= 1)
                break;
        }
        var base = canvas || view;
        if (layers.length && layers[layers.length - 1][3] >= 1)
            base = layers.pop();
        while (layers.length)
            base = over(layers.pop(), base);
        return base;
    }
    function filtered(c) {
        var out = c.slice(0, 3), list = getComputedStyle(root).filter.match(/[a-z-]+\([^)]*\)/g) || [];
        list.forEach(function (f) {
            var n = parseFloat(f.replace(/^[a-z-]+\(/, '')) || 0;
            if (f.indexOf('invert') === 0)
                out = out.map(function (v) { return v * (1 - n) + (255 - v) * n; });
            if (f.indexOf('hue-rotate') === 0) {
                var a = n * Math.PI / 180, cs = Math.cos(a), sn = Math.sin(a);
                var m = [[0.213 + cs * 0.787 - sn * 0.213, 0.715 - cs * 0.715 - sn * 0.715, 0.072 - cs * 0.072 + sn * 0.928],
                         [0.213 - cs * 0.213 + sn * 0.143, 0.715 + cs * 0.285 + sn * 0.140, 0.072 - cs * 0.072 - sn * 0.283],
                         [0.213 - cs * 0.213 - sn * 0.787, 0.715 - cs * 0.715 + sn * 0.715, 0.072 + cs * 0.928 + sn * 0.072]];
                out = m.map(function (row) {
                    return Math.min(255, Math.max(0, row[0] * out[0] + row[1] * out[1] + row[2] * out[2]));
                });
            }
        });
        return out.map(Math.round);
    }
    var texts = [];
    document.querySelectorAll('body, body *').forEach(function (e) {
        var own = Array.prototype.some.call(e.childNodes, function (n) { return n.nodeType === 3 && n.data.trim(); });
        if (!own || !e.getClientRects().length)
            return;
        var b = behind(e);
        texts.push([e.textContent.trim().slice(0, 30), filtered(over(rgba(getComputedStyle(e).color), b)), filtered(b)]);
    });
    return texts;
})())";

} // namespace WebPage

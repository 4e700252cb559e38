#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRgb>
#include <utility>

// Colours as the suites judge what is drawn.

// The contrast ratio of two colours, as WCAG defines it.
double contrast(QRgb a, QRgb b);
inline double contrast(const QColor &a, const QColor &b)
{
    return contrast(a.rgb(), b.rgb());
}

// The commonest colour in `area` of `picture`, its background, and the
// colour that stands out most from it among those drawn in at least `least`
// pixels (the edges of glyphs and pictures are blends): its text or mark.
std::pair<QRgb, QRgb> backgroundAndMark(const QImage &picture, const QRect &area, int least);

/*
 * Makes icons whose pictures are produced only when asked for, at the size, mode and scale wanted.
 * One engine serves three kinds: a style picture as it is, a style picture used as a mask for a
 * palette colour, and a shape drawn here, also tinted. The first has no tint; the sign of m_which
 * tells the other two apart, as DrawnIcon's values are negative. Tinted requests pass through
 * scaledPixmap(), which gets a shape and hands it to tinted(); the others go to the icon kept by
 * decoded().
 */
#include "controls/standardicon.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <optional>

namespace {

class StandardIconEngine : public QIconEngine
{
public:
    StandardIconEngine(int which, std::optional<QPalette::ColorRole> tint)
        : m_which(which)
        , m_tint(tint)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        if (!m_tint) {
            decoded().paint(painter, rect, Qt::AlignCenter, mode, state);
            return;
        }
        const QPixmap picture = scaledPixmap(rect.size(), mode, state, painter->device()->devicePixelRatioF());
        const QSize size = picture.deviceIndependentSize().toSize();
        // Centres the picture by its logical size: one of 16 in a rectangle of 24 is moved by 11 -
        // 7 = 4 each way.
        painter->drawPixmap(QRect(QPoint(), size).translated(rect.center() - QRect(QPoint(), size).center()), picture);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override { return scaledPixmap(size, mode, state, 1); }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        if (!m_tint)
            return decoded().pixmap(size, scale, mode, state);
        // The shape is fetched in Normal mode whatever was asked, since tinted() picks the
        // disabled colour itself.
        return tinted(m_which < 0 ? drawn(size, scale) : decoded().pixmap(size, scale, QIcon::Normal, state), mode);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_which < 0 ? size : decoded().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        if (m_which < 0)
            return {QSize(16, 16), QSize(24, 24), QSize(32, 32)};
        return decoded().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QIconEngine *clone() const override { return new StandardIconEngine(m_which, m_tint); }

private:
    QIcon decoded() const
    {
        // Shared by all engines and their clones, one entry per style picture. Drawn shapes never
        // get here: they have a tint and a negative number, and each caller tests one or the other
        // first.
        static QHash<int, QIcon> icons;
        auto icon = icons.constFind(m_which);
        if (icon == icons.constEnd())
            icon = icons.insert(m_which, QApplication::style()->standardIcon(QStyle::StandardPixmap(m_which)));
        return *icon;
    }

    // The picture's shape filled with the palette's colour.
    QPixmap tinted(const QPixmap &shape, QIcon::Mode mode) const
    {
        if (shape.isNull())
            return shape;
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        QImage image = shape.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // SourceIn keeps the shape's alpha and replaces its colour, so smooth edges stay smooth.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The size is in device pixels but the painter counts logical ones, so at a ratio of 2 the
        // rectangle overshoots and still covers everything.
        painter.fillRect(QRect(QPoint(), image.size()), QApplication::palette().color(group, *m_tint));
        painter.end();
        return QPixmap::fromImage(image);
    }

    // A shape of the program's own, in black.
    QPixmap drawn(const QSize &size, qreal scale) const
    {
        // A square on the shorter side, in device pixels: 24 by 16 at scale 1.5 gives 24. At least
        // 1, so that the image is never null.
        const int side = qMax(1, qRound(qMin(size.width(), size.height()) * scale));
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The shapes below are given on a grid of 16 by 16 units; a side of 32 doubles them.
        painter.scale(side / 16.0, side / 16.0);
        if (m_which == int(DrawnIcon::Moon)) {
            QPainterPath crescent;
            crescent.addEllipse(QRectF(1.5, 1.5, 13, 13));
            QPainterPath bite;
            bite.addEllipse(QRectF(6.5, -1.5, 12, 12));
            painter.fillPath(crescent.subtracted(bite), Qt::black);
        } else if (m_which == int(DrawnIcon::List)) {
            painter.setPen(QPen(Qt::black, 1.5));
            painter.drawRect(QRectF(1.75, 2.75, 12.5, 10.5));
            painter.fillRect(QRectF(1.75, 2.75, 5, 10.5), Qt::black);
        } else {
            // An arrow to the left, turned round for forward.
            if (m_which == int(DrawnIcon::Forward)) {
                // Together these map x to 16 - x, so the tip moves from 3 to 13. In the other
                // order the arrow would land outside the image.
                painter.translate(16, 0);
                painter.scale(-1, 1);
            }
            painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawLine(QPointF(3, 8), QPointF(13, 8));
            painter.drawPolyline(QPolygonF{QPointF(8, 3), QPointF(3, 8), QPointF(8, 13)});
        }
        painter.end();
        // Set only after painting: earlier, the painter would have scaled by the ratio a second
        // time.
        image.setDevicePixelRatio(scale);
        return QPixmap::fromImage(image);
    }

    int m_which;
    std::optional<QPalette::ColorRole> m_tint;
};

} // namespace

QIcon standardIcon(QStyle::StandardPixmap which)
{
    return QIcon(new StandardIconEngine(which, std::nullopt));
}

QIcon tintedIcon(QStyle::StandardPixmap which, QPalette::ColorRole role)
{
    return QIcon(new StandardIconEngine(which, role));
}

QIcon drawnIcon(DrawnIcon which, QPalette::ColorRole role)
{
    return QIcon(new StandardIconEngine(int(which), role));
}

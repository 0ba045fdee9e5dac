/*
 * Paints a round status badge onto a converted copy of an image, so the caller's image stays as it
 * was. Disc, ring and strokes are all sized from the image's shorter side, and the marks use
 * coordinates from 0 to 1 inside the disc, so the same numbers serve any icon size.
 */
#include "desktop/badge.h"

#include <QPainter>
#include <QPainterPath>

namespace meshdeck::desktop {

QImage withBadge(const QImage& base, ui::Color fill, ui::Color ink, BadgeMark mark) {
    QImage out = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal side = std::min(out.width(), out.height());
    // A 64 by 64 icon gets a disc 32 across with its upper left corner at (32, 32), a ring 2.67
    // wide and mark strokes 4.57 wide.
    const qreal d = side * 0.5;
    const QRectF disc(out.width() - d, out.height() - d, d, d);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, std::max<qreal>(1, side / 24)));
    p.setBrush(QColor(fill.r, fill.g, fill.b, fill.a));
    p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));

    // The mark in a square of the disc's middle half, coordinates 0..1 within it.
    const QRectF box = disc.adjusted(d / 4, d / 4, -d / 4, -d / 4);
    auto at = [&](qreal x, qreal y) {
        return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
    };
    p.setPen(QPen(QColor(ink.r, ink.g, ink.b, ink.a), std::max<qreal>(1.5, d / 7), Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (mark) {
        case BadgeMark::Check: {
            QPainterPath path(at(0.05, 0.55));
            path.lineTo(at(0.38, 0.88));
            path.lineTo(at(0.95, 0.15));
            p.drawPath(path);
            break;
        }
        case BadgeMark::Exclamation:
            p.drawLine(at(0.5, 0.05), at(0.5, 0.6));
            // The pen's round cap turns this single point into a dot as wide as the stroke.
            p.drawPoint(at(0.5, 0.95));
            break;
        case BadgeMark::Cross:
            p.drawLine(at(0.1, 0.1), at(0.9, 0.9));
            p.drawLine(at(0.9, 0.1), at(0.1, 0.9));
            break;
        case BadgeMark::Dot:
            p.drawPoint(at(0.5, 0.5));
            break;
    }
    return out;
}

}  // namespace meshdeck::desktop

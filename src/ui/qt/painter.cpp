#include "ui/qt/painter.h"

#include <algorithm>

#include "ui/qt/text.h"

namespace meshdeck::ui::qt {

namespace {
QColor qcolor(Color c) {
    return QColor(c.r, c.g, c.b, c.a);
}
QRectF qrect(const Rect& r) {
    return QRectF(r.x, r.y, r.w, r.h);
}
}  // namespace

void QtPainter::fillRect(const Rect& r, Color c, float radius) {
    radius = std::min({radius, r.w / 2, r.h / 2});
    p_.setPen(Qt::NoPen);
    p_.setBrush(qcolor(c));
    if (radius > 0)
        p_.drawRoundedRect(qrect(r), radius, radius);
    else
        p_.drawRect(qrect(r));
}

void QtPainter::strokeRect(const Rect& r, Color c, float width, float radius) {
    float half = width / 2;
    Rect in{r.x + half, r.y + half, r.w - width, r.h - width};
    radius = std::max(0.f, std::min({radius - half, in.w / 2, in.h / 2}));
    p_.setPen(QPen(qcolor(c), width));
    p_.setBrush(Qt::NoBrush);
    if (radius > 0)
        p_.drawRoundedRect(qrect(in), radius, radius);
    else
        p_.drawRect(qrect(in));
}

void QtPainter::text(const Rect& r, const TextBlock& block, Font font, Color c, bool centered) {
    p_.setFont(QtTextMeasure::qfont(font));
    p_.setPen(qcolor(c));
    float y = r.y + block.ascent;
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        float w = i < block.lineWidths.size() ? block.lineWidths[i] : 0;
        float x = centered ? r.x + (r.w - w) / 2 : r.x;
        p_.drawText(QPointF(x, y), QString::fromStdString(block.lines[i]));
        y += block.lineHeight;
    }
}

void QtPainter::pushClip(const Rect& r) {
    p_.save();
    p_.setClipRect(qrect(r), Qt::IntersectClip);
}

void QtPainter::popClip() {
    p_.restore();
}

}  // namespace meshdeck::ui::qt

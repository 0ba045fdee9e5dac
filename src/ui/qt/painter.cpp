/*
 * Turns the element layer's draw calls into QPainter calls, and keeps shaped text between frames.
 * Rectangles and clips go straight to the painter; text goes line by line through ShapedLines,
 * which returns glyph runs from its cache or shapes them on a miss. The cache is a list in order
 * of use plus an index into it, and the two must change together.
 */
#include "ui/qt/painter.h"

#include <QPainterPath>
#include <QTextLayout>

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

constexpr std::size_t kShapedLines = 512;
}  // namespace

// The reference points into the cache and holds until a later call evicts that entry, so use it
// before asking for many more lines. A hit moves its list node to the front without copying it,
// which leaves iterators and key views valid.
const ShapedLines::line& ShapedLines::of(std::string_view text, Font font) {
    key_.assign(text);
    key_ += '\x1f';
    key_ += std::to_string(static_cast<int>(font.size * 4));
    key_ += font.bold ? 'b' : 'r';
    if (auto it = byKey_.find(key_); it != byKey_.end()) {
        recent_.splice(recent_.begin(), recent_, it->second);
        return it->second->shaped;
    }
    if (recent_.size() >= kShapedLines) {
        // The index goes first: its key is a view of the string that pop_back destroys.
        byKey_.erase(recent_.back().key);
        recent_.pop_back();
    }
    // One line from the left, as QPainter::drawText lays out a string at a point.
    QTextLayout layout(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                       QtTextMeasure::qfont(font));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid()) first.setLineWidth(1e6);
    layout.endLayout();
    line shaped{layout.glyphRuns(), first.isValid() ? first.ascent() : 0};
    recent_.push_front({key_, std::move(shaped)});
    // Keyed by the stored entry's string, not by key_, which the next call overwrites.
    byKey_.emplace(recent_.front().key, recent_.begin());
    return recent_.front().shaped;
}

void QtPainter::fillRect(const Rect& r, Color c, float radius) {
    // A radius beyond half the shorter side is cut to it: 8 on a 40 by 10 box becomes 5.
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
    // From here radius is that of the pen's middle line. A 2 wide stroke with radius 8 gives 7
    // here, then 8 for the outer edge and 6 for the inner one.
    radius = std::max(0.f, std::min({radius - half, in.w / 2, in.h / 2}));
    if (radius <= 0) {
        p_.setPen(QPen(qcolor(c), width));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(qrect(in));
        return;
    }
    // The ring between the pen's outer and inner edges, filled: the shape the pen draws
    // along the middle, at a fraction of what stroking the curves costs. Its inside has
    // square corners once the radius is under half the pen.
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRoundedRect(qrect(r), radius + half, radius + half);
    const Rect inside{r.x + width, r.y + width, r.w - 2 * width, r.h - 2 * width};
    // A stroke that leaves no inside adds no hole, so the whole shape is filled.
    if (inside.w > 0 && inside.h > 0) {
        const float innerRadius = std::max(0.f, radius - half);
        ring.addRoundedRect(qrect(inside), innerRadius, innerRadius);
    }
    p_.setPen(Qt::NoPen);
    p_.setBrush(qcolor(c));
    p_.drawPath(ring);
}

void QtPainter::text(const Rect& r, const TextBlock& block, Font font, Color c, bool centered) {
    p_.setPen(qcolor(c));
    float y = r.y + block.ascent;  // the baseline
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        float w = i < block.lineWidths.size() ? block.lineWidths[i] : 0;
        float x = centered ? r.x + (r.w - w) / 2 : r.x;
        const ShapedLines::line& shaped = lines_.of(block.lines[i], font);
        // Runs are placed from the top of their line, so the line's own ascent is taken off to put
        // its baseline on y, even where that ascent differs from the block's.
        for (const QGlyphRun& run : shaped.runs)
            p_.drawGlyphRun(QPointF(x, y - shaped.ascent), run);
        y += block.lineHeight;
    }
}

void QtPainter::pushClip(const Rect& r) {
    // The save is undone by popClip, so the calls must pair up and nest.
    p_.save();
    p_.setClipRect(qrect(r), Qt::IntersectClip);
}

void QtPainter::popClip() {
    p_.restore();
}

}  // namespace meshdeck::ui::qt

// The bar chart element: its layout (bars on one scale, labels under them, the highest
// value over its bar) and its painting, tips included.

#include <algorithm>
#include <cmath>

#include "platform/text.h"
#include "ui/frame.h"
#include "ui/frame_parts.h"

namespace meshdeck::ui {
namespace {

constexpr float kDefaultHeight = 96;
constexpr float kLabelSize = 11, kPeakSize = 10, kTipSize = 11;
constexpr float kSide = 8, kTop = 4, kLabelGap = 3, kBottom = 3;
constexpr float kBarShare = 0.6f, kMaxBar = 36, kInnerShare = 0.45f;
constexpr float kRadius = 6;

// Whole logical pixels: edges then fall on device pixels at 1× and 2× alike.
Rect snapped(float x, float y, float w, float h) {
    const float l = std::round(x), t = std::round(y);
    return Rect{l, t, std::round(x + w) - l, std::round(y + h) - t};
}

Rect centredBlock(const TextBlock& b, float centreX, float top) {
    return Rect{std::round(centreX - b.width / 2), top, b.width, b.height};
}

}  // namespace

float Frame::barsHeight(const Node& n) {
    return n.style.height >= 0 ? n.style.height : kDefaultHeight;
}

void Frame::placeBars(int i, const Rect& r, const Rect& clip) {
    BarsPart& part = *nodes_[i].bars;
    const std::vector<Bar>& bars = part.chart.bars;
    const std::size_t n = bars.size();
    part.barRects.assign(n, Rect{});
    part.innerRects.assign(n, Rect{});
    part.labelRects.assign(n, Rect{});
    part.labels.clear();
    part.tips.clear();
    part.peak = -1;
    part.emptyBlock = {};
    if (n == 0) {
        part.emptyBlock = measure_.layout(part.chart.emptyText, Font{kLabelSize, false}, r.w, true);
        part.emptyRect = Rect{std::round(r.x + (r.w - part.emptyBlock.width) / 2),
                              std::round(r.y + (r.h - part.emptyBlock.height) / 2),
                              part.emptyBlock.width, part.emptyBlock.height};
        return;
    }

    const float peakLine = kPeakSize + 4, labelLine = kLabelSize + 5;
    const float plotTop = r.y + kTop + peakLine;
    const float plotBottom = std::round(r.bottom() - kBottom - labelLine - kLabelGap);
    const float plotH = std::max(0.f, plotBottom - plotTop);
    const float slot = std::max(0.f, r.w - 2 * kSide) / static_cast<float>(n);
    const float barW = std::round(std::min(slot * kBarShare, kMaxBar));
    const float innerW = std::round(barW * kInnerShare);
    std::int64_t scale = 1;
    for (const Bar& b : bars) scale = std::max({scale, b.value, b.inner});
    auto height = [&](std::int64_t v) {
        return std::round(static_cast<float>(std::max<std::int64_t>(v, 0)) /
                          static_cast<float>(scale) * plotH);
    };

    for (std::size_t k = 0; k < n; ++k) {
        const Bar& b = bars[k];
        const float slotX = r.x + kSide + slot * static_cast<float>(k);
        const float centre = slotX + slot / 2;
        const float barH = height(b.value), innerH = height(b.inner);
        part.barRects[k] = snapped(centre - barW / 2, plotBottom - barH, barW, barH);
        part.innerRects[k] = snapped(centre - innerW / 2, plotBottom - innerH, innerW, innerH);
        part.labels.push_back(
            measure_.layout(b.label, Font{kLabelSize, b.strongLabel}, slot, true));
        part.labelRects[k] = centredBlock(part.labels.back(), centre, plotBottom + kLabelGap);
        part.tips.push_back(
            parts::layoutShown(measure_, clipText(b.tip, 200), Font{kTipSize, false}, r.w, true));
        if (b.value > 0 &&
            (part.peak < 0 || b.value > bars[static_cast<std::size_t>(part.peak)].value))
            part.peak = static_cast<int>(k);
        // The bar's focusable column: the whole height, so the pointer finds short bars too.
        place(nodes_[i].children[k], snapped(slotX, r.y, slot, r.h), clip);
    }
    part.baseline = snapped(r.x + kSide, plotBottom, r.w - 2 * kSide, 1);
    if (part.peak >= 0) {
        const Rect& bar = part.barRects[static_cast<std::size_t>(part.peak)];
        part.peakBlock =
            measure_.layout(std::to_string(bars[static_cast<std::size_t>(part.peak)].value),
                            Font{kPeakSize, true}, slot + kSide, true);
        part.peakRect = centredBlock(part.peakBlock, bar.x + bar.w / 2, bar.y - peakLine);
    }
}

void Frame::paintBars(Painter& p, const Node& n) const {
    const BarsPart& part = *n.bars;
    const Theme& t = theme_;
    p.strokeRect(n.rect, t.border, 1, kRadius);
    if (part.chart.bars.empty()) {
        p.text(part.emptyRect, part.emptyBlock, Font{kLabelSize, false}, t.muted, false);
        return;
    }
    p.fillRect(part.baseline, t.border, 0);
    for (std::size_t k = 0; k < part.chart.bars.size(); ++k) {
        const Bar& b = part.chart.bars[k];
        if (part.barRects[k].h > 0) p.fillRect(part.barRects[k], part.chart.color, 0);
        if (part.innerRects[k].h > 0) p.fillRect(part.innerRects[k], part.chart.innerColor, 0);
        p.text(part.labelRects[k], part.labels[k], Font{kLabelSize, b.strongLabel},
               b.strongLabel ? t.text : t.muted, false);
    }
    if (part.peak >= 0) p.text(part.peakRect, part.peakBlock, Font{kPeakSize, true}, t.text, false);
}

void Frame::paintBarTip(Painter& p, const Node& n) const {
    const BarsPart& part = *n.bars;
    int shown = -1;
    for (std::size_t k = 0; k < n.children.size() && k < part.tips.size(); ++k) {
        Id id = nodes_[n.children[k]].id;
        if (id == hover_ || (focusVisible_ && id == focus_)) shown = static_cast<int>(k);
        if (id == hover_) break;  // the pointer wins over the focus
    }
    if (shown < 0) return;
    const TextBlock& tip = part.tips[static_cast<std::size_t>(shown)];
    const Rect& column = nodes_[n.children[static_cast<std::size_t>(shown)]].rect;
    const float w = tip.width + 12, h = tip.height + 6;
    const float x = std::clamp(column.x + column.w / 2 - w / 2, n.rect.x + 2,
                               std::max(n.rect.x + 2, n.rect.right() - w - 2));
    Rect box = snapped(x, n.rect.y + 2, w, h);
    p.fillRect(box, theme_.background, 4);
    p.strokeRect(box, theme_.border, 1, 4);
    p.text(Rect{box.x + 6, box.y + 3, tip.width, tip.height}, tip, Font{kTipSize, false},
           theme_.text, false);
}

}  // namespace meshdeck::ui

// The bar chart, an item: its build (a focusable column per bar), its layout (bars on one
// scale, labels under them, the highest value over its bar), its painting (a bar's tip on
// hover or focus) and what a reader is told (one chart, its days as its parts).

#include <algorithm>
#include <cmath>

#include "platform/text.h"
#include "ui/accessibility.h"
#include "ui/frame_parts.h"
#include "ui/item.h"

namespace meshdeck::ui {
namespace {

constexpr float kDefaultHeight = 96;
constexpr float kLabelSize = 11, kPeakSize = 10, kTipSize = 11;
constexpr float kSide = 8, kTop = 4, kLabelGap = 3, kBottom = 3;
// A slot 40 wide gets a bar of 24 and an inner bar of 11 (10.8 rounded); from a slot of 60 on, the
// bar stays at 36.
constexpr float kBarShare = 0.6f, kMaxBar = 36, kInnerShare = 0.45f;
constexpr float kRadius = 6;

// Whole logical pixels: edges then fall on device pixels at 1× and 2× alike.
Rect snapped(float x, float y, float w, float h) {
    // Rounds both edges rather than the width: x 10.4 and width 5.4 give 10 to 16, so 6 wide and
    // not 5. Neighbouring columns thus share an edge, with no gap or overlap.
    const float l = std::round(x), t = std::round(y);
    return Rect{l, t, std::round(x + w) - l, std::round(y + h) - t};
}

Rect centredBlock(const TextBlock& b, float centreX, float top) {
    return Rect{std::round(centreX - b.width / 2), top, b.width, b.height};
}

// `place` works out every rectangle and text block into `part`, and the paint methods only read
// them, so it has to run before painting. Bars, their rectangles and the element's children are
// matched by index.
class BarsItem final : public Item {
  public:
    explicit BarsItem(BarChart chart) : part{.chart = std::move(chart)} {}

    Kind kind() const override { return Kind::Bars; }
    bool spansColumn() const override { return true; }
    // Takes all the width offered and a fixed height, whatever the bars hold.
    Size measure(const ItemView&, const Node&, float maxW) override {
        return {maxW, kDefaultHeight};
    }
    void place(ItemControl& f, int self, const Rect& r, const Rect& clip) override;
    void paint(const ItemView& f, Painter& p, const Node& self) const override;
    void paintOver(const ItemView& f, Painter& p, const Node& self) const override;  // the tip
    bool describe(const ItemView& f, const Node& self, AccessibleNode& out) const override;

    BarsPart part;
};

void BarsItem::place(ItemControl& f, int self, const Rect& r, const Rect& clip) {
    TextMeasure& text = f.text();
    const std::vector<Bar>& bars = part.chart.bars;
    const std::size_t n = bars.size();
    // Everything from an earlier layout is reset first; labels and tips are appended below and
    // would otherwise pile up.
    part.barRects.assign(n, Rect{});
    part.innerRects.assign(n, Rect{});
    part.labelRects.assign(n, Rect{});
    part.labels.clear();
    part.tips.clear();
    part.peak = -1;
    part.emptyBlock = {};
    // Returns before the slot width is divided by the number of bars.
    if (n == 0) {
        part.emptyBlock = text.layout(part.chart.emptyText, Font{kLabelSize, false}, r.w, true);
        part.emptyRect = Rect{std::round(r.x + (r.w - part.emptyBlock.width) / 2),
                              std::round(r.y + (r.h - part.emptyBlock.height) / 2),
                              part.emptyBlock.width, part.emptyBlock.height};
        return;
    }

    // In a chart 96 high at y 0, these rows leave the plot from 18 to 74, so 56 high. Below a
    // height of 40 nothing is left, and the plot height is held at 0 rather than going negative.
    const float peakLine = kPeakSize + 4, labelLine = kLabelSize + 5;
    const float plotTop = r.y + kTop + peakLine;
    const float plotBottom = std::round(r.bottom() - kBottom - labelLine - kLabelGap);
    const float plotH = std::max(0.f, plotBottom - plotTop);
    const float slot = std::max(0.f, r.w - 2 * kSide) / static_cast<float>(n);
    const float barW = std::round(std::min(slot * kBarShare, kMaxBar));
    const float innerW = std::round(barW * kInnerShare);
    // Starting at 1 avoids dividing by zero when every value is 0. Inner values count too, so an
    // inner bar larger than its outer one still fits the plot.
    std::int64_t scale = 1;
    for (const Bar& b : bars) scale = std::max({scale, b.value, b.inner});
    auto height = [&](std::int64_t v) {
        // With a scale of 200 and a plot 56 high, 50 gives 14 and 1 rounds to 0. Negative values
        // are drawn as 0.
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
        part.labels.push_back(text.layout(b.label, Font{kLabelSize, b.strongLabel}, slot, true));
        part.labelRects[k] = centredBlock(part.labels.back(), centre, plotBottom + kLabelGap);
        // Laid out to the chart's width, not the slot's, because the tip is drawn over the whole
        // chart.
        part.tips.push_back(
            parts::layoutShown(text, clipText(b.tip, 200), Font{kTipSize, false}, r.w, true));
        // The strict comparison keeps the first of equal peaks: 3, 7, 7 gives index 1. When no
        // value is above 0 there is no peak and no number is drawn.
        if (b.value > 0 &&
            (part.peak < 0 || b.value > bars[static_cast<std::size_t>(part.peak)].value))
            part.peak = static_cast<int>(k);
        // The bar's focusable column: the whole height, so the pointer finds short bars too.
        f.place(f.node(self).children[k], snapped(slotX, r.y, slot, r.h), clip);
    }
    part.baseline = snapped(r.x + kSide, plotBottom, r.w - 2 * kSide, 1);
    if (part.peak >= 0) {
        const Rect& bar = part.barRects[static_cast<std::size_t>(part.peak)];
        part.peakBlock =
            text.layout(std::to_string(bars[static_cast<std::size_t>(part.peak)].value),
                        Font{kPeakSize, true}, slot + kSide, true);
        // The row kept free above the plot makes room for this: a bar of the full 56 tops out at
        // 18, and its number starts at 4.
        part.peakRect = centredBlock(part.peakBlock, bar.x + bar.w / 2, bar.y - peakLine);
    }
}

void BarsItem::paint(const ItemView& f, Painter& p, const Node& self) const {
    const Theme& t = f.theme();
    p.strokeRect(self.rect, t.border, 1, kRadius);
    if (part.chart.bars.empty()) {
        p.text(part.emptyRect, part.emptyBlock, Font{kLabelSize, false}, t.muted, false);
        return;
    }
    p.fillRect(part.baseline, t.border, 0);
    for (std::size_t k = 0; k < part.chart.bars.size(); ++k) {
        const Bar& b = part.chart.bars[k];
        if (part.barRects[k].h > 0) p.fillRect(part.barRects[k], part.chart.color, 0);
        // Drawn after the outer bar so that it lies on top of it.
        if (part.innerRects[k].h > 0) p.fillRect(part.innerRects[k], part.chart.innerColor, 0);
        p.text(part.labelRects[k], part.labels[k], Font{kLabelSize, b.strongLabel},
               b.strongLabel ? t.text : t.muted, false);
    }
    if (part.peak >= 0) p.text(part.peakRect, part.peakBlock, Font{kPeakSize, true}, t.text, false);
}

void BarsItem::paintOver(const ItemView& f, Painter& p, const Node& self) const {
    int shown = -1;
    for (std::size_t k = 0; k < self.children.size() && k < part.tips.size(); ++k) {
        Id id = f.node(self.children[k]).id;
        // A focused column is only a candidate while the loop runs on: a hovered one found later
        // replaces it, and one found earlier ends the loop before the focus is reached.
        if (id == f.hovered() || (f.focusShown() && id == f.focused())) shown = static_cast<int>(k);
        if (id == f.hovered()) break;  // the pointer wins over the focus
    }
    if (shown < 0) return;
    const TextBlock& tip = part.tips[static_cast<std::size_t>(shown)];
    const Rect& column = f.node(self.children[static_cast<std::size_t>(shown)]).rect;
    const Rect& all = self.rect;
    const float w = tip.width + 12, h = tip.height + 6;
    // Centred on the column but kept 2 inside the chart. In a chart 296 wide, a box of 100 over a
    // column centred at 268 would start at 218 and is moved to 194. The inner `max` keeps the
    // upper bound from falling below the lower one when the tip is wider than the chart, which
    // `std::clamp` does not allow.
    const float x = std::clamp(column.x + column.w / 2 - w / 2, all.x + 2,
                               std::max(all.x + 2, all.right() - w - 2));
    Rect box = snapped(x, all.y + 2, w, h);
    const Theme& t = f.theme();
    p.fillRect(box, t.background, 4);
    p.strokeRect(box, t.border, 1, 4);
    p.text(Rect{box.x + 6, box.y + 3, tip.width, tip.height}, tip, Font{kTipSize, false}, t.text,
           false);
}

bool BarsItem::describe(const ItemView& f, const Node& self, AccessibleNode& out) const {
    out.role = Role::Chart;
    out.name = part.chart.name;
    out.description = part.chart.description;
    // Returning true after this keeps the columns from being read as buttons of their own; their
    // ids are passed on as the chart's parts instead.
    for (int c : self.children) out.parts.push_back(f.node(c).id);
    return true;
}

}  // namespace

Ref Ctx::bars(BarChart chart, const Style& s) {
    // Taken before `chart` is moved from on the next line.
    const std::size_t count = chart.bars.size();
    auto chartItem = std::make_shared<BarsItem>(std::move(chart));
    // Shares ownership with the item while pointing at its `part`, so the part lives as long as
    // either holder. It must be made before `chartItem` is moved into `item`.
    std::shared_ptr<BarsPart> part(chartItem, &chartItem->part);
    Ref r = item(std::move(chartItem), s, [&] {
        // One empty clickable box per bar, in bar order: `place` and `paintOver` find a bar's
        // column by this index.
        for (std::size_t i = 0; i < count; ++i) node(box({})).clickable = true;
    });
    node(r).bars = std::move(part);
    return r;
}

}  // namespace meshdeck::ui

// The strip, an item: equal segments in their colours on an empty track, one tip at a
// time for the segment under the pointer or chosen with the keyboard (Left, Right, Home,
// End, the choice kept across builds), read as one chart by its name.

#include <algorithm>
#include <cmath>

#include "platform/text.h"
#include "ui/accessibility.h"
#include "ui/frame_parts.h"
#include "ui/item.h"

namespace meshdeck::ui {
namespace {

// Placement turns the segments into rectangles, and hit testing, painting, the tip and the keys
// all read those, so placeStrip has to run first whenever the segments change. The keyboard's
// choice is kept in stripChoice_ under the element's id, not in the node: stripKey writes it and
// paintStripTip reads it.
constexpr float kDefaultHeight = 8, kTipSize = 11, kTipGap = 4;

class StripItem final : public Item {
  public:
    explicit StripItem(Strip strip) : part{.strip = std::move(strip)} {}

    Kind kind() const override { return Kind::Strip; }
    Size measure(const ItemView&, const Node&, float maxW) override {
        return {maxW, kDefaultHeight};
    }
    void place(ItemControl& f, int self, const Rect& r, const Rect& clip) override;
    void paint(const ItemView& f, Painter& p, const Node& self) const override;
    void paintOnTop(const ItemView& f, Painter& p, const Node& self) const override;  // the tip
    bool pointerMoved(const Node&, float fromX, float, float x, float) const override {
        return segmentAt(x) != segmentAt(fromX);  // the tip follows the pointer's segment
    }
    std::optional<Change> key(ItemControl& f, const Node& self, Key k) override;
    bool describe(const ItemView&, const Node&, AccessibleNode& out) const override {
        out.role = Role::Chart;
        out.name = part.strip.name;
        return true;
    }

    StripPart part;

  private:
    // The segment under x, or -1.
    int segmentAt(float x) const;
    // The segment whose tip is shown, or -1.
    int shownSegment(const ItemView& f, const Node& self) const;
};

void StripItem::place(ItemControl&, int, const Rect& r, const Rect&) {
    const std::size_t n = part.strip.segments.size();
    part.rects.assign(n, Rect{});
    const float slot = n ? r.w / static_cast<float>(n) : 0;
    // One logical pixel between segments once they are wide enough to show it.
    const float gap = slot >= 4 ? 1 : 0;
    for (std::size_t k = 0; k < n; ++k) {
        const float l = std::round(r.x + slot * static_cast<float>(k));
        const float right = std::round(r.x + slot * static_cast<float>(k + 1)) - gap;
        part.rects[k] = Rect{l, r.y, std::max(1.f, right - l), r.h};
    }
}

int StripItem::segmentAt(float x) const {
    const auto& rects = part.rects;
    for (std::size_t k = 0; k < rects.size(); ++k)
        if (x >= rects[k].x && x < rects[k].x + rects[k].w + 1) return static_cast<int>(k);
    return -1;
}

void StripItem::paint(const ItemView& f, Painter& p, const Node& self) const {
    const float radius = std::min(2.f, self.rect.h / 2);
    // The empty track: nothing recorded.
    p.fillRect(self.rect, part.strip.track.value_or(f.theme().track), radius);
    for (std::size_t k = 0; k < part.rects.size(); ++k) {
        const StripSegment& seg = part.strip.segments[k];
        if (seg.color) p.fillRect(part.rects[k], *seg.color, 0);
        if (seg.edge) p.strokeRect(part.rects[k], *seg.edge, 1, 0);
    }
}

int StripItem::shownSegment(const ItemView& f, const Node& self) const {
    // The pointer's segment, else the focused strip's chosen one, unless the pointer is
    // over another strip, which alone then tells of its segment.
    if (self.id == f.hovered()) return segmentAt(f.pointerX());
    if (!f.focusShown() || self.id != f.focused()) return -1;
    if (const Node* h = f.hoveredNode(); h && h->strip && h->rect.w > 0) return -1;
    if (const int* chosen = std::any_cast<int>(f.kept(self.id))) return *chosen;
    return static_cast<int>(part.rects.size()) - 1;
}

void StripItem::paintOnTop(const ItemView& f, Painter& p, const Node& self) const {
    const int k = shownSegment(f, self);
    if (k < 0 || k >= static_cast<int>(part.rects.size())) return;
    const auto& tipOf = part.strip.tip;
    const std::string text = tipOf ? tipOf(k) : std::string();
    if (text.empty()) return;
    const Rect& all = f.window();
    const TextBlock tip =
        parts::layoutShown(f.text(), clipText(text, 200), Font{kTipSize, false}, all.w - 16, true);
    const Rect& seg = part.rects[static_cast<std::size_t>(k)];
    const float w = tip.width + 12, h = tip.height + 6;
    const float x =
        std::clamp(seg.x + seg.w / 2 - w / 2, all.x + 2, std::max(all.x + 2, all.right() - w - 2));
    // Under the strip, or over it where the window ends first.
    float y = self.rect.bottom() + kTipGap;
    if (y + h > all.bottom()) y = self.rect.y - kTipGap - h;
    const Rect box{std::round(x), std::round(y), std::round(w), std::round(h)};
    const Theme& t = f.theme();
    p.fillRect(box, t.background, 4);
    p.strokeRect(box, t.border, 1, 4);
    p.text(Rect{box.x + 6, box.y + 3, tip.width, tip.height}, tip, Font{kTipSize, false}, t.text,
           false);
}

std::optional<Change> StripItem::key(ItemControl& f, const Node& self, Key k) {
    if (k != Key::Left && k != Key::Right && k != Key::Home && k != Key::End) return std::nullopt;
    const int n = static_cast<int>(part.rects.size());
    if (n == 0) return Change::None;
    std::any& kept = f.keep(self.id);
    const bool fresh = !std::any_cast<int>(&kept);
    if (fresh) kept = n - 1;
    int& chosen = *std::any_cast<int>(&kept);
    const int was = chosen;
    switch (k) {
        case Key::Left:
            chosen = std::max(0, chosen - 1);
            break;
        case Key::Right:
            chosen = std::min(n - 1, chosen + 1);
            break;
        case Key::Home:
            chosen = 0;
            break;
        default:  // End
            chosen = n - 1;
            break;
    }
    chosen = std::clamp(chosen, 0, n - 1);
    f.showFocus();
    return chosen != was || fresh ? Change::Repaint : Change::None;
}

}  // namespace

Ref Ctx::strip(Strip strip, const Style& s) {
    const bool focusable = strip.focusable;
    auto stripItem = std::make_shared<StripItem>(std::move(strip));
    std::shared_ptr<StripPart> part(stripItem, &stripItem->part);
    Ref r = item(std::move(stripItem), s);
    Node& n = node(r);
    n.focusable = focusable;
    n.strip = std::move(part);
    return r;
}

}  // namespace meshdeck::ui

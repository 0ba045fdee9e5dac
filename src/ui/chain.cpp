// The chain, an item: pills joined by arrows, flowing onto further lines when the width
// runs out (a pill and the arrow before it move together, so a continued line starts with
// its arrow); each pill a badge of the core, pressable, placed here; the arrows painted
// here; read as one element named by the chain in order.

#include "ui/chain.h"

#include <algorithm>
#include <cmath>

#include "ui/accessibility.h"
#include "ui/frame_parts.h"
#include "ui/item.h"

namespace meshdeck::ui {
namespace {

constexpr float kPillFont = 12, kArrowGap = 4, kLineGap = 4;
constexpr Insets kPillPadding{2, 8};
constexpr const char* kArrow = "→";

// Where the pills and arrows go at a width, from the origin.
struct Flow {
    std::vector<Rect> pills, arrows;
    float width = 0, height = 0;
    int lines = 0;
};

class ChainItem final : public Item {
  public:
    explicit ChainItem(Chain chain) : part{.chain = std::move(chain)} {}

    Size measure(const ItemView& f, const Node&, float maxW) override {
        const Flow& flow = flowAt(f, maxW);
        return {std::min(maxW, flow.width), flow.height};
    }
    void place(ItemControl& f, int self, const Rect& r, const Rect& clip) override;
    void paint(const ItemView& f, Painter& p, const Node& self) const override;
    bool describe(const ItemView& f, const Node& self, AccessibleNode& out) const override {
        out.role = Role::Label;
        out.name = chainName(part.chain);
        for (int c : self.children) out.parts.push_back(f.node(c).id);  // its focus is the chain's
        return true;
    }

    ChainPart part;

  private:
    const Flow& flowAt(const ItemView& f, float maxW);
    // The pills' natural widths and heights, measured once for the build.
    std::vector<Size> sizes_;
    float arrowW_ = -1;
    float flowFor_ = -1;  // the width `flow_` was laid out at
    Flow flow_;
};

const Flow& ChainItem::flowAt(const ItemView& f, float maxW) {
    if (maxW == flowFor_) return flow_;  // measured, then placed, at one width
    const Font font{kPillFont, false};
    if (arrowW_ < 0) {
        TextMeasure& text = f.text();
        part.arrow = text.layout(kArrow, font, parts::kNoWidthLimit, true);
        arrowW_ = part.arrow.width;
        for (const ChainPill& pill : part.chain.pills) {
            const TextBlock b =
                parts::layoutShown(text, pill.text, font, parts::kNoWidthLimit, true);
            sizes_.push_back({std::ceil(b.width) + kPillPadding.horizontal(),
                              b.height + kPillPadding.vertical()});
        }
    }
    const float step = arrowW_ + 2 * kArrowGap;
    Flow flow;
    float x = 0, y = 0, lineH = 0;
    for (std::size_t k = 0; k < sizes_.size(); ++k) {
        const float before = k == 0 ? 0 : step;
        // A pill wider than a line alone is cut to it (the badge elides its text).
        const float w = std::max(0.f, std::min(sizes_[k].w, maxW - before));
        const float h = sizes_[k].h;
        if (k > 0 && x + before + w > maxW) {  // the pill and its arrow on a line of their own
            y += lineH + kLineGap;
            x = 0;
            lineH = 0;
            ++flow.lines;
        }
        if (k == 0) flow.lines = 1;
        if (k > 0) {
            flow.arrows.push_back(
                Rect{x + kArrowGap, y + (h - part.arrow.height) / 2, arrowW_, part.arrow.height});
            x += step;
        }
        flow.pills.push_back(Rect{x, y, w, h});
        x += w;
        lineH = std::max(lineH, h);
        flow.width = std::max(flow.width, x);
    }
    flow.height = flow.pills.empty() ? 0 : y + lineH;
    flowFor_ = maxW;
    flow_ = std::move(flow);
    return flow_;
}

void ChainItem::place(ItemControl& f, int self, const Rect& r, const Rect& clip) {
    const Flow& flow = flowAt(f, r.w);
    auto moved = [&](Rect a) {
        a.x = std::round(r.x + a.x);
        a.y = std::round(r.y + a.y);
        return a;
    };
    part.pills.clear();
    part.arrows.clear();
    for (const Rect& a : flow.arrows) part.arrows.push_back(moved(a));
    const std::vector<int> kids = f.node(self).children;
    for (std::size_t k = 0; k < flow.pills.size(); ++k) {
        part.pills.push_back(moved(flow.pills[k]));
        if (k < kids.size()) f.place(kids[k], part.pills.back(), clip);
    }
    part.lines = flow.lines;
}

void ChainItem::paint(const ItemView& f, Painter& p, const Node&) const {
    for (const Rect& a : part.arrows)
        p.text(a, part.arrow, Font{kPillFont, false}, f.theme().muted, false);
}

}  // namespace

std::string chainName(const Chain& chain) {
    if (!chain.name.empty()) return chain.name;
    std::string name;
    for (const ChainPill& pill : chain.pills)
        name += (name.empty() ? "" : " → ") + (pill.spoken.empty() ? pill.text : pill.spoken);
    return name;
}

int chain(Ctx& c, Chain chain, const Style& s) {
    std::vector<Ref> pills;
    auto chainItem = std::make_shared<ChainItem>(std::move(chain));
    const std::vector<ChainPill>& given = chainItem->part.chain.pills;  // the item keeps them
    c.item(chainItem, s, [&] {
        for (const ChainPill& pill : given) {
            Ref r =
                c.badge(pill.text, pill.background, pill.color,
                        {.padding = kPillPadding,
                         .border = pill.edge ? std::optional(Border{1, *pill.edge}) : std::nullopt,
                         .pointer = true,
                         .fontSize = kPillFont});
            pills.push_back(r);
        }
    });
    int pressed = -1;
    for (std::size_t k = 0; k < pills.size(); ++k)
        if (c.clicked(pills[k]) && pressed < 0) pressed = static_cast<int>(k);
    return pressed;
}

const ChainPart* chainOf(const Node& n) {
    const auto* item = dynamic_cast<const ChainItem*>(n.item.get());
    return item ? &item->part : nullptr;
}

}  // namespace meshdeck::ui

// The strip element: equal segments in their colours on an empty track, one tip at a
// time for the segment under the pointer or chosen with the keyboard.

#include <algorithm>
#include <cmath>

#include "platform/text.h"
#include "ui/frame.h"
#include "ui/frame_parts.h"

namespace meshdeck::ui {
namespace {

constexpr float kDefaultHeight = 8, kTipSize = 11, kTipGap = 4;

}  // namespace

void Frame::placeStrip(int i, const Rect& r) {
    StripPart& part = *nodes_[i].strip;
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

int Frame::stripSegmentAt(const Node& n, float x) {
    const auto& rects = n.strip->rects;
    for (std::size_t k = 0; k < rects.size(); ++k)
        if (x >= rects[k].x && x < rects[k].x + rects[k].w + 1) return static_cast<int>(k);
    return -1;
}

void Frame::paintStrip(Painter& p, const Node& n) const {
    const StripPart& part = *n.strip;
    const float radius = std::min(2.f, n.rect.h / 2);
    // The empty track: nothing recorded.
    p.fillRect(n.rect, part.strip.track.value_or(theme_.track), radius);
    for (std::size_t k = 0; k < part.rects.size(); ++k) {
        const StripSegment& seg = part.strip.segments[k];
        if (seg.color) p.fillRect(part.rects[k], *seg.color, 0);
        if (seg.edge) p.strokeRect(part.rects[k], *seg.edge, 1, 0);
    }
}

void Frame::paintStripTip(Painter& p) const {
    // The pointer's segment, else the focused strip's chosen one.
    const Node* strip = nullptr;
    int k = -1;
    for (const Node& n : nodes_) {
        if (n.kind != Kind::Strip || n.rect.w <= 0) continue;
        if (n.id == hover_) {
            strip = &n;
            k = stripSegmentAt(n, hoverX_);
            break;
        }
        if (focusVisible_ && n.id == focus_) {
            strip = &n;
            auto chosen = stripChoice_.find(n.id);
            k = chosen != stripChoice_.end() ? chosen->second
                                             : static_cast<int>(n.strip->rects.size()) - 1;
        }
    }
    if (!strip || k < 0 || k >= static_cast<int>(strip->strip->rects.size())) return;
    const auto& tipOf = strip->strip->strip.tip;
    const std::string text = tipOf ? tipOf(k) : std::string();
    if (text.empty()) return;
    const Rect& all = nodes_[0].rect;
    const TextBlock tip =
        parts::layoutShown(measure_, clipText(text, 200), Font{kTipSize, false}, all.w - 16, true);
    const Rect& seg = strip->strip->rects[static_cast<std::size_t>(k)];
    const float w = tip.width + 12, h = tip.height + 6;
    const float x =
        std::clamp(seg.x + seg.w / 2 - w / 2, all.x + 2, std::max(all.x + 2, all.right() - w - 2));
    // Under the strip, or over it where the window ends first.
    float y = strip->rect.bottom() + kTipGap;
    if (y + h > all.bottom()) y = strip->rect.y - kTipGap - h;
    const Rect box{std::round(x), std::round(y), std::round(w), std::round(h)};
    p.fillRect(box, theme_.background, 4);
    p.strokeRect(box, theme_.border, 1, 4);
    p.text(Rect{box.x + 6, box.y + 3, tip.width, tip.height}, tip, Font{kTipSize, false},
           theme_.text, false);
}

Change Frame::stripKey(int i, Key k) {
    const int n = static_cast<int>(nodes_[i].strip->rects.size());
    if (n == 0) return Change::None;
    auto [it, fresh] = stripChoice_.try_emplace(nodes_[i].id, n - 1);
    int& chosen = it->second;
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
        case Key::End:
            chosen = n - 1;
            break;
        default:
            return Change::None;
    }
    chosen = std::clamp(chosen, 0, n - 1);
    focusVisible_ = true;
    return chosen != was || fresh ? Change::Repaint : Change::None;
}

float stripHeight(const Node& n) {
    return n.style.height >= 0 ? n.style.height : kDefaultHeight;
}

}  // namespace meshdeck::ui

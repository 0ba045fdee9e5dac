// Painting: the laid-out tree, back to front, through the backend's painter.

#include <algorithm>

#include "ui/frame.h"
#include "ui/frame_parts.h"
#include "ui/item.h"

namespace meshdeck::ui {

using parts::intersect;
using parts::kButtonRadius;

// Paints the laid-out nodes in three passes, so that later ones cover earlier ones: the tree from
// node 0, then what items show on top, then the open menu. paintNode walks the tree depth first,
// drawing a node's own box and content before its children, and its overlay and focus ring after
// them. It is const and reads what layout and input left in the frame: rectangles, clips, and the
// hovered, pressed and focused ids.
void Frame::paint(Painter& p) const {
    if (!nodes_.empty()) paintNode(p, 0);
    // What an item shows over whatever follows it (a strip's tip), under a menu.
    const ItemView view(*this);
    // Goes through the flat node list rather than the tree, so neither a parent's clip nor the
    // scrolled-out test applies here.
    for (const Node& n : nodes_)
        if (n.item && n.rect.w > 0) n.item->paintOnTop(view, p, n);
    if (menu_) paintMenu(p);
}

void Frame::paintNode(Painter& p, int i) const {
    const Node& n = nodes_[i];
    const Theme& t = theme_;
    const Style& s = n.style;
    Rect r = n.rect;
    // Returning here leaves out the children too, even those with a size of their own.
    if (r.w <= 0 || r.h <= 0) return;
    // Only the vertical extent is tested. With a clip from y 100 to 300, a node ending at 99 is
    // skipped with its subtree, while one ending at 100 is still painted.
    if (r.bottom() < n.clip.y || r.y > n.clip.bottom()) return;  // scrolled out of view

    switch (n.kind) {
        case Kind::Button: {
            const bool on = n.checked.value_or(false);  // a toggle that is on stays pressed in
            // Pressed or on wins over hover; a background set in the style replaces all three, so
            // such a button keeps one fill.
            Color bg = pressed_ == n.id || on ? t.controlPressed
                       : hover_ == n.id       ? t.controlHover
                                              : t.control;
            p.fillRect(r, s.background.value_or(bg), kButtonRadius);
            p.strokeRect(r, on ? t.focus : s.border ? s.border->color : t.border,
                         s.border ? s.border->width : 1, kButtonRadius);
            const Insets pad = parts::buttonPadding(s);
            Rect inner{r.x + pad.left, r.y + pad.top, r.w - pad.horizontal(), r.h - pad.vertical()};
            p.text(inner, n.block, fontOf(n), s.color.value_or(t.text), true);
            break;
        }
        case Kind::Badge: {
            p.fillRect(r, s.background.value_or(t.control), r.h / 2);
            if (s.border) p.strokeRect(r, s.border->color, s.border->width, r.h / 2);
            Rect inner{r.x + s.padding.left, r.y + s.padding.top, r.w - s.padding.horizontal(),
                       r.h - s.padding.vertical()};
            p.text(inner, n.block, fontOf(n), s.color.value_or(t.text), true);
            break;
        }
        case Kind::TextField:
            paintField(p, n);
            return;  // its focus is its own border and caret
        default: {
            if (n.item) {  // an item's: its own
                // Stands in for the background, border and text below; the children, overlay and
                // focus ring still follow.
                n.item->paint(ItemView(*this), p, n);
                break;
            }
            if (s.background) p.fillRect(r, *s.background, s.radius);
            // The row a menu was opened on: which one it acts on stays in sight.
            if (menu_ && menu_->owner == n.id) p.fillRect(r, t.controlHover, 4);
            if (s.border && s.border->width > 0)
                p.strokeRect(r, s.border->color, s.border->width, s.radius);
            Rect inner{r.x + s.padding.left, r.y + s.padding.top, r.w - s.padding.horizontal(),
                       r.h - s.padding.vertical()};
            if (n.kind == Kind::Text) {
                p.text(inner, n.block, fontOf(n), s.color.value_or(t.text), s.centerText);
            } else if (n.kind == Kind::RichText) {
                float x = inner.x, y = inner.y, lineH = 0;
                Font base = fontOf(n);
                for (std::size_t k = 0; k < n.spans.size() && k < n.spanBlocks.size(); ++k) {
                    const TextBlock& b = n.spanBlocks[k];
                    // Spans wrap whole. With inner from 10 to 110, a block 40 wide at x 80 would
                    // end at 120, so it starts the next line; the first on a line stays, however
                    // wide.
                    if (x > inner.x && x + b.width > inner.right() && !s.singleLine) {
                        y += lineH;
                        x = inner.x;
                        lineH = 0;
                    }
                    p.text(Rect{x, y, b.width, b.height}, b,
                           Font{base.size, base.bold || n.spans[k].bold},
                           n.spans[k].color.value_or(s.color.value_or(t.text)), false);
                    x += b.width;
                    lineH = std::max(lineH, b.height);
                }
            }
            break;
        }
    }
    if (n.kind == Kind::List || s.scroll) {
        // Intersected with the node's own clip, so a list partly scrolled out of its parent stays
        // cut there too.
        p.pushClip(intersect(n.clip, r));
        for (int c : n.children) paintNode(p, c);
        p.popClip();
        // Drawn after the clip is popped and the children are painted, so it lies over the rows.
        if (n.scrollbarThumb.h > 0) p.fillRect(n.scrollbarThumb, t.scrollbar, 3);
    } else {
        for (int c : n.children) paintNode(p, c);
    }
    if (n.item) n.item->paintOver(ItemView(*this), p, n);  // over its children's focus rings
    if (focusVisible_ && n.id == focus_ && (n.clickable || n.focusable)) {
        float radius = n.kind == Kind::Badge    ? r.h / 2
                       : n.kind == Kind::Button ? kButtonRadius
                                                : s.radius;
        // A list row's ring sits inside it: the list clips what is outside.
        const float out = n.rowIndex >= 0 ? -1.f : 2.f;
        // For x 10 and width 100, a row's ring starts at 11 and is 98 wide; another element's
        // starts at 8 and is 104 wide.
        p.strokeRect(Rect{r.x - out, r.y - out, r.w + 2 * out, r.h + 2 * out}, t.focus, 2,
                     n.rowIndex >= 0 ? 4.f : radius + 2);
    }
}

}  // namespace meshdeck::ui

// Layout: natural sizes for a width, then the final rectangles; virtual lists build only
// the rows in view here.

#include <algorithm>

#include "platform/text.h"
#include "ui/frame.h"
#include "ui/frame_parts.h"
#include "ui/item.h"

namespace meshdeck::ui {
namespace {

using parts::intersect;
using parts::kScrollbarWidth;

// Whether an element takes a share of the room its siblings leave.
bool grows(const Style& s) {
    return s.fill || s.grow > 0;
}
// An explicit `grow` wins over `fill`, which counts as 1. With 300 to share, a child with `grow` 2
// beside a filling one gets 200, the other 100.
float growWeight(const Style& s) {
    return s.grow > 0 ? s.grow : (s.fill ? 1.f : 0.f);
}

// The width of a text field that neither grows nor fills, and the width a growing one starts from
// in a wrapping row.
constexpr float kFieldWidth = 200;
// A growing list in a scrolling column short of room keeps at most this much height (a few
// rows) and scrolls inside it, while the column scrolls as a whole.
constexpr float kListFloor = 160;
// Where `layoutPieces` may break a line. The separator stays with the piece before it, so a broken
// line ends in the dot.
constexpr std::string_view kPieceSeparator = " · ";

// Drops trailing spaces so that they don't count towards a line's width. The result points into
// the caller's text and must not outlive it.
std::string_view trimEnd(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

// Cuts before it strips, so the stripping works on a bounded length however long the text is.
std::string parts::shownText(std::string_view text) {
    return stripBidiControls(clipText(text, kMaxLaidOutText));
}

TextBlock parts::layoutShown(TextMeasure& m, std::string_view text, Font font, float maxW,
                             bool singleLine) {
    // The usual short text goes straight to the measure, without making a copy.
    if (text.size() <= kMaxLaidOutText && !hasBidiControl(text))
        return m.layout(text, font, maxW, singleLine);
    return m.layout(shownText(text), font, maxW, singleLine);
}

// A size in the style wins. Without one, a badge is 2 smaller than the theme's text: 12 where the
// theme has 14.
Font Frame::fontOf(const Node& n) const {
    float size = n.style.fontSize > 0 ? n.style.fontSize : theme_.fontSize;
    if (n.kind == Kind::Badge && n.style.fontSize <= 0) size = theme_.fontSize - 2;
    return Font{size, n.style.bold};
}

// Lays out the node's text for an outer width and stores the blocks, the size with padding and the
// width it was done for. `measure` and `place` compare that width to tell whether the work can be
// reused, so it must be the `maxW` passed in, not the width left inside the padding.
void Frame::measureText(Node& n, float maxW) {
    Font font = fontOf(n);
    Insets pad = n.kind == Kind::Button ? parts::buttonPadding(n.style) : n.style.padding;
    float avail = std::max(0.f, (n.style.width >= 0 ? n.style.width : maxW) - pad.horizontal());
    if (n.kind == Kind::RichText) {
        // Spans flow like words: each keeps its own style and moves to the next line whole
        // when it does not fit.
        n.spanBlocks.clear();
        // `x` is the end of the current line and `h` the height of the finished ones. With 100
        // available, spans of 60, 30 and 40 put the first two on one line (90) and the third on
        // the next, as 130 doesn't fit; `w` ends as 90.
        float x = 0, lineH = 0, w = 0, h = 0;
        for (const auto& span : n.spans) {
            TextBlock b =
                parts::layoutShown(measure_, span.text, Font{font.size, span.bold || font.bold},
                                   avail, n.style.singleLine);
            // A span at the start of a line stays there even when it is too wide, since moving it
            // would only leave an empty line.
            if (x > 0 && x + b.width > avail && !n.style.singleLine) {
                h += lineH;
                x = 0;
                lineH = 0;
            }
            x += b.width;
            lineH = std::max(lineH, b.height);
            w = std::max(w, x);
            n.spanBlocks.push_back(std::move(b));
        }
        n.measuredW = w + pad.horizontal();
        // The last line was not added in the loop, as only a break adds one.
        n.measuredH = h + lineH + pad.vertical();
    } else {
        bool single = n.style.singleLine || n.kind == Kind::Button || n.kind == Kind::Badge ||
                      n.kind == Kind::TextField;
        n.block = n.style.pieces && !single ? layoutPieces(n.text, font, avail)
                                            : parts::layoutShown(measure_, n.text, font, avail, single);
        float textW = n.block.width;
        // Makes room for the widest of the labels the element may show, so that its width doesn't
        // change when its text does.
        for (const std::string& label : n.widest)
            textW = std::max(textW, parts::layoutShown(measure_, label, font, avail, true).width);
        n.measuredW = textW + pad.horizontal();
        n.measuredH = n.block.height + pad.vertical();
    }
    n.measuredFor = maxW;
}

// Gives the natural size for a width of at most `maxW`. The result is cached on the node for
// exactly that width, as one layout asks for it several times. Measuring a list builds rows and
// may move the nodes, so a reference into `nodes_` must not be used after a nested call; the style
// and the children are copied for that reason.
void Frame::measure(int i, float maxW, float& w, float& h) {
    Kind kind = nodes_[i].kind;
    const Style s = nodes_[i].style;
    // A list is measured anew each time, and neither read from the cache nor stored in it.
    if (nodes_[i].measuredFor == maxW && kind != Kind::List) {
        w = nodes_[i].measuredW;
        h = nodes_[i].measuredH;
        return;
    }
    float outerW = s.width >= 0 ? s.width : maxW;
    if (s.maxWidth >= 0) outerW = std::min(outerW, s.maxWidth);
    float innerMax = std::max(0.f, outerW - s.padding.horizontal());
    switch (kind) {
        case Kind::Text:
        case Kind::RichText:
        case Kind::Button:
        case Kind::Badge:
            measureText(nodes_[i], maxW);
            w = std::min(nodes_[i].measuredW, outerW);
            h = nodes_[i].measuredH;
            break;
        case Kind::List: {
            w = outerW;
            h = 0;
            {
                // A list that does not grow is as tall as its rows and after-content; a
                // growing one needs that much at most up to its floor.
                const float most = !grows(s) ? 4000.f : s.minHeight >= 0 ? s.minHeight : kListFloor;
                Node& n = nodes_[i];
                int count = n.rowCount;
                // Each call builds the row and throws it away again. For a growing list with the
                // floor of 160 and rows of 30, six are built (180), and the height is then cut
                // back to 160. `n` must not be used from here on.
                for (int r = 0; r < count && h < most; ++r) h += rowHeight(i, r, outerW);
                if (int a = nodes_[i].afterNode; a >= 0) {
                    float cw, ch;
                    measure(a, outerW, cw, ch);
                    h += ch;
                }
                if (grows(s)) h = std::min(h, most);
            }
            break;
        }
        case Kind::TextField:
            // As tall as a line of its font; as wide as it is given, or a usual field's width.
            measureText(nodes_[i], maxW);
            w = grows(s) || s.fillWidth ? outerW : std::min(outerW, kFieldWidth);
            h = nodes_[i].block.lineHeight + s.padding.vertical();
            break;
        case Kind::Column:
        case Kind::Box:
        case Kind::Row: {
            bool horizontal = kind == Kind::Row;
            // A wrapping row takes the whole width offered, as where its lines break depends on
            // it.
            if (horizontal && s.wrap) {
                h = wrapRow(i, innerMax).height + s.padding.vertical();
                w = maxW;
                if (s.width >= 0) w = s.width;
                break;
            }
            std::vector<int> kids = nodes_[i].children;
            float used = 0, cross = 0, totalGrow = 0;
            // Gaps are taken off up front for all children, growing ones included.
            float gaps = kids.empty() ? 0 : s.gap * static_cast<float>(kids.size() - 1);
            for (int c : kids) {
                const Style& cs = nodes_[c].style;
                if (horizontal && grows(cs)) {
                    totalGrow += growWeight(cs);
                    continue;
                }
                float cw, ch;
                // In a row each child is offered what the earlier ones left: with 300 inside, two
                // gaps of 10 and a first child of 100, the second may have 180.
                measure(c, horizontal ? std::max(0.f, innerMax - used - gaps) : innerMax, cw, ch);
                used += horizontal ? cw : ch;
                cross = std::max(cross, horizontal ? ch : cw);
            }
            // Growing children are measured at their share, because a text's height, and so the
            // row's, depends on the width it really gets.
            if (horizontal && totalGrow > 0) {
                float free = std::max(0.f, innerMax - used - gaps);
                for (int c : kids) {
                    const Style& cs = nodes_[c].style;
                    if (!grows(cs)) continue;
                    float cw, ch;
                    measure(c, free * growWeight(cs) / totalGrow, cw, ch);
                    used += cw;
                    cross = std::max(cross, ch);
                }
            }
            float mainSize = used + gaps, crossSize = cross;
            w = (horizontal ? mainSize : crossSize) + s.padding.horizontal();
            h = (horizontal ? crossSize : mainSize) + s.padding.vertical();
            // The order matters: filling replaces the natural width, a width in the style replaces
            // both, and `maxWidth` caps the result. The line after the fixed width keeps a natural
            // width within `maxW` but lets a fixed one exceed it.
            if (s.fill || s.fillWidth) w = maxW;
            if (s.width >= 0) w = s.width;
            w = std::min(w, std::max(maxW, s.width));
            if (s.maxWidth >= 0) w = std::min(w, s.maxWidth);
            break;
        }
        default:  // an item's: its own
            if (Item* item = nodes_[i].item.get()) {
                const Size size = item->measure(ItemView(*this), nodes_[i], outerW);
                w = size.w;
                h = size.h;
            }
            break;
    }
    // A height in the style wins for each kind, lists included.
    if (s.height >= 0) h = s.height;
    if (kind != Kind::List) {
        nodes_[i].measuredFor = maxW;
        nodes_[i].measuredW = w;
        nodes_[i].measuredH = h;
    }
}

// Gives a node its final rectangle and passes the room on to its children. `clip` is the part of
// the window it may show in and narrows at each list and scrolling column. Here a list's visible
// rows are built and kept, so `nodes_` can grow and references into it may dangle afterwards.
void Frame::place(int i, const Rect& r, const Rect& clip) {
    nodes_[i].rect = r;
    nodes_[i].clip = clip;
    switch (nodes_[i].kind) {
        case Kind::Text:
        case Kind::RichText:
        case Kind::Button:
        case Kind::Badge:
        case Kind::TextField:
            // The lines must be those for the final width. A label measured for 300 that came out
            // 80 wide is laid out again if it is placed at 80.
            if (nodes_[i].measuredFor != r.w) measureText(nodes_[i], r.w);  // cached by width
            break;
        case Kind::List:
            placeList(i, r, clip);
            break;
        case Kind::Row:
            if (nodes_[i].style.wrap)
                placeWrap(i, r, clip);
            else
                placeStack(i, r, clip, true);
            break;
        case Kind::Column:
        case Kind::Box:
            if (nodes_[i].style.scroll)
                placeScroll(i, r, clip);
            else
                placeStack(i, r, clip, false);
            break;
        default:  // an item's: its own
            if (Item* item = nodes_[i].item.get()) {
                ItemControl control(*this);
                item->place(control, i, r, clip);
            }
            break;
    }
}

// Breaks a text between its pieces and not inside them, as long as a piece fits on a line. Pieces
// are joined while they fit: "aa · bb · cc" with room for two becomes "aa · bb ·" and "cc".
TextBlock Frame::layoutPieces(std::string_view text, Font font, float maxW) {
    // Most lines fit whole: one lay-out, as the text's own line, and nothing to break.
    TextBlock whole = parts::layoutShown(measure_, trimEnd(text), font, maxW, false);
    if (whole.lines.size() <= 1) return whole;
    std::vector<std::string_view> pieces;  // each with its separator at its end
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(kPieceSeparator, from);
        if (at == text.npos) {
            pieces.push_back(text.substr(from));
            break;
        }
        pieces.push_back(text.substr(from, at + kPieceSeparator.size() - from));
        from = at + kPieceSeparator.size();
    }
    // An empty text gives a block with the font's line height; its lines are then replaced by the
    // ones gathered below.
    TextBlock out = parts::layoutShown(measure_, "", font, parts::kNoWidthLimit, true);
    out.lines.clear();
    out.lineWidths.clear();
    out.width = 0;
    auto widthOf = [&](std::string_view line) {
        // Measured without trailing spaces, as `flush` lays the line out without them too;
        // otherwise a piece that fits exactly would be sent to the next line.
        return parts::layoutShown(measure_, trimEnd(line), font, parts::kNoWidthLimit, true).width;
    };
    auto flush = [&](std::string_view line) {
        // A piece wider than the line on its own wraps as any text does.
        TextBlock b = parts::layoutShown(measure_, trimEnd(line), font, maxW, false);
        for (std::size_t k = 0; k < b.lines.size(); ++k) {
            out.lines.push_back(b.lines[k]);
            // The measure may give fewer line widths than lines; the block's width then stands in.
            out.lineWidths.push_back(k < b.lineWidths.size() ? b.lineWidths[k] : b.width);
        }
        out.width = std::max(out.width, b.width);
    };
    std::string line;
    for (std::string_view piece : pieces) {
        // The first piece on a line is taken whatever its width, so `flush` is not called for an
        // empty line here.
        if (!line.empty() && widthOf(line + std::string(piece)) > maxW) {
            flush(line);
            line.clear();
        }
        line += piece;
    }
    // The last line is still waiting when the pieces run out.
    flush(line);
    out.height = out.lineHeight * static_cast<float>(out.lines.size());
    return out;
}

// Breaks a wrapping row's children into lines and gives their widths and heights. Both `measure`
// and `placeWrap` use it, so that the height asked for agrees with the lines placed when the width
// is the same.
Frame::WrapLayout Frame::wrapRow(int i, float innerW) {
    const Style s = nodes_[i].style;
    const std::vector<int> kids = nodes_[i].children;
    WrapLayout out;
    out.widths.resize(kids.size());
    out.heights.resize(kids.size());
    // Each child's own width first: a growing field its usual one, a spacer nothing.
    for (std::size_t k = 0; k < kids.size(); ++k) {
        float cw, ch;
        measure(kids[k], innerW, cw, ch);
        // A growing field measures as wide as it is offered, which would give it a line to itself;
        // it starts from its usual width and grows with its line.
        if (nodes_[kids[k]].kind == Kind::TextField && grows(nodes_[kids[k]].style))
            cw = std::min(innerW, kFieldWidth);
        out.widths[k] = std::min(cw, innerW);
    }
    float x = 0;
    for (std::size_t k = 0; k < kids.size(); ++k) {
        const float w = out.widths[k];
        // With 300 inside, a gap of 10 and children of 120, 120 and 80, the first two reach 250;
        // the third would reach 340 and starts a new line.
        if (out.lineStart.empty() || (x > 0 && x + s.gap + w > innerW)) {
            out.lineStart.push_back(k);
            x = w;
        } else {
            x += (x > 0 ? s.gap : 0) + w;
        }
    }
    // Closes the last line, so that line `l` runs from one entry to the next: the example above
    // gives 0, 2, 3. Without children there is only this entry and no line.
    out.lineStart.push_back(kids.size());
    // Growing children share what their line leaves, then every child's height is known.
    for (std::size_t l = 0; l + 1 < out.lineStart.size(); ++l) {
        const std::size_t from = out.lineStart[l], to = out.lineStart[l + 1];
        float used = s.gap * static_cast<float>(to - from - 1), weight = 0, cross = 0;
        for (std::size_t k = from; k < to; ++k) {
            used += out.widths[k];
            weight += growWeight(nodes_[kids[k]].style);
        }
        const float free = std::max(0.f, innerW - used);
        for (std::size_t k = from; k < to; ++k) {
            const float g = growWeight(nodes_[kids[k]].style);
            // On a line of 120 and 120 with a gap of 10, the 50 left of 300 go to the child that
            // grows, which becomes 170 wide.
            if (weight > 0 && g > 0) out.widths[k] += free * g / weight;
            float cw, ch;
            // Measured again at the final width, as a text given more room may need fewer lines.
            measure(kids[k], out.widths[k], cw, ch);
            out.heights[k] = ch;
            cross = std::max(cross, ch);
        }
        out.lineCross.push_back(cross);
        out.height += cross + (l > 0 ? s.gap : 0);
    }
    return out;
}

// Works the lines out again for the width the row really got, which may differ from the one it was
// measured with.
void Frame::placeWrap(int i, const Rect& r, const Rect& clip) {
    const Style s = nodes_[i].style;
    const Rect inner{r.x + s.padding.left, r.y + s.padding.top,
                     std::max(0.f, r.w - s.padding.horizontal()),
                     std::max(0.f, r.h - s.padding.vertical())};
    const WrapLayout lay = wrapRow(i, inner.w);
    const std::vector<int> kids = nodes_[i].children;
    float y = inner.y;
    for (std::size_t l = 0; l + 1 < lay.lineStart.size(); ++l) {
        float x = inner.x;
        const float cross = lay.lineCross[l];
        for (std::size_t k = lay.lineStart[l]; k < lay.lineStart[l + 1]; ++k) {
            const float h = s.align == Align::Stretch ? cross : lay.heights[k];
            const float dy = s.align == Align::Center ? (cross - h) / 2
                             : s.align == Align::End  ? cross - h
                                                      : 0;
            place(kids[k], Rect{x, y + dy, lay.widths[k], h}, clip);
            x += lay.widths[k] + s.gap;
        }
        y += cross + s.gap;
    }
}

// Lays out a column that may be taller than its room. The wheel, the keys and a drag change
// `scrolls_` without knowing the new content, so this is where the offset is held to it: content
// of 1000 in a room of 400 can scroll by 600, and a kept 650 becomes 600.
void Frame::placeScroll(int i, const Rect& r, const Rect& clip) {
    float w, h;
    measure(i, r.w, w, h);
    const Id id = nodes_[i].id;
    const float over = std::max(0.f, h - r.h);
    float& kept = scrolls_[id];
    kept = std::clamp(kept, 0.f, over);
    const float off = kept;
    // Short of room the content takes its own height, moved up by the scroll; else it
    // fills the room as any column's does.
    placeStack(i, over > 0 ? Rect{r.x, r.y - off, r.w, h} : r, intersect(clip, r), false);
    // Taken only after the children are placed, since a list among them builds rows and may move
    // this node.
    Node& n = nodes_[i];
    n.rect = r;
    n.clip = clip;
    n.scrollbarTrack = n.scrollbarThumb = Rect{};
    n.overflow = over;
    if (over > 0) {
        // The thumb shows the visible share but keeps a height that can be grabbed. For 1000 in
        // 400 it is 160 high; at offset 300 of 600 it lies halfway down the 240 it can travel, at
        // 120.
        const float thumbH = std::max(24.f, r.h * r.h / h);
        n.scrollbarTrack = Rect{r.right() - kScrollbarWidth, r.y, kScrollbarWidth, r.h};
        n.scrollbarThumb = Rect{r.right() - kScrollbarWidth + 1, r.y + off / over * (r.h - thumbH),
                                kScrollbarWidth - 2, thumbH};
    }
}

// Moves the nearest scrolling column around the focus just far enough to show it, from the
// positions of the last layout. Returns whether the offset changed, in which case the caller has
// to lay out again. Columns further out are left alone.
bool Frame::revealFocused() {
    const int f = focusedIndex();
    if (f < 0) return false;
    Rect target = nodes_[f].rect;
    // An element that is hidden or was not placed has no position to scroll to.
    if (target.w <= 0 && target.h <= 0) return false;
    constexpr float kMargin = 4;  // room for the focus ring
    for (int up = nodes_[f].parent; up >= 0; up = nodes_[up].parent) {
        const Node& s = nodes_[up];
        if (s.kind == Kind::List) target = intersect(target, s.rect);  // a row: what it shows
        if (!s.style.scroll || s.scrollbarThumb.h <= 0) continue;
        float& off = scrolls_[s.id];
        const float before = off;
        // In a view from 100 to 500, a target from 490 to 530 needs 34 more with the margin. Above
        // the view, the offset shrinks until the target's top shows.
        if (target.y - kMargin < s.rect.y)
            off -= s.rect.y - (target.y - kMargin);
        else if (target.bottom() + kMargin > s.rect.bottom())
            off += std::min(target.bottom() + kMargin - s.rect.bottom(),
                            target.y - kMargin - s.rect.y);  // a tall one: its top in view
        // Only the start is checked here; `placeScroll` holds the other end.
        off = std::max(0.f, off);
        return off != before;
    }
    return false;
}

// Places children one after another, across for a row and down for a column. Their sizes along
// that direction come first: natural size, then shares of what is left, then shrinking if a column
// is too short. Only then are the positions given out.
void Frame::placeStack(int i, const Rect& r, const Rect& clip, bool horizontal) {
    const Style s = nodes_[i].style;
    Rect inner{r.x + s.padding.left, r.y + s.padding.top,
               std::max(0.f, r.w - s.padding.horizontal()),
               std::max(0.f, r.h - s.padding.vertical())};
    std::vector<int> kids = nodes_[i].children;
    std::size_t n = kids.size();
    if (n == 0) return;
    float gaps = s.gap * static_cast<float>(n - 1);
    float mainAvail = horizontal ? inner.w : inner.h;
    std::vector<float> mainSize(n), crossSize(n);
    float used = 0, totalGrow = 0;

    // First the fixed children at their natural size, then growing ones share what is left.
    for (std::size_t k = 0; k < n; ++k) {
        // Read before measuring: measuring a list builds its rows, which may move the nodes.
        const float weight = growWeight(nodes_[kids[k]].style);
        // In a row a growing child's width is purely its share, so it isn't measured yet. In a
        // column it starts from its natural height and gets its share on top.
        if (horizontal && weight > 0) {
            totalGrow += weight;
            continue;
        }
        float cw, ch;
        measure(kids[k], horizontal ? std::max(0.f, inner.w - used - gaps) : inner.w, cw, ch);
        mainSize[k] = horizontal ? cw : ch;
        crossSize[k] = horizontal ? ch : cw;
        used += mainSize[k];
        totalGrow += weight;
    }
    float free = std::max(0.f, mainAvail - used - gaps);
    for (std::size_t k = 0; k < n; ++k) {
        const Style& cs = nodes_[kids[k]].style;
        if (!grows(cs)) continue;
        // A column of 400 with a fixed child of 50 and a growing one of 100 has 250 left, so the
        // growing one becomes 350 high.
        float extra = totalGrow > 0 ? free * growWeight(cs) / totalGrow : 0;
        if (horizontal) {
            float cw, ch;
            measure(kids[k], extra, cw, ch);
            mainSize[k] = extra;
            crossSize[k] = ch;
        } else {
            mainSize[k] += extra;
        }
    }
    if (!horizontal && used + gaps > mainAvail) {
        // Short of room: children that may shrink give up height, first come first. A
        // filling child is held to the room there is, so that its own children shrink.
        float over = used + gaps - mainAvail;
        for (std::size_t k = 0; k < n && over > 0; ++k) {
            const Style& cs = nodes_[kids[k]].style;
            // -1 marks a child that doesn't shrink: one with neither a `minHeight` nor `fill`.
            const float floor = cs.minHeight >= 0 ? cs.minHeight : cs.fill ? 0.f : -1.f;
            if (floor < 0 || mainSize[k] <= floor) continue;
            // With 60 too much, a child of 120 whose floor is 80 gives 40, and the next one that
            // can shrink gives the other 20.
            const float give = std::min(over, mainSize[k] - floor);
            mainSize[k] -= give;
            over -= give;
        }
    }
    float content = gaps;
    for (float m : mainSize) content += m;
    float pos = (horizontal ? inner.x : inner.y);
    // A growing child has already taken the spare room, so there is nothing to centre in.
    if (s.center && totalGrow == 0) pos += std::max(0.f, (mainAvail - content) / 2);
    Align align = s.center ? Align::Center : s.align;
    float crossAvail = horizontal ? inner.h : inner.w;

    for (std::size_t k = 0; k < n; ++k) {
        const Style& cs = nodes_[kids[k]].style;
        // In a column, nested containers span the width unless given one of their own.
        const Node& child = nodes_[kids[k]];
        Kind ck = child.kind;
        bool container = ck == Kind::Row || ck == Kind::Column || ck == Kind::List ||
                         ck == Kind::Box || (child.item && child.item->spansColumn());
        bool stretch = align == Align::Stretch || cs.fill || (!horizontal && cs.fillWidth) ||
                       (!horizontal && container && cs.width < 0);
        float c = stretch ? crossAvail : std::min(crossSize[k], crossAvail);
        // A child that isn't stretched keeps its natural height in a row, even past the row's own;
        // in a column its width is held to the column's.
        if (horizontal && !stretch) c = crossSize[k];
        float offset = 0;
        if (!stretch && align == Align::Center) offset = (crossAvail - c) / 2;
        if (!stretch && align == Align::End) offset = crossAvail - c;
        // With 1000 across and a `maxWidth` of 600, the child starts 200 in. This replaces the
        // offset that the alignment gave.
        if (!horizontal && cs.maxWidth >= 0 && c > cs.maxWidth) {  // capped: centred
            offset = (c - cs.maxWidth) / 2;
            c = cs.maxWidth;
        }
        Rect cr = horizontal ? Rect{pos, inner.y + offset, mainSize[k], c}
                             : Rect{inner.x + offset, pos, c, mainSize[k]};
        // May build rows and move the nodes; `cs` and `child` must not be used after it, and are
        // fetched again for the next child.
        place(kids[k], cr, clip);
        pos += mainSize[k] + s.gap;
    }
}

// Appends a wrapper for one row, and whatever its builder adds, to the end of `nodes_`, and
// returns the wrapper's index. Its id comes from the row's key and not its position, so focus and
// hover stay with the same data when rows are inserted or reordered.
int Frame::buildRow(int list, int row) {
    ListState& st = *nodes_[list].list;
    std::string key = parts::keyText(st.rowKey(row));
    Node wrapper;
    wrapper.kind = Kind::Column;
    wrapper.parent = list;
    wrapper.id = parts::hashKey(nodes_[list].id, key);
    wrapper.style.fillWidth = true;
    wrapper.rowIndex = row;
    wrapper.focusable = st.focusableRows_;
    nodes_.push_back(std::move(wrapper));
    int w = static_cast<int>(nodes_.size()) - 1;
    nodes_[list].children.push_back(w);
    stack_.push_back({w, 0});
    auto builder = nodes_[list].row;  // the node may move while the row is built
    if (builder && ctx_) builder(*ctx_, row);
    stack_.pop_back();
    return w;
}

// Undoes `buildRow`: both sizes must have been taken before the rows were built. Indices from
// `arenaSize` on are invalid afterwards.
void Frame::discardRowsFrom(int list, std::size_t arenaSize, std::size_t childCount) {
    nodes_.resize(arenaSize);
    nodes_[list].children.resize(childCount);
}

// Builds the row, measures it and drops it again. The nodes end up as many as before, but the
// array may have moved, so references into it are not to be kept across this call.
float Frame::rowHeight(int list, int row, float width) {
    std::size_t arena = nodes_.size(), kids = nodes_[list].children.size();
    int w = buildRow(list, row);
    float cw, ch;
    measure(w, width, cw, ch);
    discardRowsFrom(list, arena, kids);
    return ch;
}

// Lays out a virtual list from its anchor: the row at the top of the view, and `offset_`, how much
// of it is scrolled off. Rows are built from there down to the bottom edge. The anchor reached is
// stored for the next layout, while the scrolling methods change the stored one between layouts.
void Frame::placeList(int i, const Rect& r, const Rect& clip) {
    ListState& st = *nodes_[i].list;
    const int count = nodes_[i].rowCount;
    const Rect rowClip = intersect(clip, r);
    st.viewport_ = r.h;

    // Find the anchor row by identity, so that rows inserted above do not move the view.
    int idx = std::clamp(st.anchorIndex_, 0, std::max(count - 1, 0));
    if (count > 0 && !(std::holds_alternative<std::string>(st.anchor_) &&
                       std::get<std::string>(st.anchor_).empty())) {
        // The old index is tried first, so the search through all keys runs only when rows have
        // moved. If the anchor's row is gone, the clamped index is used.
        if (st.rowKey(idx) != st.anchor_) {
            for (int k = 0; k < count; ++k) {
                if (st.rowKey(k) == st.anchor_) {
                    idx = k;
                    break;
                }
            }
        }
    }
    float off = st.offset_;
    if (st.reveal_ >= 0 && st.reveal_ < count) revealRow(i, st.reveal_, r, idx, off);
    // A request to reveal a row counts once; kept, it would undo later scrolling.
    st.reveal_ = -1;
    const std::size_t arena = nodes_.size(), kids = nodes_[i].children.size();

    for (int attempt = 0; attempt < 2; ++attempt) {
        while (off < 0 && idx > 0) off += rowHeight(i, --idx, r.w);
        // Still negative here means the first row is reached, and the list can't go further up.
        if (off < 0 || count == 0) off = std::max(0.f, count == 0 ? 0.f : off);
        // Rows wholly above the view are passed over. With rows of 30 and an offset of 75, the top
        // row becomes the one two further on and the offset 15. The last row is not passed, so
        // there is one left to start from.
        while (idx < count - 1) {
            float h = rowHeight(i, idx, r.w);
            if (off < h) break;
            off -= h;
            ++idx;
        }

        float y = r.y - off, built = 0;
        int k = idx;
        for (; k < count && y < r.bottom(); ++k) {
            int w = buildRow(i, k);
            float cw, ch;
            measure(w, r.w, cw, ch);
            place(w, Rect{r.x, y, r.w, ch}, rowClip);
            y += ch;
            built += ch;
        }
        // The mean height of the rows just built stands for those not built, here for the
        // scrollbar and in `setScrollFraction`. If none was built, the old mean stays.
        if (k > idx) st.averageRow_ = built / static_cast<float>(k - idx);
        float afterH = 0;
        if (int a = nodes_[i].afterNode; a >= 0) {
            // With no rows the content after them takes the whole view (the empty-state
            // block centres itself there); otherwise it follows the last row, when in view.
            float cw, ch;
            measure(a, r.w, cw, ch);
            if (count == 0) ch = std::max(ch, r.h);
            afterH = ch;
            if (k == count) {
                place(a, Rect{r.x, y, r.w, ch}, rowClip);
                y += ch;
            } else {
                // Its rectangle from an earlier placing must not answer the pointer.
                hide(a);
            }
        }
        st.afterHeight_ = afterH;
        // Scrolled past the end: pull the content down to the bottom edge and lay out again.
        if (k == count && y < r.bottom() && (idx > 0 || off > 0) && attempt == 0) {
            discardRowsFrom(i, arena, kids);
            // If the content ends 40 above the bottom edge, the offset drops by 40; where that
            // makes it negative, the second pass adds rows above. The rows are discarded first,
            // because they would otherwise be in the tree twice.
            off -= r.bottom() - y;
            continue;
        }
        break;
    }

    if (int a = nodes_[i].afterNode; a >= 0) {  // keep the after-content last, as drawn
        auto& kids2 = nodes_[i].children;
        kids2.erase(std::find(kids2.begin(), kids2.end(), a));
        kids2.push_back(a);
    }
    // The key is stored along with the index, so the next layout can find this row wherever it has
    // moved to.
    st.anchorIndex_ = idx;
    st.offset_ = off;
    st.anchor_ = count > 0 ? st.rowKey(idx) : RowKey{};

    Node& n = nodes_[i];
    n.scrollbarTrack = n.scrollbarThumb = Rect{};
    // An estimate from the mean height, so the thumb may shift a little as rows of other heights
    // come into view. The 1 of slack below keeps rounding from showing a scrollbar.
    float total = static_cast<float>(count) * st.averageRow_ + st.afterHeight_;
    if (count > 0 && total > r.h + 1) {
        // For 1000 rows of 30 in a view of 600 the share would be 12 high, so the thumb gets the
        // least height of 24.
        float thumbH = std::max(24.f, r.h * r.h / total);
        float pos = (static_cast<float>(idx) * st.averageRow_ + off) / (total - r.h);
        pos = std::clamp(pos, 0.f, 1.f);
        n.scrollbarTrack = Rect{r.right() - kScrollbarWidth, r.y, kScrollbarWidth, r.h};
        n.scrollbarThumb = Rect{r.right() - kScrollbarWidth + 1, r.y + pos * (r.h - thumbH),
                                kScrollbarWidth - 2, thumbH};
    }
}

// Changes the top row and its offset so that `target` is shown, moving as little as it can.
// `placeList` calls it before building rows and then lays out from the result.
void Frame::revealRow(int list, int target, const Rect& r, int& idx, float& off) {
    if (target <= idx) {  // above the view, or the top row: it becomes the top row
        idx = target;
        off = 0;
        return;
    }
    // The top row's position relative to the view, to which row heights are added until the target
    // is covered or the view is full. No row beyond that has to be built.
    float bottom = -off;
    for (int k = idx; k <= target && bottom <= r.h; ++k) bottom += rowHeight(list, k, r.w);
    if (bottom <= r.h) return;  // in view already
    // Below the view: its bottom edge meets the view's; placeList walks up from there.
    idx = target;
    // Negative for a row shorter than the view: a row of 30 in a view of 400 gives -370, and
    // `placeList` adds the rows above until that is used up.
    off = rowHeight(list, target, r.w) - r.h;
}

// Clears the children's rectangles as well, since hit testing and Tab look at each node by itself.
void Frame::hide(int i) {
    nodes_[i].rect = Rect{};
    for (int c : nodes_[i].children) hide(c);
}

// Scrolls to a share of the way, 0 for the top and 1 for the end; the reverse of how `placeList`
// places the thumb. It only changes the stored position, so a new layout has to follow.
void Frame::setScrollFraction(int list, float fraction) {
    Node& n = nodes_[list];
    if (n.kind != Kind::List) {  // a scrolling column: the next layout holds it to its content
        scrolls_[n.id] = std::clamp(fraction, 0.f, 1.f) * n.overflow;
        return;
    }
    ListState& st = *n.list;
    float total = static_cast<float>(n.rowCount) * st.averageRow_ + st.afterHeight_;
    float target = std::clamp(fraction, 0.f, 1.f) * std::max(0.f, total - n.rect.h);
    // By the mean height, 100 rows of 30 in a view of 600 can scroll 2400; a fraction of 0.5 gives
    // 1200, which is row 40 with offset 0.
    int idx = std::clamp(static_cast<int>(target / st.averageRow_), 0, std::max(n.rowCount - 1, 0));
    st.anchorIndex_ = idx;
    // The key has to change along with the index, or `placeList` would look up the old anchor and
    // return to it.
    st.anchor_ = n.rowCount > 0 ? st.rowKey(idx) : RowKey{};
    st.offset_ = target - static_cast<float>(idx) * st.averageRow_;
}

}  // namespace meshdeck::ui

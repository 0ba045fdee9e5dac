/*
 * Turns a view callback into a flat array of nodes, lays them out, paints them and turns pointer
 * and key events into clicks, focus and scrolling. Each build clears the array and runs the view
 * again, so what must outlast a build (hover, press, focus, drag) is held as a hashed node id, and
 * scroll position lives in the caller's ListState. Input handlers work on the nodes of the last
 * build and return whether a repaint or a rebuild is due. A click is queued by id and handed out
 * when the next build asks for it.
 */
#include "ui/frame.h"

#include <algorithm>
#include <cmath>

namespace meshdeck::ui {
namespace {

// Fixed, because every other id is hashed from its parent's id. A root id that changed between
// builds would lose hover, focus and queued clicks.
constexpr Id kRootId = 0x6d657368646563ULL;
constexpr float kScrollbarWidth = 8;
constexpr float kLineStep = 40;
// Bounds the rebuild loop, since a view that takes a click on each pass would otherwise ask for
// another pass each time.
constexpr int kMaxBuildsPerFrame = 4;

// Folds raw bytes into a running hash, so calls can be chained by passing the previous result as
// h.
Id mix(Id h, const void* data, std::size_t len) {
    auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < len; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ULL;  // FNV-1a
    }
    return h;
}

// The parent id goes in first, so the same key under two different parents gives two different
// ids.
Id hashKey(Id parent, std::string_view key) {
    Id h = mix(0xcbf29ce484222325ULL, &parent, sizeof parent);
    // This tag goes in ahead of the key text, whereas ids made from a position mix in the node
    // kind at this point.
    h = mix(h, "k", 1);
    return mix(h, key.data(), key.size());
}

// Identity by position: if a sibling is added before an unkeyed node, that node's index shifts and
// its id changes with it. Views that need a stable id set a key instead.
Id hashIndex(Id parent, Kind kind, int index) {
    Id h = mix(0xcbf29ce484222325ULL, &parent, sizeof parent);
    h = mix(h, &kind, sizeof kind);
    return mix(h, &index, sizeof index);
}

// The prefix keeps the two key types apart: the string "5" becomes "s5" and the integer 5 becomes
// "i5", so they hash to different row ids.
std::string keyText(const RowKey& k) {
    if (auto* s = std::get_if<std::string>(&k)) return "s" + *s;
    return "i" + std::to_string(std::get<std::int64_t>(k));
}

// Rectangles that do not overlap give a width or height of zero, not a negative one, so the result
// can be used as a clip directly.
Rect intersect(const Rect& a, const Rect& b) {
    float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    float r = std::min(a.right(), b.right()), btm = std::min(a.bottom(), b.bottom());
    return Rect{x, y, std::max(0.f, r - x), std::max(0.f, btm - y)};
}

bool grows(const Style& s) {
    return s.fill || s.grow > 0;
}
// An explicit grow wins over fill, and fill alone counts as 1. A child with grow 2 beside one with
// fill shares 300 units of free space as 200 and 100.
float growWeight(const Style& s) {
    return s.grow > 0 ? s.grow : (s.fill ? 1.f : 0.f);
}

// A button's own look around its label.
constexpr Insets kButtonPadding{5, 12};
constexpr float kButtonRadius = 6;

}  // namespace

// Sets just the dark flag and the colours; other members, such as fontSize, keep the defaults of
// Theme. A colour added here needs its counterpart in darkTheme.
Theme Theme::light() {
    Theme t;
    t.dark = false;
    t.background = Color::hex(0xFFFFFF);
    t.text = Color::hex(0x18181B);
    t.muted = Color::hex(0x71717A);
    t.border = Color::hex(0xD9D9DE);
    t.danger = Color::hex(0xDC2626);
    t.warning = Color::hex(0xD97706);
    t.control = Color::hex(0xF4F4F5);
    t.controlHover = Color::hex(0xE4E4E7);
    t.controlPressed = Color::hex(0xD4D4D8);
    t.focus = Color::hex(0x2563EB);
    t.scrollbar = Color{113, 113, 122, 140};
    return t;
}

Theme Theme::darkTheme() {
    Theme t;
    t.dark = true;
    t.background = Color::hex(0x18181B);
    t.text = Color::hex(0xF4F4F5);
    t.muted = Color::hex(0xA1A1AA);
    t.border = Color::hex(0x3F3F46);
    t.danger = Color::hex(0xEF4444);
    t.warning = Color::hex(0xF59E0B);
    t.control = Color::hex(0x27272A);
    t.controlHover = Color::hex(0x3F3F46);
    t.controlPressed = Color::hex(0x52525B);
    t.focus = Color::hex(0x60A5FA);
    t.scrollbar = Color{161, 161, 170, 140};
    return t;
}

// ---- building ----

Id Frame::childId(const Node& parent, int index, Kind kind) {
    // A pending key applies to one node, the next one appended, and is cleared on use so that the
    // siblings after it fall back to ids by position.
    if (pendingKey_) {
        Id id = hashKey(parent.id, *pendingKey_);
        pendingKey_.reset();
        return id;
    }
    return hashIndex(parent.id, kind, index);
}

int Frame::append(Kind kind, const Style& s) {
    Open& top = stack_.back();
    int parent = top.node;
    Node n;
    n.kind = kind;
    n.style = s;
    n.parent = parent;
    // The child counter advances for keyed nodes too, so adding a key to one node does not change
    // the positional ids of the siblings after it.
    n.id = childId(nodes_[parent], top.children++, kind);
    n.clickable = kind == Kind::Button || s.pointer;
    nodes_.push_back(std::move(n));
    int index = static_cast<int>(nodes_.size()) - 1;
    // The parent is looked up by index again because push_back may have moved the nodes. For the
    // same reason no Node reference may be held across an append.
    nodes_[parent].children.push_back(index);
    return index;
}

// Makes the new node the parent of what is appended next. Each open needs a matching close, or
// later siblings end up nested inside this node.
Ref Ctx::open(Kind kind, const Style& s) {
    int i = frame_.append(kind, s);
    frame_.stack_.push_back({i, 0});
    return Ref{i};
}

void Ctx::close() {
    frame_.stack_.pop_back();
}

Ref Ctx::leaf(Kind kind, const Style& s, std::string_view t) {
    int i = frame_.append(kind, s);
    frame_.nodes_[i].text.assign(t);
    return Ref{i};
}

Ref Ctx::box(const Style& s) {
    return leaf(Kind::Box, s, {});
}
Ref Ctx::text(std::string_view t, const Style& s) {
    return leaf(Kind::Text, s, t);
}

Ref Ctx::richText(std::vector<Span> spans, const Style& s) {
    Ref r = leaf(Kind::RichText, s, {});
    frame_.nodes_[r.index].spans = std::move(spans);
    return r;
}

// Reports a click made before this build: the release or key handler queued the node's id, and the
// same id computed again here picks it up. The button must therefore keep its id from one build to
// the next.
bool Ctx::button(std::string_view label, const Style& s) {
    return clicked(leaf(Kind::Button, s, label));
}

Ref Ctx::badge(std::string_view t, Color background, Color textColor, const Style& s) {
    Style st = s;
    st.background = background;
    st.color = textColor;
    // Padding equal to the default Insets counts as unset, so a badge asked for with zero insets
    // still gets 6 at the sides if that is the default.
    if (st.padding == Insets{}) st.padding = Insets{0, 6};
    st.singleLine = true;
    return leaf(Kind::Badge, st, t);
}

// Stores the row callback without running it; rows are built during layout, when the visible range
// is known. The state is kept by pointer and used again by input handlers, so it must live as long
// as the nodes do, and whatever the callback captures must last through the build.
Ref Ctx::list(ListState& state, int rows, std::function<void(Ctx&, int)> row,
              std::function<void()> after, const Style& s) {
    Ref r = leaf(Kind::List, s, {});
    Node& n = frame_.nodes_[r.index];
    n.list = &state;
    n.rowCount = std::max(rows, 0);
    n.row = std::move(row);
    if (after) {
        // Reopens the list node as parent so that the after-content becomes its child. The second
        // push, made by open, belongs to the column itself.
        frame_.stack_.push_back({r.index, 0});
        // Cannot be mistaken for a row key under the same list, because the text for those starts
        // with "s" or "i".
        key("after");
        Ref a = open(Kind::Column, Style{.fillWidth = true});
        after();
        close();
        frame_.stack_.pop_back();
        // Goes through the index again, as the nodes appended by the callback may have moved the
        // list node that n refers to.
        frame_.nodes_[r.index].afterNode = a.index;
    }
    return r;
}

void Ctx::key(std::string_view k) {
    frame_.pendingKey_ = std::string(k);
}

// Asking about a node also makes it clickable, so a plain box joins hit testing and Tab order once
// the view calls this on it.
bool Ctx::clicked(Ref r) {
    if (r.index < 0) return false;
    Node& n = frame_.nodes_[r.index];
    n.clickable = true;
    // Erasing the id hands each click out once. The following pass gets false for the same node,
    // which lets the rebuild loop settle.
    if (frame_.clicks_.erase(n.id) == 0) return false;
    frame_.consumed_ = true;
    return true;
}

// Runs the view and the layout, and repeats both if a click was taken, because the view's response
// to it may have changed data that was already drawn earlier in that pass. The usual frame takes
// one pass, a frame with a handled click two. The nodes of the last pass are the ones painted and
// hit-tested.
void Frame::build(const View& view, const Theme& theme, float width, float height) {
    theme_ = theme;
    builds_ = 0;
    for (int pass = 0; pass < kMaxBuildsPerFrame; ++pass) {
        ++builds_;
        consumed_ = false;
        nodes_.clear();
        stack_.clear();
        pendingKey_.reset();
        Node root;
        root.kind = Kind::Column;
        root.id = kRootId;
        root.style.fill = true;
        nodes_.push_back(std::move(root));
        stack_.push_back({0, 0});
        Ctx ctx(*this, theme_);
        // Row callbacks run inside place and need this context, so it stays set until layout is
        // done and is cleared before ctx goes out of scope.
        ctx_ = &ctx;
        view(ctx);
        Rect all{0, 0, width, height};
        place(0, all, all);  // lists build their rows here, so clicks may be consumed too
        ctx_ = nullptr;
        stack_.clear();
        if (!consumed_) break;
    }
    clicks_.clear();  // clicks nobody asked for are dropped
}

// ---- layout ----

Font Frame::fontOf(const Node& n) const {
    // A size of zero or less means unset. A badge without a size of its own is drawn two units
    // smaller than the theme's text.
    float size = n.style.fontSize > 0 ? n.style.fontSize : theme_.fontSize;
    if (n.kind == Kind::Badge && n.style.fontSize <= 0) size = theme_.fontSize - 2;
    return Font{size, n.style.bold};
}

void Frame::measureText(Node& n, float maxW) {
    Font font = fontOf(n);
    // Buttons use their fixed padding and ignore the style's. Painting insets the label by the
    // same constant, so the two must stay in step.
    Insets pad = n.kind == Kind::Button ? kButtonPadding : n.style.padding;
    float avail = std::max(0.f, (n.style.width >= 0 ? n.style.width : maxW) - pad.horizontal());
    if (n.kind == Kind::RichText) {
        // Spans flow like words: each keeps its own style and moves to the next line whole
        // when it does not fit.
        n.spanBlocks.clear();
        float x = 0, lineH = 0, w = 0, h = 0;
        for (const auto& span : n.spans) {
            TextBlock b = measure_.layout(span.text, Font{font.size, span.bold || font.bold}, avail,
                                          n.style.singleLine);
            // With 100 available, spans of 60 and 50 do not share a line: 110 exceeds 100, so the
            // second starts a new one and the width stays 60. A span too wide on its own stays
            // where it is when x is 0, which avoids an empty line before it.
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
        n.measuredH = h + lineH + pad.vertical();
    } else {
        bool single = n.style.singleLine || n.kind == Kind::Button || n.kind == Kind::Badge;
        n.block = measure_.layout(n.text, font, avail, single);
        n.measuredW = n.block.width + pad.horizontal();
        n.measuredH = n.block.height + pad.vertical();
    }
    n.measuredFor = maxW;
}

// Gives the size a node wants when offered maxW, without positioning it. The result is cached for
// the last width asked for, which matters because layout measures the same child from several
// levels. Lists are not cached.
void Frame::measure(int i, float maxW, float& w, float& h) {
    Kind kind = nodes_[i].kind;
    // Copied, not referenced, because measuring a list builds rows, and that can move the nodes.
    const Style s = nodes_[i].style;
    if (nodes_[i].measuredFor == maxW && kind != Kind::List) {
        w = nodes_[i].measuredW;
        h = nodes_[i].measuredH;
        return;
    }
    float outerW = s.width >= 0 ? s.width : maxW;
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
            // A growing list reports a height of zero and gets its real one from the free space
            // its parent hands out in placeStack.
            if (!grows(s)) {
                // A list that does not grow is as tall as its rows and after-content.
                Node& n = nodes_[i];
                int count = n.rowCount;
                // Each height costs building a row and throwing it away, so adding up stops once
                // the sum reaches 4000, however many rows are left.
                for (int r = 0; r < count && h < 4000; ++r) h += rowHeight(i, r, outerW);
                if (int a = nodes_[i].afterNode; a >= 0) {
                    float cw, ch;
                    measure(a, outerW, cw, ch);
                    h += ch;
                }
            }
            break;
        }
        case Kind::Column:
        case Kind::Box:
        case Kind::Row: {
            bool horizontal = kind == Kind::Row;
            std::vector<int> kids = nodes_[i].children;
            float used = 0, cross = 0, totalGrow = 0;
            float gaps = kids.empty() ? 0 : s.gap * static_cast<float>(kids.size() - 1);
            for (int c : kids) {
                const Style& cs = nodes_[c].style;
                // Growing children of a row wait for the second loop, because their width is known
                // only when the fixed ones have taken theirs.
                if (horizontal && grows(cs)) {
                    totalGrow += growWeight(cs);
                    continue;
                }
                float cw, ch;
                measure(c, horizontal ? std::max(0.f, innerMax - used - gaps) : innerMax, cw, ch);
                used += horizontal ? cw : ch;
                cross = std::max(cross, horizontal ? ch : cw);
            }
            if (horizontal && totalGrow > 0) {
                // With 300 inside, a gap of 10, one fixed child of 100 and two growing ones of
                // weight 1 and 2, the free space is 300 - 100 - 20 = 180, split into 60 and 120.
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
            if (s.fill || s.fillWidth) w = maxW;
            if (s.width >= 0) w = s.width;
            // Caps the width at what was offered, except that an explicit width may exceed it:
            // with maxW 150 and width 200 the result is 200.
            w = std::min(w, std::max(maxW, s.width));
            break;
        }
    }
    if (s.height >= 0) h = s.height;
    if (kind != Kind::List) {
        nodes_[i].measuredFor = maxW;
        nodes_[i].measuredW = w;
        nodes_[i].measuredH = h;
    }
}

// Fixes a node's final rectangle and passes layout on to its children. The clip is stored with the
// node so that painting and hit testing agree on what is visible.
void Frame::place(int i, const Rect& r, const Rect& clip) {
    nodes_[i].rect = r;
    nodes_[i].clip = clip;
    switch (nodes_[i].kind) {
        case Kind::Text:
        case Kind::RichText:
        case Kind::Button:
        case Kind::Badge:
            if (nodes_[i].measuredFor != r.w) measureText(nodes_[i], r.w);  // cached by width
            break;
        case Kind::List:
            placeList(i, r, clip);
            break;
        case Kind::Row:
            placeStack(i, r, clip, true);
            break;
        case Kind::Column:
        case Kind::Box:
            placeStack(i, r, clip, false);
            break;
    }
}

// Lays out children along one axis in three steps: measure the fixed ones, share the free space,
// then position each in order. The first two repeat the arithmetic of measure with the final size,
// which may differ from the width measured before.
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
        const Style& cs = nodes_[kids[k]].style;
        if (horizontal && grows(cs)) {
            totalGrow += growWeight(cs);
            continue;
        }
        float cw, ch;
        measure(kids[k], horizontal ? std::max(0.f, inner.w - used - gaps) : inner.w, cw, ch);
        mainSize[k] = horizontal ? cw : ch;
        crossSize[k] = horizontal ? ch : cw;
        used += mainSize[k];
        // In a column a growing child is still measured first and counts as used, so it gets its
        // natural height plus a share. In a row it starts from nothing and gets just the share.
        if (!horizontal && grows(cs)) totalGrow += growWeight(cs);
    }
    // When the children already overflow there is nothing to share: growing children in a row get
    // zero width, and those in a column keep their natural height.
    float free = std::max(0.f, mainAvail - used - gaps);
    for (std::size_t k = 0; k < n; ++k) {
        const Style& cs = nodes_[kids[k]].style;
        if (!grows(cs)) continue;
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
    float content = gaps;
    for (float m : mainSize) content += m;
    float pos = (horizontal ? inner.x : inner.y);
    // Centring along the main axis applies when no child grows, since growing children have
    // already taken the spare space. The clamp keeps overflowing content starting at the top or
    // left.
    if (s.center && totalGrow == 0) pos += std::max(0.f, (mainAvail - content) / 2);
    Align align = s.center ? Align::Center : s.align;
    float crossAvail = horizontal ? inner.h : inner.w;

    for (std::size_t k = 0; k < n; ++k) {
        const Style& cs = nodes_[kids[k]].style;
        // In a column, nested containers span the width unless given one of their own.
        Kind ck = nodes_[kids[k]].kind;
        bool container =
            ck == Kind::Row || ck == Kind::Column || ck == Kind::List || ck == Kind::Box;
        bool stretch = align == Align::Stretch || cs.fill || (!horizontal && cs.fillWidth) ||
                       (!horizontal && container && cs.width < 0);
        float c = stretch ? crossAvail : std::min(crossSize[k], crossAvail);
        // A row lets a child keep its full height even if it is taller than the row. Centred, a
        // child of 40 in a row of 30 gets an offset of -5 and sticks out equally on both sides.
        if (horizontal && !stretch) c = crossSize[k];
        float offset = 0;
        if (!stretch && align == Align::Center) offset = (crossAvail - c) / 2;
        if (!stretch && align == Align::End) offset = crossAvail - c;
        Rect cr = horizontal ? Rect{pos, inner.y + offset, mainSize[k], c}
                             : Rect{inner.x + offset, pos, c, mainSize[k]};
        // The clip goes down unchanged: stacks do not cut off their children, only lists narrow
        // it.
        place(kids[k], cr, clip);
        pos += mainSize[k] + s.gap;
    }
}

// Builds one row under a wrapper column whose id comes from the row's key, so hover and focus
// follow the row when its position changes. Keys must be unique within a list, because equal keys
// give equal ids. The new nodes are at the end of the array, which is what lets discardRowsFrom
// remove them by truncation.
int Frame::buildRow(int list, int row) {
    ListState& st = *nodes_[list].list;
    std::string key = keyText(st.rowKey(row));
    Node wrapper;
    wrapper.kind = Kind::Column;
    wrapper.parent = list;
    wrapper.id = hashKey(nodes_[list].id, key);
    wrapper.style.fillWidth = true;
    nodes_.push_back(std::move(wrapper));
    int w = static_cast<int>(nodes_.size()) - 1;
    nodes_[list].children.push_back(w);
    stack_.push_back({w, 0});
    auto builder = nodes_[list].row;  // the node may move while the row is built
    if (builder && ctx_) builder(*ctx_, row);
    stack_.pop_back();
    return w;
}

// Valid only while everything past arenaSize belongs to the rows being dropped. Indexes of those
// rows must not be used afterwards.
void Frame::discardRowsFrom(int list, std::size_t arenaSize, std::size_t childCount) {
    nodes_.resize(arenaSize);
    nodes_[list].children.resize(childCount);
}

// Runs the row callback for real, so one row may be built several times in a frame. A click taken
// during such a trial build is not lost on screen, as it also triggers another pass.
float Frame::rowHeight(int list, int row, float width) {
    std::size_t arena = nodes_.size(), kids = nodes_[list].children.size();
    int w = buildRow(list, row);
    float cw, ch;
    measure(w, width, cw, ch);
    discardRowsFrom(list, arena, kids);
    return ch;
}

// Scroll position is an anchor row plus an offset, the distance from that row's top down to the
// top of the view. Heights are found by building rows near the anchor, so the cost depends on the
// distance scrolled and the view's height, not on the row count, apart from the search for a moved
// anchor.
void Frame::placeList(int i, const Rect& r, const Rect& clip) {
    ListState& st = *nodes_[i].list;
    const int count = nodes_[i].rowCount;
    const Rect rowClip = intersect(clip, r);
    st.viewport_ = r.h;

    // Find the anchor row by identity, so that rows inserted above do not move the view.
    int idx = std::clamp(st.anchorIndex_, 0, std::max(count - 1, 0));
    if (count > 0 && !(std::holds_alternative<std::string>(st.anchor_) &&
                       std::get<std::string>(st.anchor_).empty())) {
        // The remembered index is tried first, and all the keys are searched only if the row has
        // moved. If the row is gone, the clamped old index stands, which keeps the view near where
        // it was.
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
    const std::size_t arena = nodes_.size(), kids = nodes_[i].children.size();

    // Brings the offset back into the anchor row. An offset of -30 with a row of 50 above moves up
    // one row and becomes 20; an offset of 120 over rows of 50 moves down two and also becomes 20.
    // The second attempt is used only after scrolling past the end.
    for (int attempt = 0; attempt < 2; ++attempt) {
        while (off < 0 && idx > 0) off += rowHeight(i, --idx, r.w);
        // Above the first row there is nothing to show, so a leftover negative offset becomes 0,
        // as does the offset of an empty list.
        if (off < 0 || count == 0) off = std::max(0.f, count == 0 ? 0.f : off);
        // Stops at the last row even if the offset exceeds its height, so that long after-content
        // can be scrolled through.
        while (idx < count - 1) {
            float h = rowHeight(i, idx, r.w);
            if (off < h) break;
            off -= h;
            ++idx;
        }

        float y = r.y - off, built = 0;
        int k = idx;
        // Only rows that reach into the view are built and kept, starting with the anchor, whose
        // top may lie above the view.
        for (; k < count && y < r.bottom(); ++k) {
            int w = buildRow(i, k);
            float cw, ch;
            measure(w, r.w, cw, ch);
            place(w, Rect{r.x, y, r.w, ch}, rowClip);
            y += ch;
            built += ch;
        }
        // The average of the rows just built stands in for all rows in the scrollbar arithmetic,
        // so thumb size and position are estimates when heights vary.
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
                // The after-content was built before its position was known, so its rectangle is
                // emptied when the rows already fill the view.
                hide(a);
            }
        }
        st.afterHeight_ = afterH;
        // Scrolled past the end: pull the content down to the bottom edge and lay out again.
        if (k == count && y < r.bottom() && (idx > 0 || off > 0) && attempt == 0) {
            // If the content ends at 350 in a view ending at 400 and the offset is 20, the new
            // offset is 20 - 50 = -30, and the next attempt walks up to earlier rows. The rows
            // placed so far must go first, or they would be in the list twice.
            discardRowsFrom(i, arena, kids);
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
    st.anchorIndex_ = idx;
    st.offset_ = off;
    // Remembers the top row by key, so the next build can find it again after rows are inserted or
    // removed above.
    st.anchor_ = count > 0 ? st.rowKey(idx) : RowKey{};

    Node& n = nodes_[i];
    n.scrollbarTrack = n.scrollbarThumb = Rect{};
    float total = static_cast<float>(count) * st.averageRow_ + st.afterHeight_;
    // The extra unit of tolerance avoids a scrollbar for rounding differences, and keeps the
    // divisor total - r.h above zero below.
    if (count > 0 && total > r.h + 1) {
        // The thumb takes the same share of the track as the view does of the content: 400 of 1600
        // gives 100. The minimum of 24 keeps it large enough to grab.
        float thumbH = std::max(24.f, r.h * r.h / total);
        float pos = (static_cast<float>(idx) * st.averageRow_ + off) / (total - r.h);
        pos = std::clamp(pos, 0.f, 1.f);
        n.scrollbarTrack = Rect{r.right() - kScrollbarWidth, r.y, kScrollbarWidth, r.h};
        n.scrollbarThumb = Rect{r.right() - kScrollbarWidth + 1, r.y + pos * (r.h - thumbH),
                                kScrollbarWidth - 2, thumbH};
    }
}

// Empties the whole subtree, because Tab order and hit testing go through the flat array and do
// not ask whether a parent is hidden.
void Frame::hide(int i) {
    nodes_[i].rect = Rect{};
    for (int c : nodes_[i].children) hide(c);
}

// The reverse of the thumb position: 100 rows averaging 30 in a view of 600 have 2400 to scroll,
// so 0.5 means 1200, which is row 40 with offset 0. It changes the state alone, so a rebuild must
// follow, and placeList then corrects the estimate against real heights.
void Frame::setScrollFraction(int list, float fraction) {
    Node& n = nodes_[list];
    ListState& st = *n.list;
    float total = static_cast<float>(n.rowCount) * st.averageRow_ + st.afterHeight_;
    float target = std::clamp(fraction, 0.f, 1.f) * std::max(0.f, total - n.rect.h);
    int idx = std::clamp(static_cast<int>(target / st.averageRow_), 0, std::max(n.rowCount - 1, 0));
    st.anchorIndex_ = idx;
    st.anchor_ = n.rowCount > 0 ? st.rowKey(idx) : RowKey{};
    st.offset_ = target - static_cast<float>(idx) * st.averageRow_;
}

// ---- painting ----

void Frame::paint(Painter& p) const {
    if (!nodes_.empty()) paintNode(p, 0);
}

void Frame::paintNode(Painter& p, int i) const {
    const Node& n = nodes_[i];
    const Theme& t = theme_;
    const Style& s = n.style;
    Rect r = n.rect;
    // Returning here skips the children too, so a node with an empty rectangle hides its whole
    // subtree.
    if (r.w <= 0 || r.h <= 0) return;
    if (r.bottom() < n.clip.y || r.y > n.clip.bottom()) return;  // scrolled out of view

    switch (n.kind) {
        case Kind::Button: {
            // Pressed takes precedence over hover, and a background set in the style replaces all
            // three colours, so such a button shows neither state.
            Color bg = pressed_ == n.id ? t.controlPressed
                       : hover_ == n.id ? t.controlHover
                                        : t.control;
            p.fillRect(r, s.background.value_or(bg), kButtonRadius);
            p.strokeRect(r, s.border ? s.border->color : t.border, s.border ? s.border->width : 1,
                         kButtonRadius);
            Rect inner{r.x + kButtonPadding.left, r.y + kButtonPadding.top,
                       r.w - kButtonPadding.horizontal(), r.h - kButtonPadding.vertical()};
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
        default: {
            if (s.background) p.fillRect(r, *s.background, s.radius);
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
                    // Span positions are not stored, so this must break lines by the same rule as
                    // measureText. Otherwise the spans would not fit the height that was reserved
                    // for them.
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
    if (n.kind == Kind::List) {
        // Rows partly scrolled out are cut at the list's edge. The scrollbar is drawn after the
        // clip is popped, so it lies over the rows.
        p.pushClip(intersect(n.clip, r));
        for (int c : n.children) paintNode(p, c);
        p.popClip();
        if (n.scrollbarThumb.h > 0) p.fillRect(n.scrollbarThumb, t.scrollbar, 3);
    } else {
        for (int c : n.children) paintNode(p, c);
    }
    // Drawn after the children so that they do not cover it, and only once the keyboard has been
    // used; a pointer press turns it off again.
    if (focusVisible_ && n.id == focus_ && n.clickable) {
        float radius = n.kind == Kind::Badge    ? r.h / 2
                       : n.kind == Kind::Button ? kButtonRadius
                                                : s.radius;
        p.strokeRect(Rect{r.x - 2, r.y - 2, r.w + 4, r.h + 4}, t.focus, 2, radius + 2);
    }
}

// ---- input ----

int Frame::hit(float x, float y, bool clickableOnly) const {
    // Runs backwards because children are appended after their parents, so the innermost node
    // under the point is found first. The clip test keeps the cut-off part of a row from catching
    // clicks outside its list.
    for (int i = static_cast<int>(nodes_.size()) - 1; i >= 0; --i) {
        const Node& n = nodes_[i];
        if (clickableOnly && !n.clickable) continue;
        if (n.rect.contains(x, y) && n.clip.contains(x, y)) return i;
    }
    return -1;
}

int Frame::findById(Id id) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].id == id) return static_cast<int>(i);
    return -1;
}

int Frame::listAt(float x, float y) const {
    for (int i = static_cast<int>(nodes_.size()) - 1; i >= 0; --i)
        if (nodes_[i].kind == Kind::List && nodes_[i].rect.contains(x, y)) return i;
    return -1;
}

Change Frame::pointerMove(float x, float y) {
    // The drag is held by id because each move rebuilds the nodes and their indexes change. While
    // it lasts, hover is not updated.
    if (dragList_) {
        int l = findById(dragList_);
        if (l < 0) return Change::None;
        const Node& n = nodes_[l];
        float span = n.rect.h - n.scrollbarThumb.h;
        if (span <= 0) return Change::None;
        // With the track at 0, a view of 400, a thumb of 100 and a grab point 20 below the thumb's
        // top, the pointer at 170 gives (170 - 20) / 300 = 0.5.
        setScrollFraction(l, (y - dragGrab_ - n.rect.y) / span);
        return Change::Rebuild;
    }
    int h = hit(x, y, true);
    Id id = h >= 0 ? nodes_[h].id : 0;
    if (id == hover_) return Change::None;
    hover_ = id;
    return Change::Repaint;
}

Change Frame::pointerPress(float x, float y) {
    focusVisible_ = false;
    int l = listAt(x, y);
    // The scrollbar is checked before clickable nodes, as it lies over the rows and a press on it
    // must not also press the row beneath.
    if (l >= 0 && nodes_[l].scrollbarTrack.contains(x, y)) {
        const Node& n = nodes_[l];
        dragList_ = n.id;
        if (n.scrollbarThumb.contains(x, y)) {
            dragGrab_ = y - n.scrollbarThumb.y;
            return Change::Repaint;
        }
        dragGrab_ = n.scrollbarThumb.h / 2;  // a press on the track jumps there
        return pointerMove(x, y);
    }
    int h = hit(x, y, true);
    pressed_ = h >= 0 ? nodes_[h].id : 0;
    return Change::Repaint;
}

Change Frame::pointerRelease(float x, float y) {
    if (dragList_) {
        dragList_ = 0;
        return Change::Repaint;
    }
    int h = hit(x, y, true);
    Id id = h >= 0 ? nodes_[h].id : 0;
    Id was = pressed_;
    pressed_ = 0;
    // A click needs press and release on the same id, so sliding off before letting go cancels it.
    // The id is only queued here; the view sees it in the next build, which is why a rebuild is
    // asked for.
    if (id != 0 && id == was) {
        clicks_.insert(id);
        focus_ = id;
        return Change::Rebuild;
    }
    return Change::Repaint;
}

Change Frame::pointerLeave() {
    if (!hover_ && !pressed_) return Change::None;
    // The press is kept, so coming back and releasing on the same node still counts as a click.
    hover_ = 0;
    return Change::Repaint;
}

Change Frame::wheel(float x, float y, float dy) {
    int l = listAt(x, y);
    if (l < 0 || dy == 0) return Change::None;
    nodes_[l].list->scrollBy(dy);
    return Change::Rebuild;
}

Change Frame::key(Key k) {
    std::vector<int> focusable;
    // Rows out of view have no nodes and hidden content has no width, so Tab moves among what was
    // laid out in the last build.
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].clickable && nodes_[i].rect.w > 0) focusable.push_back(static_cast<int>(i));
    switch (k) {
        case Key::Tab:
        case Key::Backtab: {
            if (focusable.empty()) return Change::None;
            std::sort(focusable.begin(), focusable.end(), [&](int a, int b) {
                const Rect &ra = nodes_[a].rect, &rb = nodes_[b].rect;
                return ra.y != rb.y ? ra.y < rb.y : ra.x < rb.x;  // reading order
            });
            int pos = -1;
            for (std::size_t i = 0; i < focusable.size(); ++i)
                if (nodes_[focusable[i]].id == focus_) pos = static_cast<int>(i);
            int n = static_cast<int>(focusable.size());
            // After a click has set the focus without showing it, the first Tab only reveals where
            // it is; the next one moves on.
            if (!focusVisible_ && pos >= 0) {
                focusVisible_ = true;
                return Change::Repaint;
            }
            // Wraps at both ends: of three nodes, Tab goes from 2 to 0 and Backtab from 0 to 2.
            // With nothing focused, pos is -1 and they start at the first and the last.
            pos = k == Key::Tab ? (pos + 1) % n : (pos <= 0 ? n - 1 : pos - 1);
            focus_ = nodes_[focusable[pos]].id;
            focusVisible_ = true;
            return Change::Repaint;
        }
        case Key::Enter:
        case Key::Space:
            // The focused node may have disappeared in the last build; queuing its id would then
            // cause a rebuild for nothing.
            if (!focus_ || findById(focus_) < 0) return Change::None;
            clicks_.insert(focus_);
            focusVisible_ = true;
            return Change::Rebuild;
        default:
            break;
    }
    // Scrolling keys act on the first list in build order, wherever the pointer or the focus is.
    int list = -1;
    for (std::size_t i = 0; i < nodes_.size() && list < 0; ++i)
        if (nodes_[i].kind == Kind::List) list = static_cast<int>(i);
    if (list < 0) return Change::None;
    ListState& st = *nodes_[list].list;
    // A page is nine tenths of the view, so 600 scrolls by 540 and some of the old content stays
    // visible. A very low list still moves by one line step.
    float page = std::max(kLineStep, nodes_[list].rect.h * 0.9f);
    switch (k) {
        case Key::Up:
            st.scrollBy(-kLineStep);
            break;
        case Key::Down:
            st.scrollBy(kLineStep);
            break;
        case Key::PageUp:
            st.scrollBy(-page);
            break;
        case Key::PageDown:
            st.scrollBy(page);
            break;
        case Key::Home:
            st.scrollToTop();
            break;
        case Key::End:
            setScrollFraction(list, 1);
            break;
        default:
            return Change::None;
    }
    return Change::Rebuild;
}

Cursor Frame::cursor() const {
    int i = findById(hover_);
    // Depends on the style's pointer flag, not on being clickable, so a button without that flag
    // keeps the arrow.
    return i >= 0 && nodes_[i].style.pointer ? Cursor::PointingHand : Cursor::Arrow;
}

}  // namespace meshdeck::ui

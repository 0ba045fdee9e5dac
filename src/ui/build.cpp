// Building: the view functions' calls become nodes, each with an id that stays the same
// from build to build; a build that consumed a click is followed by another.

#include "ui/frame.h"
#include "ui/frame_parts.h"
#include "ui/item.h"

namespace meshdeck::ui {
namespace {

// Turns one run of a view function into a flat array of nodes, linked by parent and child indices,
// with a stack saying which element is open. Each Ctx call appends a node under the top of that
// stack, and the node's id is hashed from its parent's id. Clicks, focus and field states are
// stored by that id, so they find their element again although the nodes are thrown away on every
// pass. Keys and reserved widths wait in the frame until the next append takes them, so they must
// be given just before their element.
constexpr Id kRootId = 0x6d657368646563ULL;
// If the fourth pass still consumes something, the loop ends anyway and that pass's tree is kept.
constexpr int kMaxBuildsPerFrame = 4;

// The position is part of the hash, so an unkeyed element gets another id when a sibling is
// inserted before it.
Id hashIndex(Id parent, Kind kind, int index) {
    Id h = parts::mix(0xcbf29ce484222325ULL, &parent, sizeof parent);
    h = parts::mix(h, &kind, sizeof kind);
    return parts::mix(h, &index, sizeof index);
}

}  // namespace

// A key replaces both position and kind, and serves one element only. The caller has already
// counted the position, so unkeyed siblings after a keyed one still number it.
Id Frame::childId(const Node& parent, int index, Kind kind) {
    if (pendingKey_) {
        Id id = parts::hashKey(parent.id, *pendingKey_);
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
    // Must come before the push below, which may move the nodes and invalidate the reference to
    // the parent.
    n.id = childId(nodes_[parent], top.children++, kind);
    n.clickable = kind == Kind::Button || s.pointer;
    n.widest = std::move(pendingWidest_);
    pendingWidest_.clear();
    nodes_.push_back(std::move(n));
    int index = static_cast<int>(nodes_.size()) - 1;
    nodes_[parent].children.push_back(index);
    return index;
}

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

bool Ctx::button(std::string_view label, const Style& s) {
    return clicked(leaf(Kind::Button, s, label));
}

bool Ctx::toggle(std::string_view label, bool on, const Style& s) {
    Ref r = leaf(Kind::Button, s, label);
    frame_.nodes_[r.index].checked = on;
    return clicked(r);
}

void Ctx::menuButton(std::string_view label, std::function<std::vector<MenuItem>()> items,
                     const Style& s) {
    // No click is asked for here: the press itself opens the menu.
    Node& n = frame_.nodes_[leaf(Kind::Button, s, label).index];
    n.menu = std::move(items);
    n.menuOnPress = true;
}

Ref Ctx::badge(std::string_view t, Color background, Color textColor, const Style& s) {
    Style st = s;
    st.background = background;
    st.color = textColor;
    // An all-zero padding counts as unset, so a badge cannot ask for none.
    if (st.padding == Insets{}) st.padding = Insets{0, 6};
    st.singleLine = true;
    return leaf(Kind::Badge, st, t);
}

// The node keeps a pointer to the caller's state, which must therefore outlive the tree.
Ref Ctx::list(ListState& state, int rows, std::function<void(Ctx&, int)> row,
              std::function<void()> after, const Style& s) {
    Ref r = leaf(Kind::List, s, {});
    Node& n = frame_.nodes_[r.index];
    n.list = &state;
    n.rowCount = std::max(rows, 0);
    n.row = std::move(row);
    if (after) {
        // A leaf is not left open, so the list is reopened by hand to make the trailing column its
        // child.
        frame_.stack_.push_back({r.index, 0});
        key("after");
        Ref a = open(Kind::Column, Style{.fillWidth = true});
        after();
        close();
        frame_.stack_.pop_back();
        // Indexed afresh, because what `after` appended may have moved the nodes and left `n`
        // dangling.
        frame_.nodes_[r.index].afterNode = a.index;
    }
    return r;
}

Ref Ctx::item(std::shared_ptr<Item> item, const Style& s) {
    const int i = frame_.append(item->kind(), s);
    frame_.nodes_[i].item = std::move(item);
    return Ref{i};
}

Ref Ctx::openItem(std::shared_ptr<Item> item, const Style& s) {
    Ref r = this->item(std::move(item), s);
    frame_.stack_.push_back({r.index, 0});
    return r;
}

// The reference holds only until the next element is appended.
Node& Ctx::node(Ref r) {
    return frame_.nodes_[static_cast<std::size_t>(r.index)];
}

bool Ctx::textField(std::string& text, std::string_view placeholder, const Style& s, Ref* self) {
    Style st = s;
    if (st.padding == Insets{}) st.padding = Insets{5, 8};
    Ref r = leaf(Kind::TextField, st, placeholder);
    if (self) *self = r;
    Node& n = frame_.nodes_[r.index];
    n.focusable = true;
    EditState& e = frame_.fields_[n.id];  // kept across builds under the element's id
    // A map's elements stay put when others are added, so this pointer survives fields built
    // later.
    n.field = &e;
    e.secret = e.masked = false;
    // An edit wins over the owner's text for this build; without one, the owner's text goes into
    // the field.
    if (e.changed) {
        e.changed = false;
        text = e.text;
        // What was built before the field may depend on its text: build again, as after
        // a click.
        frame_.consumed_ = true;
        return true;
    }
    adoptText(e, text);
    if (text.size() != e.text.size()) text = e.text;  // the owner's was cut to the field's room
    return false;
}

bool Ctx::secretField(std::string& text, std::string_view placeholder, bool reveal, const Style& s,
                      Ref* self) {
    Ref r;
    const bool changed = textField(text, placeholder, s, &r);
    Node& n = frame_.nodes_[r.index];
    // Set after textField, which clears both flags on every build.
    n.field->secret = true;
    n.field->masked = !reveal;
    if (self) *self = r;
    return changed;
}

void Ctx::focus(Ref r) {
    if (r.index < 0) return;
    frame_.focus_ = frame_.nodes_[r.index].id;
    frame_.focusVisible_ = true;
    frame_.keepFocusInView_ = true;
}

bool Ctx::hasFocus(Ref r) const {
    return r.index >= 0 && frame_.nodes_[r.index].id == frame_.focus_;
}

void Ctx::copyText(std::function<std::string()> text) {
    frame_.nodes_[frame_.stack_.back().node].copyText = std::move(text);
}

void Ctx::contextMenu(std::function<std::vector<MenuItem>()> items) {
    frame_.nodes_[frame_.stack_.back().node].menu = std::move(items);
}

void Ctx::keyAction(std::function<void()> action) {
    frame_.nodes_[frame_.stack_.back().node].action = std::move(action);
}

void Ctx::key(std::string_view k) {
    frame_.pendingKey_ = std::string(k);
}

void Ctx::reserveWidth(std::initializer_list<std::string_view> labels) {
    frame_.pendingWidest_.assign(labels.begin(), labels.end());
}

// Asking takes the click out of the set, so a second question about the same element answers
// false. Clicks repeated before a build count as one.
bool Ctx::clicked(Ref r) {
    if (r.index < 0) return false;
    Node& n = frame_.nodes_[r.index];
    n.clickable = true;
    if (frame_.clicks_.erase(n.id) == 0) return false;
    frame_.consumed_ = true;
    return true;
}

void Frame::build(const View& view, const Theme& theme, float width, float height) {
    theme_ = theme;
    builds_ = 0;
    // Counted once per call, however many passes follow.
    ++generation_;
    const Time at = meshdeck::now();  // one clock for every build of the frame
    // With one click waiting, the first pass consumes it and the second, finding none, ends the
    // loop: two builds.
    for (int pass = 0; pass < kMaxBuildsPerFrame; ++pass) {
        ++builds_;
        consumed_ = false;
        nodes_.clear();
        stack_.clear();
        pendingKey_.reset();
        pendingWidest_.clear();
        Node root;
        root.kind = Kind::Column;
        root.id = kRootId;
        root.style.fill = true;
        nodes_.push_back(std::move(root));
        // The root stays open throughout the view, so calls made outside any container still have
        // a parent.
        stack_.push_back({0, 0});
        Ctx ctx(*this, theme_, at);
        ctx_ = &ctx;
        view(ctx);
        Rect all{0, 0, width, height};
        place(0, all, all);  // lists build their rows here, so clicks may be consumed too
        // A focus out of view is brought into it by laying out once more.
        if (keepFocusInView_ && !consumed_ && revealFocused()) consumed_ = true;
        ctx_ = nullptr;
        stack_.clear();
        if (!consumed_) break;
    }
    clicks_.clear();  // clicks nobody asked for are dropped
}

}  // namespace meshdeck::ui

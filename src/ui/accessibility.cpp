// What assistive technology is told about a built tree; the Qt backend serves it over
// AT-SPI.

#include "ui/accessibility.h"

#include "platform/text.h"
#include "ui/frame_parts.h"
#include "ui/item.h"

namespace meshdeck::ui {
namespace {

// An element without area is left out together with everything inside it, since the walks below
// stop at it.
bool shown(const Node& n) {
    return n.rect.w > 0 && n.rect.h > 0;
}

// A text element's own text; rich text reads as its spans run together.
std::string ownText(const Node& n) {
    if (n.kind != Kind::RichText) return n.text;
    std::string all;
    for (const Span& s : n.spans) all += s.text;
    return all;
}

// The kinds that carry text of their own. `node` tests `clickable` first, so a Button lands here
// only when it cannot be pressed, and then reads as a label.
bool isText(Kind k) {
    return k == Kind::Text || k == Kind::RichText || k == Kind::Badge || k == Kind::Button;
}

class Mapper {
  public:
    Mapper(const Frame& frame, AccessibleTree& out)
        : frame_(frame), nodes_(frame.nodes()), out_(out) {}

    // Maps what is inside `element`, not the element itself; a `parent` of -1 puts the results at
    // the top level.
    void children(int element, int parent) {
        for (int c : nodes_[element].children) node(c, parent);
    }

  private:
    void node(int i, int parent) {
        const Node& n = nodes_[i];
        if (!shown(n)) return;
        if (n.kind == Kind::List) {
            list(i, parent);
        } else if (n.item) {
            item(i, parent);
        } else if (n.kind == Kind::TextField) {
            int field = add(n, Role::EditableText, n.text, parent);
            if (!n.field->secret) out_.nodes[field].value = n.field->text;
        } else if (n.clickable) {
            int button = add(n, Role::PushButton, n.kind == Kind::Button ? n.text : gathered(i), parent);
            out_.nodes[button].popup = n.menuOnPress;
            out_.nodes[button].checkable = n.checked.has_value();  // a toggle button
            out_.nodes[button].checked = n.checked.value_or(false);
        } else if (isText(n.kind)) {
            if (std::string text = ownText(n); !text.empty()) add(n, Role::Label, text, parent);
        } else {
            children(i, parent);  // a layout container is not there for a reader
        }
    }

    // An item tells what it is; one that does not is read as a layout, its children in its
    // place.
    void item(int i, int parent) {
        const Node& n = nodes_[i];
        AccessibleNode told;
        if (!n.item->describe(ItemView(frame_), n, told)) {
            children(i, parent);
            return;
        }
        int self = add(n, told.role, std::move(told.name), parent);
        out_.nodes[self].description = std::move(told.description);
        out_.nodes[self].parts = std::move(told.parts);
    }

    void list(int i, int parent) {
        const Node& n = nodes_[i];
        int self = add(n, Role::List, {}, parent);
        out_.nodes[self].rowCount = n.rowCount;
        for (int c : n.children) {
            // `afterNode` may be among the children but is no row, so it is kept out of the items
            // and handled below.
            if (c == n.afterNode || !shown(nodes_[c])) continue;
            int item = add(nodes_[c], Role::ListItem, gathered(c), self);
            // The row's own index is used because skipped children would make a count of the items
            // here come out wrong.
            out_.nodes[item].row = nodes_[c].rowIndex;
        }
        // What follows the rows (an empty-state message) reads after the list.
        if (n.afterNode >= 0 && shown(nodes_[n.afterNode])) children(n.afterNode, parent);
    }

    // The texts inside an element, depth first, which is reading order in a built tree.
    std::string gathered(int i) const {
        std::string name;
        gather(i, name);
        return name;
    }
    void gather(int i, std::string& name) const {
        const Node& n = nodes_[i];
        // The length is checked before a text is added, so the name can pass the limit by the last
        // text; `add` then cuts it for showing.
        if (!shown(n) || name.size() > parts::kMaxLaidOutText) return;  // enough to be cut
        if (isText(n.kind)) {
            std::string text = ownText(n);
            if (text.empty()) return;
            if (!name.empty()) name += ", ";
            name += text;
            return;
        }
        for (int c : n.children) gather(c, name);
    }

    // Appends one node, links it under its parent or at the top, and returns its index for the
    // caller to fill in the rest.
    int add(const Node& n, Role role, std::string name, int parent) {
        AccessibleNode a;
        a.id = n.id;
        a.role = role;
        // Read as far as it is shown: a reader is not handed a megabyte from a server.
        a.name = name.size() > parts::kMaxLaidOutText || hasBidiControl(name)
                     ? parts::shownText(name)
                     : std::move(name);
        a.rect = n.rect;
        a.parent = parent;
        out_.nodes.push_back(std::move(a));
        int index = static_cast<int>(out_.nodes.size()) - 1;
        (parent >= 0 ? out_.nodes[parent].children : out_.top).push_back(index);
        return index;
    }

    const Frame& frame_;
    const std::vector<Node>& nodes_;
    AccessibleTree& out_;
};

}  // namespace

// A linear search that answers the first match, or -1 when the id is not in the tree.
int AccessibleTree::indexOf(Id id) const {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].id == id) return static_cast<int>(i);
    return -1;
}

AccessibleTree accessibleTree(const Frame& frame) {
    AccessibleTree tree;
    // Element 0 is the root and gets no node itself; the check keeps an empty frame from being
    // indexed.
    if (!frame.nodes().empty()) Mapper(frame, tree).children(0, -1);
    // An open menu is added last, as a top-level node beside the window's content.
    if (const auto& m = frame.menu()) {
        AccessibleNode menu{.id = m->id, .role = Role::Menu, .rect = m->rect};
        tree.nodes.push_back(std::move(menu));
        const int self = static_cast<int>(tree.nodes.size()) - 1;
        tree.top.push_back(self);
        // The item is appended first and the menu then looked up by index, since the append may
        // have moved it.
        auto child = [&](AccessibleNode a) {
            a.parent = self;
            tree.nodes.push_back(std::move(a));
            tree.nodes[self].children.push_back(static_cast<int>(tree.nodes.size()) - 1);
        };
        if (m->filter)
            child({.id = m->filter->id,
                   .role = Role::EditableText,
                   .name = m->filter->text,
                   .value = m->filter->field->text,
                   .rect = m->filter->rect});
        // `k` is a place in the full `items`, so ids and rectangles stay matched under a filter:
        // with 0 and 3 shown, the second entry uses `itemId(3)` and `itemRects[3]`.
        for (int k : m->shown) {  // the items the filter lets through
            const auto i = static_cast<std::size_t>(k);
            const MenuItem& item = m->items[i];
            std::string name = item.detail.empty() ? item.label : item.label + ", " + item.detail;
            // Headings are read as labels, so they are not announced as something to choose.
            child({.id = m->itemId(i),
                   .role = item.heading ? Role::Label : Role::MenuItem,
                   .name = parts::shownText(name),
                   .rect = m->itemRects[i],
                   .checkable = item.checked.has_value(),
                   .checked = item.checked.value_or(false),
                   .enabled = item.enabled});
        }
    }
    return tree;
}

}  // namespace meshdeck::ui

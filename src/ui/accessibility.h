#pragma once

// The element tree as assistive technology sees it: layout containers disappear, texts
// become labels, pressable elements push buttons named by the texts inside them, and a
// virtual list a list of the rows in view, a text field an editable text, an item what it
// says of itself (a bar chart one element read by its name), and an open menu a menu after
// everything else: its filter field, its items (check items with their state) and its group
// headings as labels.

#include <string>
#include <vector>

#include "ui/frame.h"

namespace meshdeck::ui {

enum class Role : std::uint8_t {
    PushButton,
    Label,
    List,
    ListItem,
    Chart,
    EditableText,
    Menu,
    MenuItem
};

struct AccessibleNode {
    Id id = 0;  // the element's, stable across builds
    Role role = Role::Label;
    std::string name;
    std::string description;  // Chart: what the name leaves out
    std::string value;        // EditableText: the text (the name is its placeholder)
    std::vector<Id> parts;    // Chart: its focusable days, whose focus is the chart's
    Rect rect;
    int parent = -1;  // index in the tree; -1 for the window's own children
    std::vector<int> children;
    int rowCount = 0;  // List: every row, not only those in view
    int row = -1;      // ListItem: its row's index
    bool popup = false;      // PushButton: it opens a menu
    bool checkable = false;  // MenuItem, PushButton: a check item or a toggle, and whether
                             // it is on
    bool checked = false;
    bool enabled = true;     // MenuItem: it can be chosen
};

struct AccessibleTree {
    std::vector<AccessibleNode> nodes;
    std::vector<int> top;  // the window's children, in reading order

    int indexOf(Id id) const;
};

// The tree of the frame's last build. A pressable element's name gathers its texts in
// reading order, ", " between them: "Tailscale, ✓ Connected, 3 online · 5 peers".
AccessibleTree accessibleTree(const Frame& frame);

}  // namespace meshdeck::ui

/*
 * Lets tests search a built user interface by text or kind. The nodes lie in one flat vector and
 * name their children by index, so the searches here are recursive walks, parent before children,
 * that start at a given index, by default 0. They index without checks, so the tree needs at least
 * one node.
 */
#pragma once

#include <string>
#include <vector>

#include "ui/frame.h"

namespace meshdeck::testing {

// Reading a built tree as data.
struct Tree {
    // Borrowed, not copied: the vector must outlive this object.
    const std::vector<ui::Node>* tree;

    Tree(const std::vector<ui::Node>& nodes) : tree(&nodes) {}

    const ui::Node& at(int i) const { return (*tree)[static_cast<std::size_t>(i)]; }

    // Every text, button label and badge text in tree order (rows included).
    std::vector<std::string> texts(int from = 0) const {
        std::vector<std::string> out;
        collect(from, out);
        return out;
    }

    // The first node whose text is exactly `text`, or -1.
    int find(const std::string& text, int from = 0) const {
        // A List node whose own text matches is passed over, but its children are still searched.
        if ((*tree)[static_cast<std::size_t>(from)].text == text &&
            (*tree)[static_cast<std::size_t>(from)].kind != ui::Kind::List)
            return from;
        // Compared with 0 because index 0 is a valid hit and -1 means none.
        for (int c : (*tree)[static_cast<std::size_t>(from)].children)
            if (int f = find(text, c); f >= 0) return f;
        return -1;
    }

    bool has(const std::string& text) const { return find(text) >= 0; }

    int findKind(ui::Kind kind, int from = 0) const {
        if ((*tree)[static_cast<std::size_t>(from)].kind == kind) return from;
        for (int c : (*tree)[static_cast<std::size_t>(from)].children)
            if (int f = findKind(kind, c); f >= 0) return f;
        return -1;
    }

  private:
    void collect(int i, std::vector<std::string>& out) const {
        const ui::Node& n = (*tree)[static_cast<std::size_t>(i)];
        // A node laid out with no width is left out, though its children are still visited.
        if ((n.kind == ui::Kind::Text || n.kind == ui::Kind::Button || n.kind == ui::Kind::Badge) &&
            n.rect.w > 0)
            out.push_back(n.text);
        for (int c : n.children) collect(c, out);
    }
};

}  // namespace meshdeck::testing

#pragma once

// A widget kind outside the core, in the shape of Dear ImGui's widgets and Clay's custom
// elements: one file holds its build call, its layout, painting, input and what a reader
// is told, and the frame asks it through `Item` wherever it would look at an element's
// kind. A new kind is that file and its build call; the core is not edited.
//
// The build call makes the element with `Ctx::item`, handing it an item that carries this
// build's data and what its layout works out (made once per element and build, with that
// data, as any element's texts are). What must outlast a build, a choice made with the
// keys, the frame keeps under the element's id (`ItemControl::keep`).

#include <any>
#include <optional>

#include "ui/frame.h"

namespace meshdeck::ui {

struct AccessibleNode;

// What an item reads of the frame it is in.
class ItemView {
  public:
    explicit ItemView(const Frame& frame) : frame_(frame) {}

    const Theme& theme() const { return frame_.theme_; }
    TextMeasure& text() const { return frame_.measure_; }
    const Node& node(int i) const { return frame_.nodes_[static_cast<std::size_t>(i)]; }
    // The whole window's rectangle.
    const Rect& window() const { return frame_.nodes_.front().rect; }
    // The element under the pointer (none: 0) and where the pointer is.
    Id hovered() const { return frame_.hover_; }
    const Node* hoveredNode() const {
        const int i = frame_.findById(frame_.hover_);
        return i >= 0 ? &node(i) : nullptr;
    }
    float pointerX() const { return frame_.hoverX_; }
    float pointerY() const { return frame_.hoverY_; }
    // The focused element, and whether its focus is shown (it was reached with the keys).
    Id focused() const { return frame_.focus_; }
    bool focusShown() const { return frame_.focusVisible_; }
    // What was kept under an element's id, if anything was.
    const std::any* kept(Id id) const {
        auto it = frame_.kept_.find(id);
        return it != frame_.kept_.end() ? &it->second : nullptr;
    }

  private:
    const Frame& frame_;
};

// ... and what it may change: where its children go, what it keeps, the focus shown.
class ItemControl : public ItemView {
  public:
    explicit ItemControl(Frame& frame) : ItemView(frame), frame_(frame) {}

    void place(int child, const Rect& r, const Rect& clip) { frame_.place(child, r, clip); }
    // Kept across builds under the element's id; empty the first time.
    std::any& keep(Id id) { return frame_.kept_[id]; }
    void showFocus() { frame_.focusVisible_ = true; }

  private:
    Frame& frame_;
};

class Item {
  public:
    virtual ~Item() = default;

    // What its element is found by in a built tree; part of the element's id, too.
    virtual Kind kind() const { return Kind::Item; }
    // In a column, whether it spans the width, as a container does, unless given a width.
    virtual bool spansColumn() const { return false; }

    // Its natural size when it may be `maxW` wide (a height in its style wins over its own).
    virtual Size measure(const ItemView& f, const Node& self, float maxW) = 0;
    // Lays out its parts in `r` and places its children, if any, in `clip`. `self` is its
    // element's index: what placing a child builds may move the elements.
    virtual void place(ItemControl& /*f*/, int /*self*/, const Rect& /*r*/, const Rect& /*clip*/) {}

    // Paints it under its children; then over them and their focus rings (a bar's tip);
    // then over every element, once the whole window is painted (a tip that hangs past it).
    virtual void paint(const ItemView& f, Painter& p, const Node& self) const = 0;
    virtual void paintOver(const ItemView&, Painter&, const Node&) const {}
    virtual void paintOnTop(const ItemView&, Painter&, const Node&) const {}

    // The pointer moved over it from (fromX, fromY): whether what it shows changed (the
    // frame repaints anyway when the pointer comes onto it). Only an element that takes
    // clicks or the focus is under the pointer.
    virtual bool pointerMoved(const Node& /*self*/, float /*fromX*/, float /*fromY*/, float /*x*/,
                              float /*y*/) const {
        return false;
    }
    // A key while it has the focus: what changed, or nothing when the key is not its own
    // (the frame then does with it what it does for any element: Tab moves on, Enter
    // presses, the arrows scroll).
    virtual std::optional<Change> key(ItemControl&, const Node& /*self*/, Key) {
        return std::nullopt;
    }

    // What a reader is told of it: its role and name, a chart's description and parts.
    // False: nothing of its own, its children read in its place as a layout's do.
    virtual bool describe(const ItemView&, const Node& /*self*/, AccessibleNode& /*out*/) const {
        return false;
    }
};

}  // namespace meshdeck::ui

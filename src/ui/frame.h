#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ui/element.h"

namespace meshdeck::ui {

// What a painter backend draws with.
class Painter {
  public:
    virtual ~Painter() = default;
    virtual void fillRect(const Rect& r, Color c, float radius) = 0;
    virtual void strokeRect(const Rect& r, Color c, float width, float radius) = 0;
    // Draws the block's lines top-down inside r, each centred when `centered`.
    virtual void text(const Rect& r, const TextBlock& block, Font font, Color c, bool centered) = 0;
    virtual void pushClip(const Rect& r) = 0;
    virtual void popClip() = 0;
};

enum class Change { None, Repaint, Rebuild };
enum class Cursor { Arrow, PointingHand };
enum class Key { Tab, Backtab, Enter, Space, Up, Down, PageUp, PageDown, Home, End };

// One window's element tree: builds it from a view function, lays it out, paints it and
// turns pointer and keyboard input into clicks, hover, focus and scrolling.
class Frame {
  public:
    using View = std::function<void(Ctx&)>;

    explicit Frame(TextMeasure& measure) : measure_(measure) {}

    // Builds and lays out the whole tree for a viewport. A build that consumed a click is
    // followed at once by another, so the frame shown already reflects the click.
    void build(const View& view, const Theme& theme, float width, float height);
    void paint(Painter& p) const;

    const std::vector<Node>& nodes() const { return nodes_; }
    int buildsInLastFrame() const { return builds_; }
    // Counts builds, so that what is derived from the tree knows when it is out of date.
    std::uint64_t generation() const { return generation_; }

    Change pointerMove(float x, float y);
    Change pointerPress(float x, float y);
    Change pointerRelease(float x, float y);
    Change pointerLeave();
    // dy in pixels: positive scrolls the content up (towards later rows).
    Change wheel(float x, float y, float dy);
    Change key(Key k);
    Cursor cursor() const;
    // Records a click on an element, as a press and release over it would.
    void click(Id id) { clicks_.insert(id); }
    Id focused() const { return focus_; }

  private:
    friend class Ctx;
    struct Open {
        int node;
        int children = 0;
    };

    Font fontOf(const Node& n) const;
    Id childId(const Node& parent, int index, Kind kind);
    int append(Kind kind, const Style& s);

    // Layout: the natural size for a width, then the final rectangles.
    void measure(int i, float maxW, float& w, float& h);
    void measureText(Node& n, float maxW);
    void place(int i, const Rect& r, const Rect& clip);
    void placeStack(int i, const Rect& r, const Rect& clip, bool horizontal);
    void placeList(int i, const Rect& r, const Rect& clip);
    int buildRow(int list, int row);
    void discardRowsFrom(int list, std::size_t arenaSize, std::size_t childCount);
    float rowHeight(int list, int row, float width);
    void hide(int i);
    static float barsHeight(const Node& n);
    void placeBars(int i, const Rect& r, const Rect& clip);
    void paintBars(Painter& p, const Node& n) const;
    void paintBarTip(Painter& p, const Node& n) const;

    void paintNode(Painter& p, int i) const;
    int hit(float x, float y, bool clickableOnly) const;
    int findById(Id id) const;
    int listAt(float x, float y) const;
    void setScrollFraction(int list, float fraction);

    TextMeasure& measure_;
    Theme theme_;  // of the last build
    std::vector<Node> nodes_;
    std::vector<Open> stack_;
    std::optional<std::string> pendingKey_;
    int builds_ = 0;
    std::uint64_t generation_ = 0;
    Ctx* ctx_ = nullptr;

    std::unordered_set<Id> clicks_;
    bool consumed_ = false;
    Id hover_ = 0, pressed_ = 0, focus_ = 0;
    Id dragList_ = 0;
    float dragGrab_ = 0;
    bool focusVisible_ = false;
};

}  // namespace meshdeck::ui

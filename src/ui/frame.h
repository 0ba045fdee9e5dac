#pragma once

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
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

// The system clipboard; the Qt backend's, or a test's.
class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual std::string text() = 0;
    virtual void setText(const std::string& text) = 0;
};

enum class Change { None, Repaint, Rebuild };
enum class Cursor { Arrow, PointingHand, IBeam };
enum class Key {
    Tab,
    Backtab,
    Enter,
    Space,
    Up,
    Down,
    PageUp,
    PageDown,
    Home,
    End,
    Left,
    Right,
    Backspace,
    Delete,
    Escape,
    SelectAll,
    Copy,
    Cut,
    Paste,
    Menu,    // the Menu key or Shift+F10
    Action,  // Ctrl+P: the focused element's own command
};
struct Mods {
    bool shift = false, ctrl = false;
};
enum class Button { Left, Right };

// A menu on show: laid out when opened (and again as its filter changes or it scrolls),
// drawn over everything, kept across builds. A long one has a filter field at its top and
// scrolls when taller than the window.
struct OpenMenu {
    Id id = 0;  // stable while it is open; its items' ids follow from it
    Id owner = 0;  // the element that offered it (a row), highlighted while it is open
    std::vector<MenuItem> items;
    std::vector<int> shown;      // the items the filter lets through, in order (all without one)
    std::optional<Node> filter;  // the filter field, a text field of its own
    Rect rect;                   // the whole menu
    Rect view;                   // where its items are shown (and scroll)
    std::vector<Rect> itemRects;  // per item, where it is; empty when not shown
    std::vector<TextBlock> labels, details;
    float scroll = 0, contentHeight = 0;
    bool checks = false;  // some item is checkable: its marks have a column
    int selected = -1;    // an item, or none
    int pressed = -1;

    Id itemId(std::size_t i) const { return id + 1 + i; }
    // Whether item i can be chosen: not a heading, not disabled.
    bool choosable(int i) const;
};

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
    Change pointerPress(float x, float y, Button b = Button::Left, Mods m = {});
    Change pointerRelease(float x, float y);
    Change pointerLeave();
    // dy in pixels: positive scrolls the content up (towards later rows).
    Change wheel(float x, float y, float dy);
    Change key(Key k, Mods m = {});
    // Text typed while a text field has the focus, and an input method's composition:
    // `preedit` shown at the caret (empty: none), `commit` inserted.
    Change typed(std::string_view text);
    Change compose(std::string_view preedit, std::size_t caretInPreedit, std::string_view commit);
    // Drops a field's composition in progress (its focus has gone).
    void dropComposition(Id field);
    Cursor cursor() const;
    // Records a click on an element, as a press and release over it would.
    // (or chooses an item of the open menu by its id).
    void click(Id id);
    Id focused() const { return focus_; }
    // The text field that has the focus, if one has.
    const Node* editing() const;
    // Where the caret of the focused field is drawn, for an input method's candidate window.
    std::optional<Rect> caretRect() const;
    const std::optional<OpenMenu>& menu() const { return menu_; }
    // What a reader is told has the focus: the open menu's chosen item, else the element.
    Id readerFocus() const {
        return menu_ && menu_->selected >= 0
                   ? menu_->itemId(static_cast<std::size_t>(menu_->selected))
                   : focus_;
    }
    // Where Ctrl+C and the context menu's copies go, and who hears of a copy (not of a
    // copy out of a text field).
    void setClipboard(Clipboard* c) { clipboard_ = c; }
    std::function<void(const std::string&)> onCopied;

  private:
    friend class Ctx;
    friend class ItemView;
    friend class ItemControl;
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
    void placeScroll(int i, const Rect& r, const Rect& clip);
    // A wrapping row's children in lines: each child's width and height, and where each
    // line starts (the last entry one past the children).
    struct WrapLayout {
        std::vector<float> widths, heights, lineCross;
        std::vector<std::size_t> lineStart;
        float height = 0;
    };
    WrapLayout wrapRow(int i, float innerW);
    void placeWrap(int i, const Rect& r, const Rect& clip);
    // A text of " · " pieces broken between them for a width.
    TextBlock layoutPieces(std::string_view text, Font font, float maxW);
    // Scrolls the scrolling columns around the focused element so that it is in view;
    // true when one moved.
    bool revealFocused();
    int buildRow(int list, int row);
    void discardRowsFrom(int list, std::size_t arenaSize, std::size_t childCount);
    float rowHeight(int list, int row, float width);
    void revealRow(int list, int target, const Rect& r, int& idx, float& off);
    void hide(int i);

    struct FieldGeometry {
        Rect inner;        // where the text is drawn, clipped
        float origin = 0;  // x of the text's start (scrolled)
        float caret = 0;   // x of the caret
        float selFrom = 0, selTo = 0, preFrom = 0, preTo = 0;
        TextBlock shown;
    };
    // Measures a field's text as shown and scrolls it so that the caret is in view.
    FieldGeometry fieldGeometry(const Node& n) const;
    float textWidth(std::string_view text, Font font) const;
    std::size_t offsetAt(const Node& field, float x) const;
    void paintField(Painter& p, const Node& n) const;
    Change fieldKey(Node& field, Key k, Mods m);
    Change rowKey(int row, Key k);
    // The arrows, Page Up/Down, Home and End on the first scrolling column that overflows.
    Change scrollColumnKey(Key k);
    Change focusFirstRowAfter(int node);
    Change copyFocused();
    Change openMenuFor(int node, float x, float y);
    Change openMenuUnder(int button);
    Change menuKey(Key k, Mods m);
    void closeMenu();
    Change activateMenuItem(int item);
    void paintMenu(Painter& p) const;
    // The open menu's items shown for its filter's text, laid out again.
    void filterMenu();
    // Lays out the open menu's shown items below its field, scrolled by `scroll`.
    void layoutMenu();
    // Scrolls the open menu so that the selected item is in view.
    void revealMenuItem();
    // Moves the selection `step` choosable items on (wrapping), or to the first or last.
    void selectMenuItem(int from, int step);
    int menuItemAt(float x, float y) const;
    Change actFocused();
    // The text field taking what is typed: the open menu's filter, else the focused one.
    Node* editingNode();
    int focusedIndex() const;
    // Whether Tab may reach an element: not scrolled out of its list's view.
    bool inReach(int i) const;

    void paintNode(Painter& p, int i) const;
    int hit(float x, float y, bool clickableOnly) const;
    int findById(Id id) const;
    int listAt(float x, float y) const;
    // The list or scrolling column under a point that can scroll (a list first), or -1.
    int scrollerAt(float x, float y) const;
    void setScrollFraction(int list, float fraction);

    TextMeasure& measure_;
    Theme theme_;  // of the last build
    std::vector<Node> nodes_;
    std::vector<Open> stack_;
    std::optional<std::string> pendingKey_;
    std::vector<std::string> pendingWidest_;
    std::unordered_map<Id, float> scrolls_;  // scrolling columns: how far down, by id
    // The focus is kept in view in its scrolling column, also as what is above it grows,
    // until the pointer scrolls that column away from it.
    bool keepFocusInView_ = false;
    int builds_ = 0;
    std::uint64_t generation_ = 0;
    Ctx* ctx_ = nullptr;

    std::unordered_set<Id> clicks_;
    bool consumed_ = false;
    Id hover_ = 0, pressed_ = 0, focus_ = 0;
    Id dragList_ = 0;
    Id selecting_ = 0;  // a field whose text the pointer is selecting
    std::unordered_map<Id, EditState> fields_;
    std::unordered_map<Id, std::any> kept_;  // what items keep across builds, by element id
    float hoverX_ = 0, hoverY_ = 0;          // where the pointer last moved over the window
    std::optional<OpenMenu> menu_;
    float menuOriginX_ = 0, menuOriginY_ = 0;  // where the open menu was asked for
    Clipboard* clipboard_ = nullptr;
    float dragGrab_ = 0;
    bool focusVisible_ = false;
};

}  // namespace meshdeck::ui

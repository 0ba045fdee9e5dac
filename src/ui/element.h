#pragma once

// The immediate-mode element layer: every build describes the whole window as a tree of
// plain nodes; the frame lays it out, paints it and routes input back by element id. The
// core knows rows, columns, boxes, texts, buttons, badges, lists and fields; any other
// widget kind is an item (ui/item.h) in a file of its own, as the bar chart and the strip are.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/clock.h"
#include "ui/bars.h"  // the built-in items' data, for their callers
#include "ui/measure.h"
#include "ui/strip.h"
#include "ui/style.h"
#include "ui/textedit.h"

namespace meshdeck::ui {

using Id = std::uint64_t;

enum class Kind : std::uint8_t {
    Column,
    Row,
    Box,
    Text,
    RichText,
    Button,
    Badge,
    List,
    Bars,  // an item: the bar chart (bars.cpp)
    TextField,
    Strip,  // an item: the strip (strip.cpp)
    // Drawn by an item of its own (ui/item.h): the frame asks the item, whatever its kind.
    // An item takes this kind, or a name of its own above to be found by in a built tree.
    Item
};

// One run of formatted text.
struct Span {
    std::string text;
    std::optional<Color> color;
    bool bold = false;
};

// One entry of a menu: it copies `copy` to the clipboard when that is set, else runs
// `run`. A check item shows whether it is checked; a disabled one is shown muted and
// cannot be chosen; a heading names the group of items after it. `detail` is shown muted
// after the label ("suggested", a city); `filterText` is what a long menu's filter looks
// through (an item without one is always shown, a heading while any of its group is).
struct MenuItem {
    std::string label;
    std::string copy;
    std::function<void()> run;
    std::optional<bool> checked;  // set: a check item
    bool enabled = true;
    bool heading = false;
    std::string detail;
    std::string filterText;
};

// A menu of more than this many entries opens with a filter field at its top.
inline constexpr std::size_t kMenuFilterAfter = 12;

// A row's identity in a list: the data's own key, or the row index as a number.
using RowKey = std::variant<std::string, std::int64_t>;

class Ctx;
class Item;

// The caller-kept state of a virtual list: where it is scrolled to, anchored to a row's
// identity so that the view stays put when rows come and go above it.
class ListState {
  public:
    void setRowKey(std::function<RowKey(int)> fn) { rowKey_ = std::move(fn); }
    RowKey rowKey(int i) const { return rowKey_ ? rowKey_(i) : RowKey{std::int64_t{i}}; }

    void scrollBy(float dy) { offset_ += dy; }
    void scrollToTop() {
        anchor_ = RowKey{};
        anchorIndex_ = 0;
        offset_ = 0;
    }

    // The row at the top of the view and how far it is scrolled past, as last laid out.
    const RowKey& anchor() const { return anchor_; }
    int anchorIndex() const { return anchorIndex_; }
    float offset() const { return offset_; }
    float viewportHeight() const { return viewport_; }
    // Rows take the keyboard focus (Tab, and Up and Down between rows).
    void setFocusableRows(bool on) { focusableRows_ = on; }

  private:
    friend class Frame;
    std::function<RowKey(int)> rowKey_;
    RowKey anchor_;
    int anchorIndex_ = 0;
    float offset_ = 0;  // distance from the anchor row's top to the view's top
    float viewport_ = 0;
    float averageRow_ = 40;
    float afterHeight_ = 0;
    bool focusableRows_ = false;
    int reveal_ = -1;  // a row to scroll into view at the next layout
};

struct Node {
    Kind kind = Kind::Box;
    Id id = 0;
    Style style;
    std::string text;         // Text, Button, Badge
    std::vector<std::string> widest;  // Button, Badge: labels it is kept at least as wide as
    std::vector<Span> spans;  // RichText
    std::vector<int> children;
    int parent = -1;
    bool clickable = false;
    bool focusable = false;  // takes the focus without being pressable (rows, fields)
    // What Ctrl+C copies and the context menu offer while the element has the focus.
    std::function<std::string()> copyText;
    std::function<std::vector<MenuItem>()> menu;
    bool menuOnPress = false;    // a button that opens its menu when pressed
    std::function<void()> action;  // what Ctrl+P does while it (or one inside it) has the focus
    std::optional<bool> checked;   // a toggle button: whether it is on
    EditState* field = nullptr;  // TextField: its state, kept by the frame; `text` the placeholder

    // Lists: rows are built while the list is laid out, only those in view.
    ListState* list = nullptr;
    int rowCount = 0;
    std::function<void(Ctx&, int)> row;
    int afterNode = -1;  // the column holding the content after the rows
    int rowIndex = -1;   // on a row's own column: the row's index in its list
    Rect scrollbarTrack, scrollbarThumb;
    float overflow = 0;  // a scrolling column: how much taller its content is than its room

    // An item's element: the item lays it out, paints it, takes its keys and describes it.
    std::shared_ptr<Item> item;
    // The built-in items' data, typed, for those that read a built tree (the same objects).
    std::shared_ptr<BarsPart> bars;  // Bars: one focusable child per bar, its column
    std::shared_ptr<StripPart> strip;

    // Layout results.
    Rect rect;
    Rect clip{-1e9f, -1e9f, 2e9f, 2e9f};
    TextBlock block;
    std::vector<TextBlock> spanBlocks;
    float measuredFor = -1;  // the width the cached measure was taken at
    float measuredW = 0, measuredH = 0;
};

// A reference to an element of the current build.
struct Ref {
    int index = -1;
};

class Frame;

// The build context handed to view functions.
class Ctx {
  public:
    Ctx(Frame& frame, const Theme& theme, Time now = {})
        : frame_(frame), theme_(theme), now_(now) {}

    const Theme& theme() const { return theme_; }
    // The build's clock: read once per frame, the same for every element of it (ages,
    // expiries), so that a screen never reads the clock itself.
    const Time& now() const { return now_; }

    template <class F>
    Ref column(const Style& s, F&& children) {
        return container(Kind::Column, s, children);
    }
    template <class F>
    Ref row(const Style& s, F&& children) {
        return container(Kind::Row, s, children);
    }
    template <class F>
    Ref box(const Style& s, F&& children) {
        return container(Kind::Box, s, children);
    }
    Ref box(const Style& s);

    Ref text(std::string_view t, const Style& s = {});
    Ref richText(std::vector<Span> spans, const Style& s = {});
    // A push button; true when it was clicked since the last build.
    bool button(std::string_view label, const Style& s = {});
    // A toggle button, shown pressed in while `on`; true when it was clicked since the last
    // build.
    bool toggle(std::string_view label, bool on, const Style& s = {});
    // A push button that opens a menu of `items` under itself when pressed.
    void menuButton(std::string_view label, std::function<std::vector<MenuItem>()> items,
                    const Style& s = {});
    // A pill-shaped label on `background` in `textColor`.
    Ref badge(std::string_view t, Color background, Color textColor, const Style& s = {});
    // A virtual list of `rows` rows. `row` builds row i later, while the list is laid out,
    // and only for rows in view, so it must own what it reads. `after` builds, at once,
    // the content that follows the last row.
    Ref list(ListState& state, int rows, std::function<void(Ctx&, int)> row,
             std::function<void()> after = {}, const Style& s = {});
    // A bar chart as wide as its parent; each bar shows its tip on hover or focus (an item,
    // bars.cpp).
    Ref bars(BarChart chart, const Style& s = {});
    // A strip of segments as wide as its parent, `s.height` tall (8 by default) (an item,
    // strip.cpp).
    Ref strip(Strip strip, const Style& s = {});
    // An element drawn by `item` (ui/item.h), a widget kind outside the core, with the
    // children that `children` builds (its focusable parts, say).
    Ref item(std::shared_ptr<Item> item, const Style& s = {});
    template <class F>
    Ref item(std::shared_ptr<Item> item, const Style& s, F&& children) {
        Ref r = openItem(std::move(item), s);
        children();
        close();
        return r;
    }
    // An element of this build, for a widget's build call to set what it takes (whether it
    // takes the focus or clicks, its typed data).
    Node& node(Ref r);
    // A single-line text field editing `text`, with `placeholder` in the muted colour while
    // it is empty; true when the text was edited since the last build. The caret, the
    // selection and a composition in progress are kept by the frame, under the element's id.
    bool textField(std::string& text, std::string_view placeholder, const Style& s = {},
                   Ref* self = nullptr);
    // The same for a secret: shown as "•" (or as it is while `reveal`), never copied out
    // with Ctrl+C or Ctrl+X, and without its value for assistive technology.
    bool secretField(std::string& text, std::string_view placeholder, bool reveal,
                     const Style& s = {}, Ref* self = nullptr);
    // Moves the keyboard focus to an element (its focus ring shown), or asks whether it has it.
    void focus(Ref r);
    bool hasFocus(Ref r) const;
    // What Ctrl+C copies, and what the context menu (right click, the Menu key, Shift+F10)
    // offers, while the element being built (the innermost one open: a list row in its row
    // builder) or one inside it has the focus. Called only when asked for.
    void copyText(std::function<std::string()> text);
    void contextMenu(std::function<std::vector<MenuItem>()> items);
    // What Ctrl+P does while the element being built (or one inside it) has the focus: the
    // element's own command (a row's "Ping").
    void keyAction(std::function<void()> action);

    // The identity key of the next element.
    void key(std::string_view k);
    // Keeps the next button or badge as wide as the widest of the labels it may show, so
    // that a label that changes ("Show", "Hide"; "✓ User") does not move what is beside it.
    void reserveWidth(std::initializer_list<std::string_view> labels);
    // True once per click on the element since the last build.
    bool clicked(Ref r);

  private:
    friend class Frame;
    Ref open(Kind kind, const Style& s);
    Ref openItem(std::shared_ptr<Item> item, const Style& s);
    void close();
    template <class F>
    Ref container(Kind kind, const Style& s, F& children) {
        Ref r = open(kind, s);
        children();
        close();
        return r;
    }
    Ref leaf(Kind kind, const Style& s, std::string_view t);

    Frame& frame_;
    const Theme& theme_;
    Time now_;
};

}  // namespace meshdeck::ui

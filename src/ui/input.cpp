// Input: pointer and keyboard events become clicks, hover, focus, editing and scrolling.

#include <algorithm>
#include <cmath>

#include "ui/frame.h"
#include "ui/frame_parts.h"
#include "ui/item.h"

namespace meshdeck::ui {
namespace {

// How far one arrow key scrolls, in the units of the rectangles; a page step is held to at least
// this much, so a very short view still moves.
constexpr float kLineStep = 40;

}  // namespace

// Walks the nodes backwards because a parent is added before its children, so the innermost
// element under the point is found first. With `clickableOnly`, a label inside a button is passed
// over and the button itself is returned. The clip is tested as well as the rectangle: a row
// scrolled partly out of its list must not answer where it can't be seen. Returns -1 for nothing.
int Frame::hit(float x, float y, bool clickableOnly) const {
    for (int i = static_cast<int>(nodes_.size()) - 1; i >= 0; --i) {
        const Node& n = nodes_[i];
        if (clickableOnly && !n.clickable && !n.focusable) continue;
        if (n.rect.contains(x, y) && n.clip.contains(x, y)) return i;
    }
    return -1;
}

// Hover, focus, press and drag are remembered as ids, since an index holds only until the nodes
// are built again. Callers must expect -1, which means the element is no longer in the tree.
int Frame::findById(Id id) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].id == id) return static_cast<int>(i);
    return -1;
}

// The nearest list above the element decides. A row that merely touches the edge of the view
// counts as out of it, as both comparisons are strict.
bool Frame::inReach(int i) const {
    // Out of a list's view is out of reach (its rows there are not built); out of a
    // scrolling column's view is not: the focus scrolls it into view.
    const Rect& r = nodes_[i].rect;
    for (int up = nodes_[i].parent; up >= 0; up = nodes_[up].parent)
        if (nodes_[up].kind == Kind::List) {
            const Rect& view = nodes_[up].rect;
            return r.bottom() > view.y && r.y < view.bottom();
        }
    return true;
}

int Frame::focusedIndex() const {
    return focus_ ? findById(focus_) : -1;
}

int Frame::listAt(float x, float y) const {
    for (int i = static_cast<int>(nodes_.size()) - 1; i >= 0; --i)
        if (nodes_[i].kind == Kind::List && nodes_[i].rect.contains(x, y)) return i;
    return -1;
}

// Finds what the wheel or a scrollbar press acts on, innermost first. For a short list inside a
// scrolling column, the list is remembered, the walk goes on, and the column is returned because
// it has a thumb. The list is the answer only when nothing around it can scroll.
int Frame::scrollerAt(float x, float y) const {
    int list = -1;
    for (int i = static_cast<int>(nodes_.size()) - 1; i >= 0; --i) {
        const Node& n = nodes_[i];
        if (!n.rect.contains(x, y) || !n.clip.contains(x, y)) continue;
        if (n.kind == Kind::List && list < 0) list = i;
        // A list that has more than it shows scrolls; one that shows all passes it on.
        if (n.scrollbarThumb.h > 0 && (n.kind == Kind::List || n.style.scroll)) return i;
    }
    return list;
}

// Presses an element by its id, without a pointer. While a menu is open its items are tried first;
// any other id joins `clicks_`, the set that a pointer release and the Enter key also fill.
void Frame::click(Id id) {
    if (menu_) {
        for (std::size_t i = 0; i < menu_->items.size(); ++i)
            if (menu_->itemId(i) == id) {
                activateMenuItem(static_cast<int>(i));
                return;
            }
    }
    clicks_.insert(id);
}

// One move serves one purpose, tried in this order: the open menu, a scrollbar drag, a text
// selection, then hover. While one of the first three is active, `hover_` and the stored pointer
// position stay as they were.
Change Frame::pointerMove(float x, float y) {
    if (menu_) {
        int item = menuItemAt(x, y);
        if (!menu_->choosable(item) || item == menu_->selected) return Change::None;
        menu_->selected = item;
        return Change::Repaint;
    }
    if (dragList_) {
        int l = findById(dragList_);
        if (l < 0) return Change::None;
        const Node& n = nodes_[l];
        // The thumb's top travels the list's height less its own. With the list at y 50 and 400
        // high, a thumb of 100 and a grab 20 below its top, a pointer at 220 gives (220 - 20 - 50)
        // / 300 = 0.5.
        float span = n.rect.h - n.scrollbarThumb.h;
        if (span <= 0) return Change::None;
        setScrollFraction(l, (y - dragGrab_ - n.rect.y) / span);
        return Change::Rebuild;
    }
    if (selecting_) {
        int f = findById(selecting_);
        if (f < 0) return Change::None;
        // Only the caret follows the pointer. The anchor stays where the press put it, and the
        // text between the two is the selection.
        nodes_[f].field->caret = offsetAt(nodes_[f], x);
        return Change::Repaint;
    }
    int h = hit(x, y, true);
    Id id = h >= 0 ? nodes_[h].id : 0;
    // Over the same element, only an item may show something else (a strip's tip).
    const bool moved =
        id != hover_ || (h >= 0 && nodes_[h].item &&
                         nodes_[h].item->pointerMoved(nodes_[h], hoverX_, hoverY_, x, y));
    // Stored only now, because `pointerMoved` above is given the previous position to compare with
    // the new one.
    hover_ = id;
    hoverX_ = x;
    hoverY_ = y;
    return moved ? Change::Repaint : Change::None;
}

Change Frame::pointerPress(float x, float y, Button b, Mods m) {
    focusVisible_ = false;
    if (menu_) {
        // A press only marks the item; `pointerRelease` activates it if the pointer is still on
        // it. A press inside the menu but on no item leaves the menu open.
        menu_->pressed = menuItemAt(x, y);
        if (menu_->pressed < 0 && !menu_->rect.contains(x, y)) closeMenu();  // dismissed
        return Change::Repaint;
    }
    if (b == Button::Right) {
        // Any element counts here, not just a clickable one, so the menu can be about a plain
        // text. The focus goes to the nearest element at or above it that can take it, while the
        // menu is still opened for the element that was hit.
        int h = hit(x, y, false);
        if (h < 0) return Change::None;
        for (int i = h; i >= 0; i = nodes_[i].parent)
            if (nodes_[i].focusable || nodes_[i].clickable) {
                focus_ = nodes_[i].id;  // the menu is about what was clicked
                break;
            }
        openMenuFor(h, x, y);
        return Change::Repaint;
    }
    // The scrollbar is tried before the elements, since it lies over the right edge of the content
    // and a press there would otherwise land on a row.
    int l = scrollerAt(x, y);
    if (l >= 0 && nodes_[l].scrollbarTrack.contains(x, y)) {
        const Node& n = nodes_[l];
        dragList_ = n.id;
        keepFocusInView_ = false;
        if (n.scrollbarThumb.contains(x, y)) {
            // Where in the thumb it was grabbed, so that the thumb doesn't jump to the pointer on
            // the first move.
            dragGrab_ = y - n.scrollbarThumb.y;
            return Change::Repaint;
        }
        dragGrab_ = n.scrollbarThumb.h / 2;  // a press on the track jumps there
        // With `dragList_` set, this takes the drag branch: the thumb's middle goes under the
        // pointer, and the drag carries on from there.
        return pointerMove(x, y);
    }
    int h = hit(x, y, true);
    // A click needs press and release on the same element, so the id is held until
    // `pointerRelease`.
    pressed_ = h >= 0 ? nodes_[h].id : 0;
    if (h >= 0 && nodes_[h].kind == Kind::TextField) {
        EditState& e = *nodes_[h].field;
        // A text field takes the focus on the press, unlike other elements, which take it on
        // release: dragging has to select at once. With Shift the old anchor is kept, so the press
        // extends the selection to the new caret.
        focus_ = nodes_[h].id;
        e.caret = offsetAt(nodes_[h], x);
        if (!m.shift) e.anchor = e.caret;
        selecting_ = focus_;
    }
    return Change::Repaint;
}

Change Frame::pointerRelease(float x, float y) {
    if (menu_) {
        int item = menuItemAt(x, y);
        // Sliding off the pressed item before letting go chooses nothing.
        bool chosen = item >= 0 && item == menu_->pressed;
        menu_->pressed = -1;
        return chosen ? activateMenuItem(item) : Change::None;
    }
    selecting_ = 0;
    // The end of a drag is not a click, whatever lies under the pointer by then.
    if (dragList_) {
        dragList_ = 0;
        return Change::Repaint;
    }
    int h = hit(x, y, true);
    Id id = h >= 0 ? nodes_[h].id : 0;
    Id was = pressed_;
    pressed_ = 0;
    // Both ids are 0 when press and release hit nothing, hence the first test.
    if (id != 0 && id == was) {
        focus_ = id;
        keepFocusInView_ = true;
        if (!nodes_[h].clickable) return Change::Repaint;  // a row or a field: focused only
        if (nodes_[h].menuOnPress) return openMenuUnder(h);
        clicks_.insert(id);
        return Change::Rebuild;
    }
    return Change::Repaint;
}

// Only the hover ends. `pressed_` is kept, so a press that leaves the window and comes back to the
// same element still clicks on release.
Change Frame::pointerLeave() {
    if (!hover_ && !pressed_) return Change::None;
    hover_ = 0;
    return Change::Repaint;
}

// A positive `dy` moves towards the end of the content. A list keeps its position in its own
// state, a scrolling column in `scrolls_` under its id.
Change Frame::wheel(float x, float y, float dy) {
    if (menu_) {  // a menu taller than the window scrolls
        if (dy == 0 || !menu_->rect.contains(x, y)) return Change::None;
        menu_->scroll += dy;
        layoutMenu();
        return Change::Repaint;
    }
    int l = scrollerAt(x, y);
    if (l < 0 || dy == 0) return Change::None;
    if (nodes_[l].kind == Kind::List)
        nodes_[l].list->scrollBy(dy);
    else
        scrolls_[nodes_[l].id] += dy;  // held to the content at the next layout
    keepFocusInView_ = false;          // the pointer looks elsewhere
    return Change::Rebuild;
}

// Moves the focus to the top row in view of the first list with focusable rows, starting at
// `node`; a negative index starts at the beginning. Later lists are not tried, even when this one
// has no row to offer.
Change Frame::focusFirstRowAfter(int node) {
    for (std::size_t i = static_cast<std::size_t>(std::max(node, 0)); i < nodes_.size(); ++i) {
        const Node& l = nodes_[i];
        if (l.kind != Kind::List || !l.list->focusableRows_) continue;
        for (int c : l.children) {
            const Node& row = nodes_[c];
            // Passes over the content after the rows, hidden rows, and a row of which no more than
            // one unit still shows at the top.
            if (c == l.afterNode || row.rect.h <= 0 || row.rect.bottom() <= l.rect.y + 1) continue;
            focus_ = row.id;
            focusVisible_ = true;
            return Change::Repaint;
        }
        return Change::None;
    }
    return Change::None;
}

// Moves the focus one row up or down. `row` must be a node made by `buildRow`, as its parent is
// taken to be the list. The target may be outside the view and so not built yet; its id is
// therefore worked out from its key with the formula `buildRow` uses, and `reveal_` has the next
// layout scroll to it.
Change Frame::rowKey(int row, Key k) {
    const Node& list = nodes_[nodes_[row].parent];
    ListState& st = *list.list;
    const int target = std::clamp(nodes_[row].rowIndex + (k == Key::Up ? -1 : 1), 0,
                                  std::max(list.rowCount - 1, 0));
    focusVisible_ = true;
    // At either end the clamp gives the same row: of 10 rows, Down on index 9 asks for 10 and gets
    // 9. Nothing moves, but the focus is now shown.
    if (target == nodes_[row].rowIndex) return Change::Repaint;
    focus_ = parts::hashKey(list.id, parts::keyText(st.rowKey(target)));
    keepFocusInView_ = true;
    st.reveal_ = target;
    return Change::Rebuild;
}

// The nearest element from the focus upwards with a `copyText` decides, so a focused button in a
// row copies the row's text if it has none itself. If that text is empty, the search does not go
// on further up.
Change Frame::copyFocused() {
    for (int i = focusedIndex(); i >= 0; i = nodes_[i].parent) {
        if (!nodes_[i].copyText) continue;
        std::string text = nodes_[i].copyText();
        if (text.empty()) return Change::None;
        if (clipboard_) clipboard_->setText(text);
        if (onCopied) onCopied(text);
        return Change::Rebuild;
    }
    return Change::None;
}

// A key is offered to the open menu, then to a focused text field, then to a focused item, and
// then to the actions common to elements. What is left scrolls a list or a column.
Change Frame::key(Key k, Mods m) {
    if (menu_) return menuKey(k, m);
    const int focused = focusedIndex();
    if (focused >= 0 && nodes_[focused].kind == Kind::TextField && k != Key::Tab &&
        k != Key::Backtab && k != Key::Enter && k != Key::Escape)
        return fieldKey(nodes_[focused], k, m);
    if (focused >= 0 && nodes_[focused].item) {  // its own keys first
        ItemControl control(*this);
        if (std::optional<Change> c = nodes_[focused].item->key(control, nodes_[focused], k))
            return *c;
    }
    switch (k) {
        case Key::Copy:
            return copyFocused();
        case Key::Action:
            return actFocused();
        case Key::Menu: {
            if (focused < 0) return Change::None;
            const Rect& r = nodes_[focused].rect;
            return openMenuFor(focused, r.x + 16, r.y + r.h / 2);
        }
        case Key::Tab:
        case Key::Backtab: {
            // The order is worked out anew for each press from the rectangles of the last layout.
            // Hidden elements have no width and drop out.
            std::vector<int> focusable;
            for (std::size_t i = 0; i < nodes_.size(); ++i)
                if ((nodes_[i].clickable || nodes_[i].focusable) && nodes_[i].rect.w > 0 &&
                    inReach(static_cast<int>(i)))
                    focusable.push_back(static_cast<int>(i));
            if (focusable.empty()) return Change::None;
            // Reading order: by line, then left to right. A line is told by the middle of
            // an element, as controls of different heights share a row centred on it.
            std::stable_sort(focusable.begin(), focusable.end(), [&](int a, int b) {
                const Rect &ra = nodes_[a].rect, &rb = nodes_[b].rect;
                // Rounding makes the middles comparable: a control 20 high at y 10 and one 30 high
                // at y 5 both have their middle at 20 and count as one line.
                const float ma = std::round(ra.y + ra.h / 2), mb = std::round(rb.y + rb.h / 2);
                return ma != mb ? ma < mb : ra.x < rb.x;
            });
            int pos = -1;
            for (std::size_t i = 0; i < focusable.size(); ++i)
                if (nodes_[focusable[i]].id == focus_) pos = static_cast<int>(i);
            int n = static_cast<int>(focusable.size());
            // After a click the focus is set but not shown. The first Tab only shows where it is;
            // the next one moves it.
            if (!focusVisible_ && pos >= 0) {
                focusVisible_ = true;
                return Change::Repaint;
            }
            // Wraps at both ends. With no focused element in the list `pos` is -1, so Tab starts
            // at the first and Backtab at the last.
            pos = k == Key::Tab ? (pos + 1) % n : (pos <= 0 ? n - 1 : pos - 1);
            focus_ = nodes_[focusable[pos]].id;
            focusVisible_ = true;
            keepFocusInView_ = true;
            // The offset may have changed, and the rectangles with it; then a repaint alone would
            // show the old positions.
            return revealFocused() ? Change::Rebuild : Change::Repaint;
        }
        case Key::Enter:
        case Key::Space:
            if (focused >= 0 && nodes_[focused].rowIndex >= 0 && !nodes_[focused].clickable) {
                // A row presses what in it can be pressed, when something spans it.
                for (std::size_t i = static_cast<std::size_t>(focused) + 1; i < nodes_.size(); ++i) {
                    // Climbs from the node to see whether the row is among its ancestors, as it
                    // may be nested at any depth.
                    int up = nodes_[i].parent;
                    while (up >= 0 && up != focused) up = nodes_[up].parent;
                    if (up != focused) break;  // past the row's own nodes
                    // A button that opens a menu is not taken for the row's own action; the first
                    // other clickable element is.
                    if (nodes_[i].clickable && !nodes_[i].menuOnPress) {
                        clicks_.insert(nodes_[i].id);
                        return Change::Rebuild;
                    }
                }
                return Change::None;
            }
            if (focused < 0 || !nodes_[focused].clickable) return Change::None;
            focusVisible_ = true;
            if (nodes_[focused].menuOnPress) return openMenuUnder(focused);
            clicks_.insert(focus_);
            return Change::Rebuild;
        case Key::Up:
        case Key::Down:
            // On a row the arrows move the focus; anywhere else they go on to scroll.
            if (focused >= 0 && nodes_[focused].rowIndex >= 0) return rowKey(focused, k);
            break;
        default:
            break;
    }
    int list = -1;
    // The first list in the tree takes the scrolling keys, wherever the pointer is.
    for (std::size_t i = 0; i < nodes_.size() && list < 0; ++i)
        if (nodes_[i].kind == Kind::List) list = static_cast<int>(i);
    // A list that shows all its rows has nothing to scroll: a screen taller than the
    // window scrolls instead.
    if (list < 0 || nodes_[list].scrollbarThumb.h <= 0)
        if (Change c = scrollColumnKey(k); c != Change::None) return c;
    if (list < 0) return Change::None;
    ListState& st = *nodes_[list].list;
    // A tenth of the old view stays visible after a page step: a list 500 high moves by 450.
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
            // Rows out of view have no known height, so the end is reached through the estimate in
            // `setScrollFraction`; `placeList` then pulls the content down if this went too far.
            setScrollFraction(list, 1);
            break;
        default:
            return Change::None;
    }
    return Change::Rebuild;
}

// Scrolls the first column whose content was taller than its room at the last layout, when
// `placeScroll` set `overflow`. Returns None for a key that doesn't scroll, or when no column can,
// so that `key` goes on to the list.
Change Frame::scrollColumnKey(Key k) {
    for (const Node& n : nodes_) {
        if (!n.style.scroll || n.overflow <= 0) continue;
        float& off = scrolls_[n.id];
        const float page = std::max(kLineStep, n.rect.h * 0.9f);
        switch (k) {
            case Key::Up:
            case Key::Down:
                off += k == Key::Up ? -kLineStep : kLineStep;
                break;
            case Key::PageUp:
            case Key::PageDown:
                off += k == Key::PageUp ? -page : page;
                break;
            case Key::Home:
                off = 0;
                break;
            case Key::End:
                off = n.overflow;
                break;
            default:
                return Change::None;
        }
        keepFocusInView_ = false;
        return Change::Rebuild;  // held to the content at the next layout
    }
    return Change::None;
}

// Follows the element hovered at the last pointer move; if a rebuild has removed it, the arrow is
// shown.
Cursor Frame::cursor() const {
    int i = findById(hover_);
    if (i < 0) return Cursor::Arrow;
    if (nodes_[i].kind == Kind::TextField) return Cursor::IBeam;
    return nodes_[i].style.pointer ? Cursor::PointingHand : Cursor::Arrow;
}

}  // namespace meshdeck::ui

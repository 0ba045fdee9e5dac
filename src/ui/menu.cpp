// Menus: opened over an element that offers one (or under a menu button), laid out when
// opened, drawn over everything and kept across builds until an item is chosen or the menu
// is dismissed. A long menu has a filter field at its top, and one taller than the window
// scrolls.

#include <algorithm>
#include <cmath>

#include "platform/text.h"
#include "ui/frame.h"
#include "ui/frame_parts.h"

namespace meshdeck::ui {
namespace {

// Builds, filters, places, drives and paints the one popup menu a frame can hold in menu_. Opening
// measures the items once; after that selection, filtering and scrolling change only the indices
// in shown, selected and scroll, and layoutMenu turns those into rectangles. Painting and hit
// testing read these rectangles, so a change to shown or scroll has to be followed by layoutMenu.
// Indices passed between the functions refer to items, not to positions in shown, and -1 means no
// item. Most functions here dereference menu_ unchecked and need an open menu.
constexpr Insets kItemPadding{5, 12};
constexpr Insets kHeadingPadding{8, 12, 2};
constexpr float kMenuPadding = 4;
constexpr float kMenuMinWidth = 150;
constexpr float kFilteredMinWidth = 240;
constexpr float kCheckColumn = 18;  // room for a check item's mark
constexpr float kDetailGap = 12;
constexpr float kWindowMargin = 4;  // a menu keeps this far inside the window
constexpr float kHeadingSize = 11;
constexpr float kMinHeightBelow = 200;  // a menu opens under its button when this fits

// Layout and painting both take the padding from here, so a row's measured height and the place
// its text is drawn agree.
Insets paddingOf(const MenuItem& item) {
    return item.heading ? kHeadingPadding : kItemPadding;
}

}  // namespace

bool OpenMenu::choosable(int i) const {
    if (i < 0 || i >= static_cast<int>(items.size())) return false;
    const MenuItem& m = items[static_cast<std::size_t>(i)];
    return m.enabled && !m.heading;
}

// Climbs from the node through its parents and uses the nearest one that offers a menu. If that
// menu comes back empty nothing opens, and ancestors further up are not tried.
Change Frame::openMenuFor(int node, float x, float y) {
    for (int i = node; i >= 0; i = nodes_[i].parent) {
        if (!nodes_[i].menu) continue;
        OpenMenu m;
        m.items = nodes_[i].menu();
        if (m.items.empty()) return Change::None;
        // Derived from the owner's id, as the filter's id below is derived from this one, so
        // reopening the menu of the same element gives the same ids.
        m.id = parts::hashKey(nodes_[i].id, "menu");
        m.owner = nodes_[i].id;
        const Font font{theme_.fontSize, false}, small{kHeadingSize, true};
        for (const MenuItem& item : m.items) {
            // Labels and details are a server's or the daemon's words (an account, a city).
            m.labels.push_back(parts::layoutShown(measure_, item.label, item.heading ? small : font,
                                                  parts::kNoWidthLimit, true));
            // An item without a detail still gets an empty block, which keeps details parallel to
            // items; its zero width is what layout and painting test for.
            m.details.push_back(
                item.detail.empty()
                    ? TextBlock{}
                    : parts::layoutShown(measure_, item.detail, font, parts::kNoWidthLimit, true));
            // One checkable item is enough to reserve the mark column for the whole menu, so that
            // item labels line up.
            m.checks |= item.checked.has_value();
        }
        if (m.items.size() > kMenuFilterAfter) {  // a filter field, with the typing in it
            Node field;
            field.kind = Kind::TextField;
            field.id = parts::hashKey(m.id, "filter");
            field.text = "Filter";
            field.focusable = true;
            field.style.padding = Insets{5, 8};
            // The editing state lives in fields_ under the filter's id and is reset here, so
            // typing from an earlier opening does not carry over.
            field.field = &fields_[field.id];
            *field.field = EditState{};
            field.block = measure_.layout(field.text, Font{theme_.fontSize, false},
                                          parts::kNoWidthLimit, true);
            m.filter = std::move(field);
        }
        // Everything is shown at first, headings included; filterMenu replaces this list once the
        // filter text changes.
        for (std::size_t k = 0; k < m.items.size(); ++k) m.shown.push_back(static_cast<int>(k));
        menu_ = std::move(m);
        menuOriginX_ = x;
        menuOriginY_ = y;
        // Starting from -1 with a forward step picks the first item that can be chosen. This and
        // layoutMenu work on *menu_, so they come after the menu and its origin are stored.
        selectMenuItem(-1, 1);
        layoutMenu();
        ++generation_;  // readers of the tree see the menu
        return Change::Repaint;
    }
    return Change::None;
}

// Recomputes every rectangle from the measured blocks, shown, scroll and the requested origin. It
// measures no text, so it can run on each selection move.
void Frame::layoutMenu() {
    OpenMenu& m = *menu_;
    float w = m.filter ? kFilteredMinWidth : kMenuMinWidth;
    const float marks = m.checks ? kCheckColumn : 0;
    // The width covers all items, not just those shown, so the menu does not change width while
    // the filter narrows the list.
    for (std::size_t k = 0; k < m.items.size(); ++k) {
        float itemW = m.labels[k].width + paddingOf(m.items[k]).horizontal() + marks;
        if (m.details[k].width > 0) itemW += kDetailGap + m.details[k].width;
        w = std::max(w, itemW);
    }
    // Height, unlike width, counts only the shown rows, so filtering shortens the menu.
    m.contentHeight = 0;
    for (int k : m.shown)
        m.contentHeight += m.labels[static_cast<std::size_t>(k)].height +
                           paddingOf(m.items[static_cast<std::size_t>(k)]).vertical();
    const float fieldH = m.filter ? m.filter->block.lineHeight + m.filter->style.padding.vertical() : 0;
    const float top = m.filter ? fieldH + kMenuPadding : 0;
    w += 2 * kMenuPadding;
    // Kept inside the window: under where it was asked for while there is room for a good
    // part of it there (it scrolls), else moved up; never taller than the window, nor
    // sticking out to the right.
    const Rect& all = nodes_[0].rect;
    const float room = std::max(0.f, all.h - 2 * kWindowMargin);
    const float below = all.bottom() - kWindowMargin - menuOriginY_;
    float h = std::min(room, m.contentHeight + top + 2 * kMenuPadding);
    // In a window 600 high starting at 0, a menu wanting 300 and asked for at y 300 has 296 below
    // it, enough to stay there and shrink to 296. Asked for at y 450 it has only 146, less than
    // 200, so it keeps its 300 and the next lines move it up to 296.
    if (h > below && below >= std::min(h, kMinHeightBelow)) h = below;
    const float x = std::max(all.x, std::min(menuOriginX_, all.right() - w));
    const float y = std::max(all.y + kWindowMargin, std::min(menuOriginY_, all.bottom() - h - kWindowMargin));
    m.rect = Rect{std::round(x), std::round(y), w, h};
    if (m.filter)
        m.filter->rect = Rect{m.rect.x + kMenuPadding, m.rect.y + kMenuPadding, w - 2 * kMenuPadding, fieldH};
    m.view = Rect{m.rect.x + kMenuPadding, m.rect.y + kMenuPadding + top, w - 2 * kMenuPadding,
                  std::max(0.f, h - top - 2 * kMenuPadding)};
    // Callers may push scroll past either end; it is limited here, once the view's height is known
    // and before the rows are placed.
    m.scroll = std::clamp(m.scroll, 0.f, std::max(0.f, m.contentHeight - m.view.h));
    // Items filtered out keep an empty rectangle, so itemRects can be indexed by item just as
    // labels and details are.
    m.itemRects.assign(m.items.size(), Rect{});
    float at = m.view.y - m.scroll;
    for (int k : m.shown) {
        const auto i = static_cast<std::size_t>(k);
        const float ih = m.labels[i].height + paddingOf(m.items[i]).vertical();
        m.itemRects[i] = Rect{m.view.x, at, m.view.w, ih};
        at += ih;
    }
}

// Rebuilds shown from the typed text, ignoring case and surrounding spaces. Items with an empty
// filterText stay whatever is typed, and an empty needle keeps every item.
void Frame::filterMenu() {
    OpenMenu& m = *menu_;
    const std::string needle = foldCase(trimSpace(m.filter->field->text));
    std::vector<int> shown;
    int heading = -1;  // the group's heading, shown before its first item that is
    bool headingShown = false;
    for (std::size_t k = 0; k < m.items.size(); ++k) {
        const MenuItem& item = m.items[k];
        if (item.heading) {
            heading = static_cast<int>(k);
            headingShown = false;
            continue;
        }
        if (!item.filterText.empty() && !needle.empty() &&
            foldCase(item.filterText).find(needle) == std::string::npos)
            continue;
        // A heading is held back until an item with filterText in its group passes, so a group
        // with no matches leaves no heading behind. Items without filterText do not bring the
        // heading in.
        if (heading >= 0 && !headingShown && !item.filterText.empty()) {
            shown.push_back(heading);
            headingShown = true;
        }
        shown.push_back(static_cast<int>(k));
    }
    m.shown = std::move(shown);
    m.scroll = 0;
    // The previous selection may have been filtered out, so selection returns to the first item
    // that can be chosen, and Enter takes the top match.
    selectMenuItem(-1, 1);
    layoutMenu();
    ++generation_;
}

// Moves through shown from the given item, skipping headings and disabled items and wrapping at
// the ends. An item that is not shown, or -1, starts at the first row for a forward step and at
// the last for a backward one.
void Frame::selectMenuItem(int from, int step) {
    OpenMenu& m = *menu_;
    const int n = static_cast<int>(m.shown.size());
    int pos = -1;  // the selected item's place among those shown
    for (int k = 0; k < n; ++k)
        if (m.shown[static_cast<std::size_t>(k)] == from) pos = k;
    // At most one pass over the rows, so a menu with nothing to choose ends with selected at -1
    // instead of looping.
    for (int tries = 0; tries < n; ++tries) {
        // Adding n keeps the remainder from going negative: with 5 rows, stepping back from 0
        // gives (0 - 1 + 5) % 5 = 4.
        pos = pos < 0 ? (step > 0 ? 0 : n - 1) : (pos + step + n) % n;
        if (m.choosable(m.shown[static_cast<std::size_t>(pos)])) {
            m.selected = m.shown[static_cast<std::size_t>(pos)];
            return;
        }
    }
    m.selected = -1;
}

// Scrolls by just the amount the selected row sticks out of the view, then lays out again because
// the row rectangles include the scroll offset.
void Frame::revealMenuItem() {
    OpenMenu& m = *menu_;
    if (m.selected < 0) return;
    const Rect& r = m.itemRects[static_cast<std::size_t>(m.selected)];
    if (r.y < m.view.y) m.scroll -= m.view.y - r.y;
    if (r.bottom() > m.view.bottom()) m.scroll += r.bottom() - m.view.bottom();
    layoutMenu();
}

int Frame::menuItemAt(float x, float y) const {
    const OpenMenu& m = *menu_;
    // Rows scrolled partly out have rectangles reaching past the view, for instance over the
    // filter field, so the view is tested first.
    if (!m.view.contains(x, y)) return -1;
    for (int k : m.shown)
        if (m.itemRects[static_cast<std::size_t>(k)].contains(x, y)) return k;
    return -1;
}

// Destroys the items along with the menu, so references into *menu_ must not be used afterwards.
void Frame::closeMenu() {
    menu_.reset();
    ++generation_;
}

Change Frame::openMenuUnder(int button) {
    const Rect& r = nodes_[button].rect;
    return openMenuFor(button, r.x, r.bottom() + 2);
}

Change Frame::activateMenuItem(int item) {
    if (!menu_ || !menu_->choosable(item)) return Change::None;
    // Moved out before the menu closes, since closing destroys the items; the menu is then already
    // gone when the item's callback runs.
    MenuItem chosen = std::move(menu_->items[static_cast<std::size_t>(item)]);
    closeMenu();
    // Text to copy takes precedence: an item that has both copy and run only copies.
    if (!chosen.copy.empty()) {
        if (clipboard_) clipboard_->setText(chosen.copy);
        if (onCopied) onCopied(chosen.copy);
    } else if (chosen.run) {
        chosen.run();
    }
    return Change::Rebuild;
}

Change Frame::menuKey(Key k, Mods mods) {
    OpenMenu& m = *menu_;
    auto moved = [&](int from, int step) {
        selectMenuItem(from, step);
        revealMenuItem();
        return Change::Repaint;
    };
    switch (k) {
        case Key::Up:
        case Key::Backtab:
            return moved(m.selected, -1);
        case Key::Down:
        case Key::Tab:
            return moved(m.selected, 1);
        case Key::PageUp:
        case Key::PageDown: {
            // A view's height on: the item there, or the nearest one that can be chosen.
            const float step = std::max(m.view.h - 20, 20.f) * (k == Key::PageUp ? -1 : 1);
            // With nothing selected the page is measured from the top of the view.
            const Rect& from = m.selected >= 0 ? m.itemRects[static_cast<std::size_t>(m.selected)] : m.view;
            int target = m.selected;
            for (int i : m.shown) {
                const Rect& r = m.itemRects[static_cast<std::size_t>(i)];
                if (!m.choosable(i)) continue;
                // Rows run top to bottom, so PageDown keeps overwriting target and ends on the
                // last row within reach, while PageUp stops at the first one. If no row qualifies
                // the selection stays.
                if (k == Key::PageDown ? r.y <= from.y + step : r.y >= from.y + step) {
                    target = i;
                    if (k == Key::PageUp) break;
                }
            }
            m.selected = target;
            revealMenuItem();
            return Change::Repaint;
        }
        case Key::Enter:
            return activateMenuItem(m.selected);
        case Key::Space:
            if (m.filter) break;  // typed into the filter
            return activateMenuItem(m.selected);
        case Key::Escape:
            closeMenu();
            return Change::Repaint;
        default:
            break;
    }
    if (m.filter) {  // the other keys edit the filter
        const std::string before = m.filter->field->text;
        Change c = fieldKey(*m.filter, k, mods);
        // Cursor movements leave the text as it was, and refiltering then would needlessly reset
        // the selection and scroll.
        if (m.filter->field->text != before) filterMenu();
        return c == Change::None ? Change::None : Change::Repaint;
    }
    // Reached only without a filter; with one, Home and End go to the text field. Starting from -1
    // makes these land on the first or last item that can be chosen.
    if (k == Key::Home) return moved(-1, 1);
    if (k == Key::End) return moved(-1, -1);
    return Change::None;  // the menu has the keyboard while it is open
}

void Frame::paintMenu(Painter& p) const {
    const Theme& t = theme_;
    const OpenMenu& m = *menu_;
    p.fillRect(m.rect, t.background, 6);
    p.strokeRect(m.rect, t.border, 1, 6);
    if (m.filter) paintField(p, *m.filter);
    const Font font{t.fontSize, false}, small{kHeadingSize, true};
    const float marks = m.checks ? kCheckColumn : 0;
    p.pushClip(m.view);
    for (int k : m.shown) {
        const auto i = static_cast<std::size_t>(k);
        const Rect& r = m.itemRects[i];
        // Rows wholly outside the view are skipped; the clip trims those that are partly inside.
        if (r.bottom() < m.view.y || r.y > m.view.bottom()) continue;
        const MenuItem& item = m.items[i];
        const Insets pad = paddingOf(item);
        if (k == m.selected) p.fillRect(r, t.controlHover, 4);
        const Color color = item.enabled && !item.heading ? t.text : t.muted;
        const Rect inner{r.x + pad.left, r.y + pad.top, r.w - pad.horizontal(), r.h - pad.vertical()};
        if (item.checked.value_or(false))
            p.text(inner, measure_.layout("✓", font, parts::kNoWidthLimit, true), font, color, false);
        // Headings start at the left edge, ignoring the mark column that shifts the other labels.
        const float labelX = inner.x + (item.heading ? 0 : marks);
        p.text(Rect{labelX, inner.y, m.labels[i].width + 1, inner.h}, m.labels[i],
               item.heading ? small : font, color, false);
        if (m.details[i].width > 0)
            p.text(Rect{labelX + m.labels[i].width + kDetailGap, inner.y, m.details[i].width + 1, inner.h},
                   m.details[i], font, t.muted, false);
    }
    p.popClip();
    // The half-unit margin ignores rounding differences and also keeps the divisor below above
    // zero.
    if (m.contentHeight > m.view.h + 0.5f) {  // where the view is in the list
        const float thumbH = std::max(20.f, m.view.h * m.view.h / m.contentHeight);
        // With a view of 200 over 1000 of content the thumb is 40 high; scrolled 400 of the
        // possible 800, it sits 80 down, halfway along its 160 of travel.
        const float y = m.view.y + (m.view.h - thumbH) * m.scroll / (m.contentHeight - m.view.h);
        p.fillRect(Rect{m.rect.right() - kMenuPadding - 4, y, 3, thumbH}, t.scrollbar, 2);
    }
}

Node* Frame::editingNode() {
    // An open menu hides the focused field from editing, even when the menu has no filter of its
    // own.
    if (menu_) return menu_->filter ? &*menu_->filter : nullptr;
    const int i = focusedIndex();
    return i >= 0 && nodes_[i].kind == Kind::TextField ? &nodes_[i] : nullptr;
}

// Runs the action of the focused node or, if it has none, of its nearest ancestor with one.
Change Frame::actFocused() {
    for (int i = focusedIndex(); i >= 0; i = nodes_[i].parent) {
        if (!nodes_[i].action) continue;
        auto act = nodes_[i].action;  // it may start a build, which replaces the nodes
        act();
        return Change::Rebuild;
    }
    return Change::None;
}

}  // namespace meshdeck::ui

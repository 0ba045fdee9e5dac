// The text field: its geometry, painting and keys. The editing itself is ui/textedit.

#include <algorithm>
#include <cmath>

#include "platform/text.h"
#include "ui/frame.h"
#include "ui/frame_parts.h"

namespace meshdeck::ui {

float Frame::textWidth(std::string_view text, Font font) const {
    if (text.empty()) return 0;
    // Without a width limit the text is not elided, so the result is its full width.
    return measure_.layout(text, font, parts::kNoWidthLimit, true).width;
}

// Positions are first measured from the start of the text and then shifted by the origin. Although
// const, this updates the field's scroll, so both painting and asking for the caret's place bring
// the caret into view.
Frame::FieldGeometry Frame::fieldGeometry(const Node& n) const {
    const EditState& e = *n.field;
    const Font font = fontOf(n);
    const Insets& pad = n.style.padding;
    FieldGeometry g;
    g.inner =
        Rect{n.rect.x + pad.left, n.rect.y + pad.top, std::max(0.f, n.rect.w - pad.horizontal()),
             std::max(0.f, n.rect.h - pad.vertical())};
    const std::string shown = e.shown();
    g.shown = measure_.layout(shown, font, parts::kNoWidthLimit, true);
    // Widths come from the shown form of the text, not from its stored characters, so they fit
    // what is drawn for a masked secret as well.
    const float beforeCaret = textWidth(e.shownPrefix(e.caret), font);
    g.preFrom = beforeCaret;
    g.preTo = beforeCaret + textWidth(e.shownPreedit(), font);
    float caret = beforeCaret + textWidth(e.shownPreedit(e.preeditCaret), font);
    // Scroll as little as keeps the caret inside; the scroll is the field's own state.
    float& scroll = n.field->scroll;
    // With an inner width of 100, a caret at 130 scrolls to 31 and stands at 99, leaving one pixel
    // for its own width. Moving it back to 20 scrolls to 20. The clamp then removes scroll that a
    // shortened text no longer needs.
    if (caret - scroll > g.inner.w - 1) scroll = caret - g.inner.w + 1;
    if (caret < scroll) scroll = caret;
    scroll = std::clamp(scroll, 0.f, std::max(0.f, g.shown.width - g.inner.w + 1));
    g.origin = g.inner.x - scroll;
    g.caret = g.origin + caret;
    if (e.hasSelection()) {
        // Offsets count only the committed text, while the composition is drawn at the caret and
        // pushes the rest to the right. With a composition 25 wide, an offset beyond the caret
        // measured at 60 lands at 85.
        auto at = [&](std::size_t off) {
            float x = textWidth(e.shownPrefix(off), font);
            return g.origin + (off > e.caret ? x + (g.preTo - g.preFrom) : x);
        };
        g.selFrom = at(e.selectionStart());
        g.selTo = at(e.selectionEnd());
    }
    g.preFrom += g.origin;
    g.preTo += g.origin;
    return g;
}

// Uses the scroll left by the last fieldGeometry(), so x is matched against the text as it was
// last placed. The result is an offset into the stored text, not into its masked form.
std::size_t Frame::offsetAt(const Node& field, float x) const {
    const std::string_view text = field.field->text;
    const Font font = fontOf(field);
    const float origin = field.rect.x + field.style.padding.left - field.field->scroll;
    // The grapheme boundary nearest to x: the prefixes' widths grow with their length, so
    // a binary search measures a handful of them, not every one.
    const std::vector<std::size_t> bounds = graphemeBoundaries(text);
    auto widthTo = [&](std::size_t k) {
        return textWidth(field.field->shownPrefix(bounds[k]), font);
    };
    // Needs at least one boundary, since size() - 1 would wrap around on an empty vector.
    std::size_t lo = 0, hi = bounds.size() - 1;  // widthTo(lo) <= x - origin < widthTo(hi)
    if (widthTo(hi) <= x - origin) return bounds[hi];
    // For prefix widths 0, 10, 20, 30, 40 and a distance of 27, the search ends with lo at 20 and
    // hi at 30; 27 is nearer to 30, so that boundary is returned. A tie goes to the left one, and
    // a point before the text gives the first.
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        (widthTo(mid) <= x - origin ? lo : hi) = mid;
    }
    return x - origin - widthTo(lo) <= widthTo(hi) - (x - origin) ? bounds[lo] : bounds[hi];
}

void Frame::paintField(Painter& p, const Node& n) const {
    const Theme& t = theme_;
    const Style& s = n.style;
    // A menu's filter has the keyboard while the menu is open.
    const bool focused = menu_ ? menu_->filter && n.id == menu_->filter->id : n.id == focus_;
    p.fillRect(n.rect, s.background.value_or(t.background), 6);
    p.strokeRect(n.rect, focused ? t.focus : t.border, focused ? 2 : 1, 6);
    const FieldGeometry g = fieldGeometry(n);
    const EditState& e = *n.field;
    const Font font = fontOf(n);
    p.pushClip(g.inner);
    // A composition alone already hides the placeholder, although the text is still empty.
    if (e.text.empty() && e.preedit.empty()) {
        p.text(g.inner, n.block, font, t.muted, false);
    } else {
        // Painted before the text, so that the letters stay on top of the highlight.
        if (e.hasSelection()) {
            Color sel = t.focus;
            sel.a = 0x55;
            p.fillRect(Rect{g.selFrom, g.inner.y, g.selTo - g.selFrom, g.inner.h}, sel, 0);
        }
        p.text(Rect{g.origin, g.inner.y, g.shown.width + 1, g.inner.h}, g.shown, font,
               s.color.value_or(t.text), false);
        if (!e.preedit.empty())  // a composition in progress is underlined
            p.fillRect(Rect{g.preFrom, g.inner.y + g.shown.lineHeight - 1, g.preTo - g.preFrom, 1},
                       s.color.value_or(t.text), 0);
    }
    if (focused) p.fillRect(Rect{std::round(g.caret), g.inner.y, 1, g.inner.h}, t.text, 0);
    p.popClip();
}

const Node* Frame::editing() const {
    // Shares the lookup with the non-const callers; the result is handed out as const again.
    return const_cast<Frame*>(this)->editingNode();
}

std::optional<Rect> Frame::caretRect() const {
    const Node* n = editing();
    if (!n) return std::nullopt;
    const FieldGeometry g = fieldGeometry(*n);
    return Rect{g.caret, g.inner.y, 1, g.inner.h};
}

// The answer tells how much must be redone: moving the caret or selecting only repaints, while a
// changed text needs a build, because the owner receives it from Ctx::textField.
Change Frame::fieldKey(Node& field, Key k, Mods m) {
    EditState& e = *field.field;
    auto move = [&](Move mv) {
        moveCaret(e, mv, m.shift);
        return Change::Repaint;
    };
    auto edited = [](bool changed) { return changed ? Change::Rebuild : Change::None; };
    switch (k) {
        case Key::Left:
            return move(m.ctrl ? Move::WordLeft : Move::Left);
        case Key::Right:
            return move(m.ctrl ? Move::WordRight : Move::Right);
        case Key::Home:
            return move(Move::Home);
        case Key::End:
            return move(Move::End);
        case Key::Backspace:
        case Key::Delete:
            return edited(eraseText(e, k == Key::Delete, m.ctrl));
        case Key::SelectAll:
            selectAll(e);
            return Change::Repaint;
        case Key::Copy:
        case Key::Cut:
            if (!e.hasSelection() || e.secret) return Change::None;  // a secret stays in
            if (clipboard_) clipboard_->setText(std::string(e.selected()));
            // The selection is known to exist here, so the erase has a range to remove.
            return k == Key::Cut ? edited(eraseText(e, false, false)) : Change::None;
        case Key::Paste:
            return clipboard_ ? edited(insertText(e, clipboard_->text())) : Change::None;
        case Key::Down: {
            // The node does not know its own index, so it is found again by id.
            int self = findById(field.id);
            return focusFirstRowAfter(self);
        }
        default:
            return Change::None;
    }
}

Change Frame::typed(std::string_view text) {
    Node* n = editingNode();
    if (!n || !insertText(*n->field, text)) return Change::None;
    // With a menu open the typing goes to its filter, whose items are narrowed right here; no view
    // has to learn the text, so a repaint is enough.
    if (!menu_) return Change::Rebuild;
    filterMenu();
    return Change::Repaint;
}

Change Frame::compose(std::string_view preedit, std::size_t caretInPreedit,
                      std::string_view commit) {
    Node* n = editingNode();
    if (!n) return Change::None;
    EditState& e = *n->field;
    // The committed text goes in first, at the caret, and the new composition then replaces the
    // old one at the caret's new place.
    bool changed = !commit.empty() && insertText(e, commit);
    e.preedit.assign(preedit);
    // Keeps the caret within the composition: 9 in one of 4 bytes becomes 4.
    e.preeditCaret = std::min(caretInPreedit, e.preedit.size());
    if (changed && menu_) filterMenu();
    // An unfinished composition is not part of the text, so the owner is not told and nothing is
    // rebuilt for it.
    return changed && !menu_ ? Change::Rebuild : Change::Repaint;
}

void Frame::dropComposition(Id field) {
    // Uses find() because [] would create a state for an id that has none. Only the composition
    // goes; the text stays.
    if (auto it = fields_.find(field); it != fields_.end()) it->second.preedit.clear();
}

}  // namespace meshdeck::ui

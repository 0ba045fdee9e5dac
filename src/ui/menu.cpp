// The context menu: opened over an element that offers one, laid out once, drawn over
// everything and kept across builds until an item is chosen or it is dismissed.

#include <algorithm>
#include <cmath>

#include "ui/frame.h"
#include "ui/frame_parts.h"

namespace meshdeck::ui {
namespace {

constexpr Insets kItemPadding{5, 12};
constexpr float kMenuPadding = 4;
constexpr float kMenuMinWidth = 150;

}  // namespace

Change Frame::openMenuFor(int node, float x, float y) {
    for (int i = node; i >= 0; i = nodes_[i].parent) {
        if (!nodes_[i].menu) continue;
        OpenMenu m;
        m.items = nodes_[i].menu();
        if (m.items.empty()) return Change::None;
        m.id = parts::hashKey(nodes_[i].id, "menu");
        const Font font{theme_.fontSize, false};
        float w = kMenuMinWidth, h = 0;
        for (const MenuItem& item : m.items) {
            m.labels.push_back(measure_.layout(item.label, font, parts::kNoWidthLimit, true));
            w = std::max(w, m.labels.back().width + kItemPadding.horizontal());
            h += m.labels.back().height + kItemPadding.vertical();
        }
        w += 2 * kMenuPadding;
        h += 2 * kMenuPadding;
        // Kept inside the window: moved left or up by what would stick out.
        const Rect& all = nodes_[0].rect;
        x = std::max(all.x, std::min(x, all.right() - w));
        y = std::max(all.y, std::min(y, all.bottom() - h));
        m.rect = Rect{std::round(x), std::round(y), w, h};
        float top = m.rect.y + kMenuPadding;
        for (const TextBlock& label : m.labels) {
            const float ih = label.height + kItemPadding.vertical();
            m.itemRects.push_back(Rect{m.rect.x + kMenuPadding, top, w - 2 * kMenuPadding, ih});
            top += ih;
        }
        menu_ = std::move(m);
        ++generation_;  // readers of the tree see the menu
        return Change::Repaint;
    }
    return Change::None;
}

void Frame::closeMenu() {
    menu_.reset();
    ++generation_;
}

Change Frame::openMenuUnder(int button) {
    const Rect& r = nodes_[button].rect;
    return openMenuFor(button, r.x, r.bottom() + 2);
}

Change Frame::activateMenuItem(int item) {
    if (!menu_ || item < 0 || item >= static_cast<int>(menu_->items.size())) return Change::None;
    MenuItem chosen = std::move(menu_->items[static_cast<std::size_t>(item)]);
    closeMenu();
    if (!chosen.copy.empty()) {
        if (clipboard_) clipboard_->setText(chosen.copy);
        if (onCopied) onCopied(chosen.copy);
    } else if (chosen.run) {
        chosen.run();
    }
    return Change::Rebuild;
}

Change Frame::menuKey(Key k) {
    const int count = static_cast<int>(menu_->items.size());
    int& sel = menu_->selected;
    switch (k) {
        case Key::Up:
        case Key::Backtab:
            sel = sel <= 0 ? count - 1 : sel - 1;
            return Change::Repaint;
        case Key::Down:
        case Key::Tab:
            sel = (sel + 1) % count;
            return Change::Repaint;
        case Key::Home:
            sel = 0;
            return Change::Repaint;
        case Key::End:
            sel = count - 1;
            return Change::Repaint;
        case Key::Enter:
        case Key::Space:
            return activateMenuItem(sel);
        case Key::Escape:
            closeMenu();
            return Change::Repaint;
        default:
            return Change::None;  // the menu has the keyboard while it is open
    }
}

void Frame::paintMenu(Painter& p) const {
    const Theme& t = theme_;
    const OpenMenu& m = *menu_;
    p.fillRect(m.rect, t.background, 6);
    p.strokeRect(m.rect, t.border, 1, 6);
    const Font font{t.fontSize, false};
    for (std::size_t i = 0; i < m.items.size(); ++i) {
        const Rect& r = m.itemRects[i];
        if (static_cast<int>(i) == m.selected) p.fillRect(r, t.controlHover, 4);
        p.text(Rect{r.x + kItemPadding.left, r.y + kItemPadding.top,
                    r.w - kItemPadding.horizontal(), r.h - kItemPadding.vertical()},
               m.labels[i], font, t.text, false);
    }
}

}  // namespace meshdeck::ui

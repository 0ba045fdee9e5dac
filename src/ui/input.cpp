// Input: pointer and keyboard events become clicks, hover, focus and scrolling.

#include <algorithm>

#include "ui/frame.h"

namespace meshdeck::ui {
namespace {

constexpr float kLineStep = 40;

}  // namespace

int Frame::hit(float x, float y, bool clickableOnly) const {
    for (int i = static_cast<int>(nodes_.size()) - 1; i >= 0; --i) {
        const Node& n = nodes_[i];
        if (clickableOnly && !n.clickable) continue;
        if (n.rect.contains(x, y) && n.clip.contains(x, y)) return i;
    }
    return -1;
}

int Frame::findById(Id id) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].id == id) return static_cast<int>(i);
    return -1;
}

int Frame::listAt(float x, float y) const {
    for (int i = static_cast<int>(nodes_.size()) - 1; i >= 0; --i)
        if (nodes_[i].kind == Kind::List && nodes_[i].rect.contains(x, y)) return i;
    return -1;
}

Change Frame::pointerMove(float x, float y) {
    if (dragList_) {
        int l = findById(dragList_);
        if (l < 0) return Change::None;
        const Node& n = nodes_[l];
        float span = n.rect.h - n.scrollbarThumb.h;
        if (span <= 0) return Change::None;
        setScrollFraction(l, (y - dragGrab_ - n.rect.y) / span);
        return Change::Rebuild;
    }
    int h = hit(x, y, true);
    Id id = h >= 0 ? nodes_[h].id : 0;
    if (id == hover_) return Change::None;
    hover_ = id;
    return Change::Repaint;
}

Change Frame::pointerPress(float x, float y) {
    focusVisible_ = false;
    int l = listAt(x, y);
    if (l >= 0 && nodes_[l].scrollbarTrack.contains(x, y)) {
        const Node& n = nodes_[l];
        dragList_ = n.id;
        if (n.scrollbarThumb.contains(x, y)) {
            dragGrab_ = y - n.scrollbarThumb.y;
            return Change::Repaint;
        }
        dragGrab_ = n.scrollbarThumb.h / 2;  // a press on the track jumps there
        return pointerMove(x, y);
    }
    int h = hit(x, y, true);
    pressed_ = h >= 0 ? nodes_[h].id : 0;
    return Change::Repaint;
}

Change Frame::pointerRelease(float x, float y) {
    if (dragList_) {
        dragList_ = 0;
        return Change::Repaint;
    }
    int h = hit(x, y, true);
    Id id = h >= 0 ? nodes_[h].id : 0;
    Id was = pressed_;
    pressed_ = 0;
    if (id != 0 && id == was) {
        clicks_.insert(id);
        focus_ = id;
        return Change::Rebuild;
    }
    return Change::Repaint;
}

Change Frame::pointerLeave() {
    if (!hover_ && !pressed_) return Change::None;
    hover_ = 0;
    return Change::Repaint;
}

Change Frame::wheel(float x, float y, float dy) {
    int l = listAt(x, y);
    if (l < 0 || dy == 0) return Change::None;
    nodes_[l].list->scrollBy(dy);
    return Change::Rebuild;
}

Change Frame::key(Key k) {
    std::vector<int> focusable;
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].clickable && nodes_[i].rect.w > 0) focusable.push_back(static_cast<int>(i));
    switch (k) {
        case Key::Tab:
        case Key::Backtab: {
            if (focusable.empty()) return Change::None;
            std::sort(focusable.begin(), focusable.end(), [&](int a, int b) {
                const Rect &ra = nodes_[a].rect, &rb = nodes_[b].rect;
                return ra.y != rb.y ? ra.y < rb.y : ra.x < rb.x;  // reading order
            });
            int pos = -1;
            for (std::size_t i = 0; i < focusable.size(); ++i)
                if (nodes_[focusable[i]].id == focus_) pos = static_cast<int>(i);
            int n = static_cast<int>(focusable.size());
            if (!focusVisible_ && pos >= 0) {
                focusVisible_ = true;
                return Change::Repaint;
            }
            pos = k == Key::Tab ? (pos + 1) % n : (pos <= 0 ? n - 1 : pos - 1);
            focus_ = nodes_[focusable[pos]].id;
            focusVisible_ = true;
            return Change::Repaint;
        }
        case Key::Enter:
        case Key::Space:
            if (!focus_ || findById(focus_) < 0) return Change::None;
            clicks_.insert(focus_);
            focusVisible_ = true;
            return Change::Rebuild;
        default:
            break;
    }
    int list = -1;
    for (std::size_t i = 0; i < nodes_.size() && list < 0; ++i)
        if (nodes_[i].kind == Kind::List) list = static_cast<int>(i);
    if (list < 0) return Change::None;
    ListState& st = *nodes_[list].list;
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
            setScrollFraction(list, 1);
            break;
        default:
            return Change::None;
    }
    return Change::Rebuild;
}

Cursor Frame::cursor() const {
    int i = findById(hover_);
    return i >= 0 && nodes_[i].style.pointer ? Cursor::PointingHand : Cursor::Arrow;
}

}  // namespace meshdeck::ui

#pragma once

#include <QAccessible>
#include <QString>

#include <unordered_map>

#include "ui/accessibility.h"

namespace meshdeck::ui::qt {

class Window;

// A window's element tree on the accessibility bus, through Qt's AT-SPI bridge. Nothing
// of it exists until assistive technology asks: an interface is made for an element when
// a reader first reaches it, and keeps the element's id, so it outlives rebuilds; an
// element that is gone has its interface invalidated and dropped.
class WindowAccessibility {
  public:
    explicit WindowAccessibility(Window& window) : window_(window) {}
    ~WindowAccessibility();
    WindowAccessibility(const WindowAccessibility&) = delete;
    WindowAccessibility& operator=(const WindowAccessibility&) = delete;

    // After a build or an input event, while a reader listens: tells it what changed
    // (names, children, elements gone, the focus).
    void sync();

    const AccessibleTree& tree();
    int indexOf(Id id);
    // The element's interface, made when first asked for.
    QAccessibleInterface* interfaceAt(int index);
    QAccessibleInterface* windowInterface() const;
    Window& window() const { return window_; }

  private:
    void retell();
    static void send(QAccessibleInterface* iface, QAccessible::Event type);

    Window& window_;
    AccessibleTree tree_;
    std::unordered_map<Id, int> index_;  // element id → position in tree_
    std::uint64_t generation_ = 0;       // of the frame build tree_ was taken from
    std::unordered_map<Id, QAccessible::Id> handedOut_;
    Id focus_ = 0;
    bool telling_ = false;
};

// Lets assistive technology find the windows, and the application under `displayName`
// (when given). Call before the application object is made; windows call it too.
void installAccessibility(const QString& displayName);

}  // namespace meshdeck::ui::qt

#pragma once

#include <chrono>
#include <functional>

namespace meshdeck::ui {

// Keyboard commands the window recognises for its content: Back (Alt+Left, Backspace
// outside a text field), Dismiss (Escape: what the screen has set, such as a filter, else
// Back), Refresh (F5, Ctrl+R), Open1 to Open4 (Ctrl+1 to Ctrl+4: the services' screens,
// then the map's), Find (Ctrl+F, and "/" outside a text field), Settings (Ctrl+,). Ctrl+Q
// and Ctrl+W close the window itself.
enum class Command { Back, Dismiss, Refresh, Open1, Open2, Open3, Open4, Find, Settings };

// What background work may ask of the window, from any thread.
class WindowHost {
  public:
    virtual ~WindowHost() = default;
    // Runs `task` on the UI thread; dropped silently once the event loop has stopped.
    virtual void post(std::function<void()> task) = 0;
    // On the UI thread: the content changed, build the element tree again.
    virtual void contentChanged() = 0;
    // On the UI thread: runs `task` on the UI thread after `delay` (when something will
    // have changed by then), replacing any wake-up asked for before; none with a negative
    // delay.
    virtual void wakeAfter(std::chrono::milliseconds, std::function<void()>) {}
    // The same with a second timer of its own, for a short-lived message.
    virtual void expireAfter(std::chrono::milliseconds, std::function<void()>) {}
};

}  // namespace meshdeck::ui

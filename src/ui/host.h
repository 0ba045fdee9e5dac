#pragma once

#include <functional>

namespace meshdeck::ui {

// What background work may ask of the window, from any thread.
class WindowHost {
  public:
    virtual ~WindowHost() = default;
    // Runs `task` on the UI thread; dropped silently once the event loop has stopped.
    virtual void post(std::function<void()> task) = 0;
    // On the UI thread: the content changed, build the element tree again.
    virtual void contentChanged() = 0;
};

}  // namespace meshdeck::ui

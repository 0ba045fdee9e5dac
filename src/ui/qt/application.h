#pragma once

#include <functional>

namespace meshdeck::ui::qt {

struct AppIdentity {
    const char* displayName;  // shown by the desktop entry, not in window titles
    const char* version;
    const char* id;  // the desktop file name and the window's application id
};

// Runs the toolkit's event loop on the calling (main) thread and calls `whenReady` once
// when it is ready. The loop quits when the last window closes and on SIGINT or SIGTERM;
// `beforeQuit` runs then, on the UI thread. Returns 0, or 1 after printing one dated line
// to standard error when the loop cannot run (no display, for instance).
int runApplication(int argc, char** argv, const AppIdentity& id,
                   const std::function<void()>& whenReady, const std::function<void()>& beforeQuit);

// Runs `task` on the UI thread, from any thread; dropped when the loop is not running.
void postToUi(std::function<void()> task);

}  // namespace meshdeck::ui::qt

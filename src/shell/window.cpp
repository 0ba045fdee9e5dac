/*
 * Builds the main window around an app whose view and command it calls by reference, so the app
 * must outlive the window.
 */
#include "shell/window.h"

#include "desktop/portal.h"

namespace meshdeck {

std::unique_ptr<ui::qt::Window> openMainWindow(app& a) {
    auto window = std::make_unique<ui::qt::Window>(ui::qt::WindowOptions{
        .title = "Ops",
        .width = 440,
        .height = 560,
        .minWidth = 360,
        .minHeight = 400,
        .stateKey = "main",
        .view = [&a](ui::Ctx& c) { a.view(c); },
        .command = [&a](ui::Command cmd) { a.command(cmd); },
    });
    // Stays valid after the return, since only the unique_ptr moves.
    ui::qt::Window* w = window.get();
    new desktop::ColorSchemeWatcher([w](bool dark) { w->setTheme(ui::Theme::forScheme(dark)); }, w);
    w->restoreAndShow();
    return window;
}

}  // namespace meshdeck

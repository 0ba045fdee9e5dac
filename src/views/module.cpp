/*
 * Joins what the caller knows of a service's history with the range, expanded flag and incident
 * list its screen keeps between builds.
 */
#include "views/module.h"

namespace meshdeck {

historyPanel serviceScreen::panel(std::shared_ptr<const historyView> view, std::size_t index,
                                  Millis now, const verdict* latest) {
    if (!view) return historyPanel{};
    // The panel points at incidents_ and its callbacks capture `this`, so it must not outlive the
    // screen.
    return historyPanel{.view = std::move(view),
                        .service = index,
                        .incidents = &incidents_,
                        .now = now,
                        .range = range_,
                        .expanded = expanded_,
                        .choose =
                            [this](historyRange r) {
                                chooseRange(r);
                                // The list now holds another range's incidents, so the old scroll
                                // position means nothing.
                                incidents_.scrollToTop();
                            },
                        .expand = [this] { expanded_ = true; },
                        .latest = latest};
}

}  // namespace meshdeck

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "history/recorder.h"
#include "map/ways_in.h"
#include "platform/clock.h"
#include "ui/element.h"
#include "verdict/service.h"
#include "verdict/verdict.h"
#include "views/module.h"

namespace meshdeck {

// Muting notifications from "Settings…": until when they are muted (none: they are not), and
// what muting until a time (or, with none, resuming) asks for.
struct muteControl {
    std::optional<Time> until;
    std::function<void(std::optional<Time>)> set;
};
// The overview's "Ways in" line: the map it counts (none: no line), and where a press of it
// is answered.
struct waysInEntry {
    const waysIn* map = nullptr;
    bool* pressed = nullptr;
};

// 09:00 of the day after `now`'s, in the display zone.
Time nineTomorrow(const Time& now);

// The home screen: one health card per listed module from its verdict (`cards`, in the
// modules' order), each with its staleness
// line at `now` (`since`: the program's start; `periods`: how often each is polled).
// Answers the service whose card was clicked. With `setUp`, "Settings…" beside the title
// offers each service's set-up form; with `history`, each card has its last 24 hours at
// its foot, and what history has to say (a file set aside, history off) is the screen's
// last line. With `mute`, "Settings…" also mutes and resumes notifications, and the
// subtitle says until when they are muted. With `ways` holding a hostname, the "Ways in" line
// under the cards, above "Coming up".
std::optional<Service> overviewScreen(ui::Ctx& c, const ui::Theme& t,
                                      std::span<const serviceModule* const> modules,
                                      const std::vector<std::shared_ptr<const verdict>>& cards,
                                      const Time& now, const Time& since,
                                      std::function<void(Service)> setUp = {},
                                      const historyView* history = nullptr,
                                      const muteControl& mute = {}, const waysInEntry& ways = {});

}  // namespace meshdeck

#pragma once

#include <functional>
#include <optional>

#include "cloudflare/snapshot.h"
#include "history/recorder.h"
#include "platform/clock.h"
#include "tailscale/snapshot.h"
#include "ui/element.h"
#include "umami/snapshot.h"
#include "verdict/service.h"

namespace meshdeck {

// The home screen: one health card per service by its own rules, each with its staleness
// line at `now` (`since`: the program's start). Answers the service whose card was
// clicked. With `setUp`, "Settings…" beside the title offers each service's set-up form;
// with `history`, each card has its last 24 hours at its foot, and what history has to
// say (a file set aside, history off) is the screen's last line.
std::optional<Service> overviewScreen(ui::Ctx& c, const ui::Theme& t, const statusSnapshot& ts,
                                      const cfSnapshot& cf, const umamiSnapshot& um,
                                      const Time& now, const Time& since,
                                      std::function<void(Service)> setUp = {},
                                      const historyView* history = nullptr);

}  // namespace meshdeck

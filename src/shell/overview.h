#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "history/recorder.h"
#include "platform/clock.h"
#include "ui/element.h"
#include "verdict/service.h"
#include "verdict/verdict.h"

namespace meshdeck {

// The home screen: one health card per service from its verdict, each with its staleness
// line at `now` (`since`: the program's start; `periods`: how often each is polled).
// Answers the service whose card was clicked. With `setUp`, "Settings…" beside the title
// offers each service's set-up form; with `history`, each card has its last 24 hours at
// its foot, and what history has to say (a file set aside, history off) is the screen's
// last line.
std::optional<Service> overviewScreen(ui::Ctx& c, const ui::Theme& t,
                                      const std::array<std::shared_ptr<const verdict>, 3>& cards,
                                      const Time& now, const Time& since,
                                      std::function<void(Service)> setUp = {},
                                      const historyView* history = nullptr);

}  // namespace meshdeck

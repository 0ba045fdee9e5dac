#pragma once

#include <string>

#include <functional>
#include <memory>

#include "history/recorder.h"
#include "history/runs.h"
#include "ui/element.h"

namespace meshdeck {

// "2 min 15 s", "28 min", "45 s", "3 h 5 min", "2 d 4 h".
std::string spanText(Millis ms);
// "24 h · 99.3 % healthy · 30 d · 99.9 %", "—" for a period with nothing recorded.
std::string sharesLine(const serviceHistory& h);
// "Last 24 hours: 99.3 % healthy, 1 incident": the strip's name for assistive technology.
std::string stripName(const serviceHistory& h);
// "× Error · 14:03:10–14:05:25 · 2 min 15 s · failed to connect…", or for one still going
// "× Error · since 14:03:10 · …"; the times in the display zone, with the day when it is
// not today's.
std::string incidentLine(const incident& i, Millis now);
// "14:00–14:30 · × Error 2 min, ✓ Connected 28 min", or "… · nothing recorded".
std::string bucketTip(const serviceHistory& h, int bucket);

// The last 24 hours as a strip of half hours in the tones' badge colours; `compact` is
// the overview card's 4-px foot (not focusable). `tip` tells of one half hour.
void historyStrip(ui::Ctx& c, const serviceHistory& h, bool compact,
                  std::function<std::string(int)> tip = {});
// What a detail screen shows of its service's history (none: nothing, history not
// started): the summary, the list state of its incidents, and the time it is read at.
struct historyPanel {
    std::shared_ptr<const historyView> view;
    std::size_t service = 0;
    ui::ListState* incidents = nullptr;
    Millis now = 0;
};
// The strip, the shares line and the last incidents (each line a list item), under a
// detail screen's header.
void historySection(ui::Ctx& c, const ui::Theme& t, const historyPanel& panel);

}  // namespace meshdeck

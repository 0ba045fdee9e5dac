#pragma once

#include <string>

#include <functional>
#include <memory>

#include "history/recorder.h"
#include "history/runs.h"
#include "platform/clock.h"
#include "ui/element.h"
#include "verdict/verdict.h"

namespace meshdeck {

// The share of the judged time not failed, and of it with warnings when there was any:
// "98.8 % up · 12 % with warnings", "— up" with nothing judged. Every screen says it so.
std::string shareText(const serviceHistory& h);
// "7d · 98.8 % up · 2 incidents".
std::string sharesLine(const serviceHistory& h);
// "Last 24 hours: 99.3 % up, 1 incident": the strip's name for assistive technology.
std::string stripName(const serviceHistory& h);
// "× Error · 14:03:10–14:05:25 · 2 min 15 s · failed to connect…", or for one still going
// "× Error · since 14:03:10 · …"; the times in the display zone, with the day when it is
// not today's.
std::string incidentLine(const incident& i, Millis now);
// "14:00–14:30 · × Error 2 min, ✓ Connected 28 min", "12-14 09:00–12:00 · …" (a segment
// of another day), "12-14 · …" (a day), or "… · nothing recorded".
std::string bucketTip(const serviceHistory& h, int bucket);

// A range's strip of segments in the tones' mark colours of `t` (the theme of what it sits
// on), on its track; a segment too close to the track keeps an edge. `compact` is the
// overview card's 4-px foot (not focusable). `tip` tells of one segment.
void historyStrip(ui::Ctx& c, const ui::Theme& t, const serviceHistory& h, bool compact,
                  std::function<std::string(int)> tip = {});
// What a detail screen shows of its service's history (none: nothing, history not
// started): the summary, the list state of its incidents, the time it is read at, the
// range chosen (and whether its incidents are shown all), and what choosing asks for.
struct historyPanel {
    std::shared_ptr<const historyView> view;
    std::size_t service = 0;
    ui::ListState* incidents = nullptr;
    Millis now = 0;
    historyRange range = historyRange::day;
    bool expanded = false;
    std::function<void(historyRange)> choose;
    std::function<void()> expand;
    // The reading the screen shows (none: history's own newest run): the run still going
    // is told as its verdict has it.
    const verdict* latest = nullptr;
};
// The summary a panel shows: the range summarised last for it (the day's until a longer
// one has been, which is then kept until the next one is).
const serviceHistory& shownHistory(const historyPanel& panel);
// The summary with its newest incidents as the latest reading has them: history is written
// on its own thread, and a reading it has not taken yet (the one a "Disconnect" brought)
// already ends the run still open and, when it is trouble, opens its own.
serviceHistory withLatest(const serviceHistory& h, const verdict& latest);
// The strip with the range's toggles ("24h", "7d", "30d", "90d", the chosen one pressed
// in), the shares line and the range's last incidents (each line a list item), then "Show
// all 14" when there are more, under a detail screen's header.
void historySection(ui::Ctx& c, const ui::Theme& t, const historyPanel& panel);

}  // namespace meshdeck

/*
 * Turns a service's recorded summary into the texts and widgets that show it: strip, shares line,
 * range toggles and incident lines. historySection drives the rest. It picks the summary with
 * shownHistory, lays the latest reading, if any, over a copy with withLatest, then draws from that
 * copy. The strip's tips read the shared view instead, which their closure keeps alive.
 */
#include "views/history.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/clock.h"
#include "views/health.h"

namespace meshdeck {

namespace {

Time timeOf(Millis ms) {
    return inZone(fromUnixMillis(ms), shanghai());
}

// "14:03:10" in the display zone; "12-14 14:03:10" when not on the day of `now`.
std::string clockOf(Millis ms, Millis now, bool seconds = true) {
    const Time t = timeOf(ms);
    // RFC 3339 text has the clock from character 11, so 8 characters give "14:03:10" and 5 give
    // "14:03"; the five from character 5 are month and day, "12-14".
    std::string text = formatRFC3339(t).substr(11, seconds ? 8 : 5);
    // Both moments are converted before their dates are compared, so midnight in the display zone
    // decides, not midnight UTC.
    if (calendarDate(t) != calendarDate(timeOf(now)))
        text = formatRFC3339(t).substr(5, 5) + " " + text;
    return text;
}

std::string percent(const std::optional<double>& share) {
    // Nothing judged is a dash, kept apart from a true 0.0 %. The share is a fraction: 0.988
    // becomes "98.8 %".
    if (!share) return "—";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f %%", *share * 100);
    return buf;
}

}  // namespace

namespace {

std::string incidentsText(int n) {
    return std::to_string(n) + (n == 1 ? " incident" : " incidents");
}

bool anythingSeen(const serviceHistory& h) {
    return std::any_of(h.buckets.begin(), h.buckets.end(),
                       [](const stripBucket& b) { return b.worst.has_value(); });
}

}  // namespace

std::string shareText(const serviceHistory& h) {
    std::string text = percent(h.share) + " up";
    if (!h.share || h.warned <= 0) return text;
    // Whole percents here: 0.12 gives 12, while 0.004 rounds to 0 and is written "< 1", so that a
    // short warning is not told as none.
    const long warned = std::lround(h.warned * 100);
    return text + " · " + (warned < 1 ? "< 1" : std::to_string(warned)) + " % with warnings";
}

std::string sharesLine(const serviceHistory& h) {
    return std::string(shapeOf(h.range).label) + " · " + shareText(h) + " · " +
           incidentsText(h.incidentCount);
}

std::string stripName(const serviceHistory& h) {
    const std::string span = shapeOf(h.range).span;
    if (!anythingSeen(h)) return span + ": nothing recorded";
    return span + ": " + shareText(h) + ", " + incidentsText(h.incidentCount);
}

std::string incidentLine(const incident& i, Millis now) {
    std::string line = i.label + " · ";
    // An open incident's `end` is not read. A closed one dates each time on its own, so one that
    // ran past midnight into today carries the day on its start only.
    if (i.open)
        line += "since " + clockOf(i.first, now);
    else
        line +=
            clockOf(i.first, now) + "–" + clockOf(i.end, now) + " · " + spanText(i.end - i.first);
    if (!i.reason.empty()) line += " · " + i.reason;
    return line;
}

std::string bucketTip(const serviceHistory& h, int bucket) {
    // `bucket` must be a valid index into `h.buckets`; it is not checked. With segments of
    // 1,800,000 ms, bucket 3 starts 90 minutes after stripStart.
    const Millis start = h.stripStart + bucket * h.segmentMs;
    const Millis end = start + h.segmentMs;
    const std::string date = formatRFC3339(timeOf(start)).substr(5, 5);  // "12-14"
    std::string tip;
    // In the day range `end` stands in for now, so a segment over midnight reads "12-13
    // 23:45–00:15". In longer ranges each time is compared with itself, which keeps clockOf from
    // adding a second date.
    if (h.segmentMs >= kDayMs)  // a day: its date
        tip = date + " · ";
    else if (h.range == historyRange::day)  // the last 24 hours: the clock tells
        tip = clockOf(start, end, false) + "–" + clockOf(end, end, false) + " · ";
    else  // a few hours of a longer range: the date first
        tip = date + " " + clockOf(start, start, false) + "–" + clockOf(end, end, false) + " · ";
    const stripBucket& b = h.buckets[static_cast<std::size_t>(bucket)];
    if (b.verdicts.empty()) return tip + "nothing recorded";
    for (std::size_t k = 0; k < b.verdicts.size(); ++k) {
        const auto& v = b.verdicts[k];
        // Less than a second, such as 400 ms, is told as "once" rather than as a length.
        tip += (k ? ", " : "") + v.label + " " + (v.ms >= 1000 ? spanText(v.ms) : "once");
    }
    return tip;
}

void historyStrip(ui::Ctx& c, const ui::Theme& t, const serviceHistory& h, bool compact,
                  std::function<std::string(int)> tip) {
    ui::Strip strip{
        .track = t.track, .tip = std::move(tip), .name = stripName(h), .focusable = !compact};
    for (const stripBucket& b : h.buckets) {
        ui::StripSegment seg;
        if (b.worst) {
            seg.color = toneMarkColor(t, static_cast<healthTone>(*b.worst));
            // The edge is for a drawn colour below 3:1 against the track, the limit markEdge in
            // pieces.cpp uses too.
            if (ui::contrast(*seg.color, t.track) < 3) seg.edge = t.markEdge;
        }
        // A segment with nothing recorded is pushed too, without a colour, so that segment k stays
        // bucket k, as bucketTip expects.
        strip.segments.push_back(seg);
    }
    c.key("history");
    c.strip(std::move(strip), {.fillWidth = true, .height = compact ? 4.f : 10.f});
}

// Works on a copy and changes only incidents and their count, not buckets or shares. Example:
// "Error" open since 14:03:10 and a reading of another, untroubled verdict at 14:05:25 closes the
// incident at 2 min 15 s and opens none.
serviceHistory withLatest(const serviceHistory& h, const verdict& latest) {
    serviceHistory out = h;
    if (latest.fetchedAt.isZero()) return out;
    const Millis at = unixMillis(latest.fetchedAt);
    const healthTone tone = historyTone(latest);
    // Incidents are kept newest first, so only the front one is looked at. The pointer goes into
    // the vector and must not be used after the insert below, which may move the elements.
    incident* open =
        !out.incidents.empty() && out.incidents.front().open ? &out.incidents.front() : nullptr;
    if (open && open->tone == tone && open->label == latest.label) {
        open->reason = latest.reason;  // the latest words for the same verdict
        return out;
    }
    if (open) {
        // Closing the run with an older reading would put its end before its start.
        if (at < open->first) return out;  // history is ahead of the reading
        open->open = false;
        open->end = at;
    }
    if (isIncident(tone)) {
        // The new incident starts and ends at the reading's time, is marked open, and goes to the
        // front to keep the order.
        out.incidents.insert(out.incidents.begin(),
                             {tone, latest.label, latest.reason, at, at, true});
        ++out.incidentCount;
        // A collapsed summary keeps its short length: the oldest line drops out but stays in
        // incidentCount, so "Show all" still counts it.
        if (!out.expanded && out.incidents.size() > kIncidentsShown) out.incidents.pop_back();
    }
    return out;
}

// Needs a view and a valid service index. The reference points into the view, so it is good only
// while the view is held.
const serviceHistory& shownHistory(const historyPanel& panel) {
    const auto& asked = panel.view->ranges[panel.service];
    return asked ? *asked : panel.view->services[panel.service];
}

void historySection(ui::Ctx& c, const ui::Theme& t, const historyPanel& panel) {
    if (!panel.view || !panel.incidents) return;
    const serviceHistory h =
        panel.latest ? withLatest(shownHistory(panel), *panel.latest) : shownHistory(panel);
    ui::ListState& incidents = *panel.incidents;
    const Millis now = panel.now;
    c.column({.fillWidth = true, .gap = 4}, [&] {
        // Only the segment shown is told of, when it is shown: the view is kept for it.
        historyStrip(c, t, h, false,
                     [view = panel.view, i = panel.service,
                      ranged = panel.view->ranges[panel.service].has_value()](int k) {
                         // withLatest leaves the buckets alone, so the view's buckets match the
                         // strip drawn from `h`. `ranged` is fixed at build time to pick the same
                         // summary that shownHistory picked.
                         return bucketTip(ranged ? *view->ranges[i] : view->services[i], k);
                     });
        c.row({.fillWidth = true, .gap = 3, .align = ui::Align::Center, .wrap = true}, [&] {
            c.text(sharesLine(h), ui::styled(t.mutedCaption, {.grow = 1, .pieces = true}));
            // The four toggles move to the next line together when the line is short of room.
            c.row({.gap = 3, .align = ui::Align::Center}, [&] {
                for (historyRange r : kHistoryRanges) {
                    c.key(std::string("range-") + shapeOf(r).label);
                    // The toggle comes before the test of `choose`, so it is drawn even when
                    // nobody listens.
                    if (c.toggle(shapeOf(r).label, r == panel.range,
                                 ui::styled(t.smallest, {.padding = {1, 6}})) &&
                        panel.choose)
                        panel.choose(r);
                }
            });
        });
        if (h.incidents.empty()) return;
        // Shared with the row callback, which then does not depend on `h`, a local of this call.
        auto lines = std::make_shared<std::vector<std::string>>();
        for (const incident& i : h.incidents) lines->push_back(incidentLine(i, now));
        // With 120 counted and 100 held, one more row says "… and 20 earlier"; it counts in `rows`
        // below.
        if (h.expanded && static_cast<std::size_t>(h.incidentCount) > h.incidents.size())
            lines->push_back("… and " + std::to_string(h.incidentCount - static_cast<int>(h.incidents.size())) +
                             " earlier: meshdeck --history has them all");
        // Rows are keyed by position, so a new incident at the front takes key 0 and the others
        // shift by one.
        incidents.setRowKey([lines](int i) { return ui::RowKey{std::int64_t{i}}; });
        const int rows = static_cast<int>(lines->size());
        c.key("incidents");
        // Expanded, the list scrolls in the room of ten lines.
        c.list(
            incidents, rows,
            [lines](ui::Ctx& c, int i) {
                c.text((*lines)[static_cast<std::size_t>(i)],
                       ui::styled(c.theme().caption, {.pieces = true}));
            },
            {}, h.expanded && rows > 10 ? ui::Style{.height = 10 * 15.f} : ui::Style{});
        // The summary's own flag decides here, not panel.expanded: the button stays until a
        // summary marked expanded is shown. With 14 counted and 3 held it reads "Show all 14".
        if (!h.expanded && h.incidentCount > static_cast<int>(h.incidents.size())) {
            c.key("show-all");
            if (c.button("Show all " + std::to_string(h.incidentCount)) && panel.expand)
                panel.expand();
        }
    });
}

}  // namespace meshdeck

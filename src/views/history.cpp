#include "views/history.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"
#include "views/health.h"

namespace meshdeck {

namespace {

Time timeOf(Millis ms) {
    Time t = Time::fromUnixSeconds(ms / 1000);
    t.nanos = static_cast<std::int32_t>(ms % 1000) * 1000000;
    return inZone(t, shanghai());
}

// "14:03:10" in the display zone; "12-14 14:03:10" when not on the day of `now`.
std::string clockOf(Millis ms, Millis now, bool seconds = true) {
    const Time t = timeOf(ms);
    std::string text = formatRFC3339(t).substr(11, seconds ? 8 : 5);
    if (calendarDate(t) != calendarDate(timeOf(now)))
        text = formatRFC3339(t).substr(5, 5) + " " + text;
    return text;
}

std::string percent(const std::optional<double>& share) {
    if (!share) return "—";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f %%", *share * 100);
    return buf;
}

}  // namespace

std::string spanText(Millis ms) {
    const std::int64_t s = ms / 1000, m = s / 60, h = m / 60, d = h / 24;
    auto two = [](std::int64_t big, const char* bigUnit, std::int64_t small,
                  const char* smallUnit) {
        std::string out = std::to_string(big) + " " + bigUnit;
        if (small) out += " " + std::to_string(small) + " " + smallUnit;
        return out;
    };
    if (d > 0) return two(d, "d", h % 24, "h");
    if (h > 0) return two(h, "h", m % 60, "min");
    if (m > 0) return two(m, "min", s % 60, "s");
    return std::to_string(s) + " s";
}

std::string sharesLine(const serviceHistory& h) {
    return "24 h · " + percent(h.share24h) + " healthy · 30 d · " + percent(h.share30d);
}

std::string stripName(const serviceHistory& h) {
    const bool seen = std::any_of(h.buckets.begin(), h.buckets.end(),
                                  [](const stripBucket& b) { return b.worst.has_value(); });
    if (!seen) return "Last 24 hours: nothing recorded";
    const int n = h.incidents24h;
    const std::string incidents = std::to_string(n) + (n == 1 ? " incident" : " incidents");
    // A single reading, or only "nothing known", has no share of time to tell.
    if (!h.share24h) return "Last 24 hours: " + incidents;
    return "Last 24 hours: " + percent(h.share24h) + " healthy, " + incidents;
}

std::string incidentLine(const incident& i, Millis now) {
    std::string line = i.label + " · ";
    if (i.open)
        line += "since " + clockOf(i.first, now);
    else
        line +=
            clockOf(i.first, now) + "–" + clockOf(i.end, now) + " · " + spanText(i.end - i.first);
    if (!i.reason.empty()) line += " · " + i.reason;
    return line;
}

std::string bucketTip(const serviceHistory& h, int bucket) {
    const Millis start = h.stripStart + bucket * kBucketMs;
    const Millis end = start + kBucketMs;
    std::string tip = clockOf(start, end, false) + "–" + clockOf(end, end, false) + " · ";
    const stripBucket& b = h.buckets[static_cast<std::size_t>(bucket)];
    if (b.verdicts.empty()) return tip + "nothing recorded";
    for (std::size_t k = 0; k < b.verdicts.size(); ++k) {
        const auto& v = b.verdicts[k];
        tip += (k ? ", " : "") + v.label + " " + (v.ms >= 1000 ? spanText(v.ms) : "once");
    }
    return tip;
}

void historyStrip(ui::Ctx& c, const serviceHistory& h, bool compact,
                  std::function<std::string(int)> tip) {
    ui::Strip strip{.tip = std::move(tip), .name = stripName(h), .focusable = !compact};
    for (int k = 0; k < kStripBuckets; ++k) {
        const stripBucket& b = h.buckets[static_cast<std::size_t>(k)];
        ui::StripSegment seg;
        if (b.worst) seg.color = toneBadgeLook(static_cast<healthTone>(*b.worst), "").background;
        strip.segments.push_back(seg);
    }
    c.key("history");
    c.strip(std::move(strip), {.fillWidth = true, .height = compact ? 4.f : 10.f});
}

void historySection(ui::Ctx& c, const ui::Theme& t, const historyPanel& panel) {
    if (!panel.view || !panel.incidents) return;
    const serviceHistory& h = panel.view->services[panel.service];
    ui::ListState& incidents = *panel.incidents;
    const Millis now = panel.now;
    c.column({.fillWidth = true, .gap = 4}, [&] {
        // Only the half hour shown is told of, when it is shown: the view is kept for it.
        historyStrip(c, h, false, [view = panel.view, i = panel.service](int k) {
            return bucketTip(view->services[i], k);
        });
        c.text(sharesLine(h), {.fontSize = 11, .color = t.muted});
        if (h.incidents.empty()) return;
        auto lines = std::make_shared<std::vector<std::string>>();
        for (const incident& i : h.incidents) lines->push_back(incidentLine(i, now));
        incidents.setRowKey([lines](int i) { return ui::RowKey{std::int64_t{i}}; });
        c.key("incidents");
        c.list(incidents, static_cast<int>(lines->size()), [lines](ui::Ctx& c, int i) {
            c.text((*lines)[static_cast<std::size_t>(i)], {.fontSize = 11, .singleLine = true});
        });
    });
}

}  // namespace meshdeck

/*
 * Groups readings into runs of equal verdicts and folds runs into one range's summary. A new
 * reading either extends the open run or opens another; stored runs then go, oldest first, through
 * a folder. It holds each run back until the next one arrives, because how long a run lasted
 * depends on when its successor began. Folding feeds the shares, the incidents and the strip's
 * segments together, and finishing folds the last run without a successor and moves the summary
 * out, so a folder serves one range once.
 */
#include "history/runs.h"

#include <algorithm>

#include "platform/text.h"

namespace meshdeck {

namespace {

Millis overlap(Millis a, Millis b, Millis from, Millis to) {
    return std::max<Millis>(0, std::min(b, to) - std::max(a, from));
}

void addToBucket(stripBucket& bucket, const historyRun& run, Millis ms) {
    bucket.worst = bucket.worst ? worseTone(*bucket.worst, run.tone) : run.tone;
    for (auto& v : bucket.verdicts) {
        if (v.tone == run.tone && v.label == run.label) {
            v.ms += ms;
            return;
        }
    }
    bucket.verdicts.push_back({run.tone, run.label, ms});
}

}  // namespace

// The label is compared after cutting because the run holds it cut: compared whole, a label over
// the limit would open a new run at each reading. A changed reason does not end a run, while a
// reading older than the run's last does not extend it.
bool extendsRun(const historyRun& open, const observation& o) {
    return open.service == o.service && open.tone == o.tone && open.label == cutLabel(o.label) &&
           o.at >= open.last && o.at - open.last <= kHistoryJoinMs;
}

historyRun runFrom(const observation& o) {
    return {0, o.service, o.tone, cutLabel(o.label), cutReason(o.reason), o.at, o.at, 1};
}

std::string cutReason(std::string_view reason) {
    return clipText(reason, kReasonLimit);
}

std::string cutLabel(std::string_view label) {
    return clipText(label, kLabelLimit);
}

// With readings ending at 12:00, a next run at 12:08 stretches this one to 12:08; a next run at
// 12:11 is over ten minutes away, so it ends at 12:00 and leaves a gap.
Millis coverEnd(const historyRun& run, const historyRun* next) {
    if (next && next->first >= run.last && next->first - run.last <= kHistoryJoinMs)
        return next->first;
    return run.last;
}

incident incidentOf(const historyRun& run, const historyRun* next) {
    return {run.tone, run.label, run.reason, run.first, coverEnd(run, next), next == nullptr};
}

rangeShape shapeOf(historyRange r) {
    constexpr Millis kHour = 60 * 60 * 1000;
    switch (r) {
        case historyRange::day:
            break;
        case historyRange::week:
            return {56, 3 * kHour, "7d", "Last 7 days"};
        case historyRange::month:
            return {60, 12 * kHour, "30d", "Last 30 days"};
        case historyRange::quarter:
            return {90, kDayMs, "90d", "Last 90 days"};
    }
    return {};
}

// At 18:10 on the display clock, the day range rounds down to 18:00 and goes back 47 half hours,
// to 18:30 the day before. The offset is added before rounding and taken off after, so the result
// is Unix time again.
Millis rangeStart(historyRange r, Millis now, Millis offsetMs) {
    const rangeShape shape = shapeOf(r);
    const Millis local = now + offsetMs;
    return local - local % shape.segmentMs - offsetMs - (shape.segments - 1) * shape.segmentMs;
}

rangeFolder::rangeFolder(historyRange range, Millis now, std::size_t keep, Millis offsetMs)
    : now_(now), keep_(keep) {
    const rangeShape shape = shapeOf(range);
    h_.range = range;
    h_.segmentMs = shape.segmentMs;
    h_.stripStart = rangeStart(range, now, offsetMs);
    h_.buckets.resize(static_cast<std::size_t>(shape.segments));
}

void rangeFolder::add(historyRun run) {
    if (pending_) fold(*pending_, &run);
    pending_ = std::move(run);
}

void rangeFolder::fold(const historyRun& run, const historyRun* next) {
    const Millis a = run.first, b = std::min(coverEnd(run, next), now_);
    const Millis from = h_.stripStart;
    if (run.tone != toneNeutral) {
        const Millis in = overlap(a, b, from, now_);
        recorded_ += in;
        // Warnings count as up too, which keeps the warned share within the up share.
        if (run.tone != toneBad) up_ += in;
        if (run.tone == toneWarn) warned_ += in;
        if (in == 0 && a >= from && a <= now_) {
            ++readings_;
            readingsUp_ += run.tone != toneBad;
            readingsWarned_ += run.tone == toneWarn;
        }
    }
    if (isIncident(run.tone) && b >= from) {
        ++h_.incidentCount;
        newest_.push_back(incidentOf(run, next));
        if (newest_.size() > keep_) newest_.pop_front();
    }
    if (b < from) return;
    const Millis seg = h_.segmentMs;
    const int count = static_cast<int>(h_.buckets.size());
    // Minutes from the strip's start, with 30-minute segments: a run from 50 to 100 starts at k =
    // 1 and adds 10, 30 and 10 minutes to segments 1, 2 and 3.
    for (int k = static_cast<int>((std::max(a, from) - from) / seg); k < count; ++k) {
        const Millis start = from + k * seg, end = start + seg;
        if (start > b) break;
        const Millis ms = overlap(a, b, start, end);
        // A single reading still shows in its segment.
        if (ms > 0 || (a >= start && a < end)) addToBucket(h_.buckets[static_cast<std::size_t>(k)], run, ms);
    }
}

serviceHistory rangeFolder::finish() {
    if (pending_) fold(*pending_, nullptr);
    pending_.reset();
    if (recorded_ > 0) {
        h_.share = static_cast<double>(up_) / static_cast<double>(recorded_);
        h_.warned = static_cast<double>(warned_) / static_cast<double>(recorded_);
    } else if (readings_ > 0) {  // only single readings (the first after a set-up): theirs
        h_.share = static_cast<double>(readingsUp_) / readings_;
        h_.warned = static_cast<double>(readingsWarned_) / readings_;
    }
    h_.incidents.assign(newest_.rbegin(), newest_.rend());
    h_.expanded = keep_ > kIncidentsShown;
    return std::move(h_);
}

serviceHistory summarise(const std::vector<historyRun>& runs, Millis now, historyRange range,
                         std::size_t keep) {
    rangeFolder folder(range, now, keep);
    for (const historyRun& r : runs) folder.add(r);
    return folder.finish();
}

}  // namespace meshdeck

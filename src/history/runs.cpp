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

Millis coverEnd(const historyRun& run, const historyRun* next) {
    if (next && next->first >= run.last && next->first - run.last <= kHistoryJoinMs)
        return next->first;
    return run.last;
}

incident incidentOf(const historyRun& run, const historyRun* next) {
    return {run.tone, run.label, run.reason, run.first, coverEnd(run, next), next == nullptr};
}

serviceHistory summarise(const std::vector<historyRun>& runs, const std::vector<incident>& older,
                         Millis now) {
    serviceHistory h;
    h.stripStart = now - now % kBucketMs - (kStripBuckets - 1) * kBucketMs;
    const Millis from24 = now - kDayMs, from30 = now - 30 * kDayMs;
    Millis recorded24 = 0, healthy24 = 0, recorded30 = 0, healthy30 = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const historyRun& run = runs[i];
        const historyRun* next = i + 1 < runs.size() ? &runs[i + 1] : nullptr;
        const Millis a = run.first, b = std::min(coverEnd(run, next), now);
        if (run.tone != toneNeutral) {
            const Millis in24 = overlap(a, b, from24, now), in30 = overlap(a, b, from30, now);
            recorded24 += in24;
            recorded30 += in30;
            if (run.tone == toneOK) {
                healthy24 += in24;
                healthy30 += in30;
            }
        }
        if (isIncident(run.tone) && b >= from24) ++h.incidents24h;
        if (b < h.stripStart) continue;
        const auto firstBucket =
            static_cast<int>((std::max(a, h.stripStart) - h.stripStart) / kBucketMs);
        for (int k = firstBucket; k < kStripBuckets; ++k) {
            const Millis start = h.stripStart + k * kBucketMs, end = start + kBucketMs;
            if (start > b) break;
            const Millis ms = overlap(a, b, start, end);
            // A single reading still shows in its half hour.
            if (ms > 0 || (a >= start && a < end))
                addToBucket(h.buckets[static_cast<std::size_t>(k)], run, ms);
        }
    }
    if (recorded24 > 0)
        h.share24h = static_cast<double>(healthy24) / static_cast<double>(recorded24);
    if (recorded30 > 0)
        h.share30d = static_cast<double>(healthy30) / static_cast<double>(recorded30);
    for (std::size_t i = runs.size(); i-- > 0 && h.incidents.size() < kIncidentsShown;)
        if (isIncident(runs[i].tone))
            h.incidents.push_back(
                incidentOf(runs[i], i + 1 < runs.size() ? &runs[i + 1] : nullptr));
    for (const incident& old : older) {
        if (h.incidents.size() >= kIncidentsShown) break;
        if (runs.empty() || old.first < runs.front().first) h.incidents.push_back(old);
    }
    return h;
}

}  // namespace meshdeck

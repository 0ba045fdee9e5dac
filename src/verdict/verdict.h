#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "verdict/expiry.h"
#include "verdict/service.h"
#include "verdict/tone.h"

namespace meshdeck {

// One sample of a gauge family the exporter serves, and the family: a service's own
// figures in Prometheus's data model, without its library.
struct gaugeSample {
    std::vector<std::pair<std::string, std::string>> labels;
    double value = 0;
};
struct gaugeFamily {
    std::string name, help;
    std::vector<gaugeSample> samples;
};

// A state set: one sample per value of `values` under `label`, 1 for the one that holds
// (`current`, or the last value, the catch-all, when `current` is none of the others) and
// 0 for the rest.
gaugeFamily stateSet(std::string name, std::string help, const std::string& label,
                     const std::vector<std::string>& values, std::string_view current);
// A family of one unlabelled sample.
gaugeFamily single(std::string name, std::string help, double value);

// What a stored reading says, judged once when it is stored: the card, the badge's word,
// the notifications, the history, the check and the metrics all read it from here.
struct verdict {
    Service service = Service::tailscale;
    std::chrono::seconds period{0};  // how often the service is polled
    Time fetchedAt;                  // zero before the first reading
    // Read from a stream that is connected: current however long since it last changed
    // (never stale), its age the time of its last message.
    bool live = false;
    double seconds = 0;              // how long the fetch took
    healthTone tone = toneNeutral;
    std::string word;     // "Connected"
    std::string label;    // "✓ Connected"
    std::string summary;  // the card's one line
    std::string sub;      // the card's sub-line
    std::string err;      // the fetch's error, if it recorded one (not configured included)
    // Why the card stands where it does, in the state's own words: the fetch's error, else
    // what the service says of itself (the daemon's warning, the expiry that turned it),
    // else the summary. A history run keeps it, a notification says it.
    std::string reason;
    bool notConfigured = false;  // no credentials to fetch with: nothing is judged yet
    std::string detail;   // a report's line: the error (with a keyring note), else the sub-line
    // Named figures for the check's performance data ("peers_online", 3), present only when
    // the reading has figures (not before the first answer, nor from a failed or
    // unconfigured fetch).
    std::vector<std::pair<std::string, std::int64_t>> figures;
    std::vector<gaugeFamily> gauges;  // the service's own metric families
    // What of the operator's own the reading dates, nearest first.
    std::vector<expiryItem> expiries;
};

// The tone history keeps a reading in: none (nothing known) while the service is not
// configured, so that the time before its set-up is neither an incident nor judged time.
healthTone historyTone(const verdict& v);

// A card's texts as every service judges them: the tone and its word, the label with its
// mark, the summary and sub-line, the fetch's error, and a report's line (the error cut,
// else the sub-line, with a keyring note after either).
verdict cardVerdict(healthTone tone, std::string word, std::string summary, std::string sub,
                    const std::string& err, const std::string& keyringNote = "");

// What a service contributes to the registry, in its own folder: how it is fetched and
// how often, what a fetch that threw stands for, and how a reading is judged.
template <class Snapshot>
struct serviceRecord {
    Service service = Service::tailscale;
    std::chrono::seconds period{60};
    std::function<Snapshot()> fetch;
    // The reading of a fetch that failed with `err` at `at` (one that threw, say).
    Snapshot (*failed)(const Time& at, std::string err) = nullptr;
    // The verdict of a reading; service, period, fetchedAt and seconds are the monitor's to
    // set.
    verdict (*judge)(const Snapshot& s) = nullptr;
    // When set, in place of fetch: a fetch given the last reading, to take from it what has
    // not changed (a large tailnet's peers are decoded again only when their text changes).
    std::function<Snapshot(const Snapshot& last)> fetchAfter;
    // When set, polling is this instead: it posts its readings as they come (a stream)
    // until asked to stop; fetch still serves a press and a check.
    std::function<void(std::stop_token, const std::function<void(Snapshot)>& post)> stream;
    // When set: run before the fetch a "Refresh" press starts, under the same guard (what is
    // read less often than polled is read again at a press).
    std::function<void()> pressed;
};

}  // namespace meshdeck

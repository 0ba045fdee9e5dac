/*
 * Builds what a scrape reports. The fetch counters and durations live in the registry and grow as
 * the monitors deliver verdicts; the other families are made anew on each collection from the
 * latest verdicts, the watched peers' file and the hostname map. The constructor sets up the
 * series and the subscriptions, and exposition() turns one collection into the text format.
 */
#include "headless/metrics.h"

#include <prometheus/text_serializer.h>

#include <set>

#include "headless/map.h"
#include "tailscale/watch.h"
#include "verdict/freshness.h"

namespace meshdeck::headless {
namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// Fetches take from milliseconds (the local tool) to tens of seconds (40 pages of zones).
const prometheus::Histogram::BucketBoundaries kDurationBuckets{0.01, 0.05, 0.1, 0.25, 0.5, 1,
                                                               2.5,  5,    10,  20,   40};

ClientMetric gauge(double value, std::vector<ClientMetric::Label> labels = {}) {
    ClientMetric m;
    m.label = std::move(labels);
    m.gauge.value = value;
    return m;
}

MetricFamily family(std::string name, std::string help) {
    return MetricFamily{std::move(name), std::move(help), MetricType::Gauge, {}};
}

MetricFamily familyOf(const gaugeFamily& g) {
    MetricFamily f = family(g.name, g.help);
    for (const gaugeSample& s : g.samples) {
        std::vector<ClientMetric::Label> labels;
        for (const auto& [name, value] : s.labels) labels.push_back({name, value});
        f.metric.push_back(gauge(s.value, std::move(labels)));
    }
    return f;
}

// An unset time gives 0, the value the last-fetch gauge promises before the first fetch.
// Milliseconds stay as a fraction: 1500 ms is 1.5.
double unixSeconds(const Time& t) {
    return t.isZero() ? 0 : static_cast<double>(unixMillis(t)) / 1000;
}

std::string nameOf(Service s) {
    return std::string(moduleOf(s).lowerName);
}

}  // namespace

// Both metric families register in registry_ within the initialiser list, so the class must
// declare registry_ before them.
exporterMetrics::exporterMetrics(monitors& services, Time since, std::string watchedPath)
    : services_(services),
      since_(since),
      watchedPath_(std::move(watchedPath)),
      fetches_(prometheus::BuildCounter()
                   .Name("meshdeck_fetches_total")
                   .Help("Fetches of the service, by result: ok, or error when the fetch "
                         "recorded an error (not configured included).")
                   .Register(registry_)),
      durations_(prometheus::BuildHistogram()
                     .Name("meshdeck_fetch_duration_seconds")
                     .Help("How long each fetch of the service took.")
                     .Register(registry_)) {
    for (const serviceModule* m : serviceModules()) {  // every series from the start, at zero
        const std::string name(m->lowerName);
        for (const char* result : {"ok", "error"})
            fetches_.Add({{"service", name}, {"result", result}});
        durations_.Add({{"service", name}}, kDurationBuckets);
    }
    // The subscription holds `this`, so the object must stay where it is for as long as a monitor
    // may deliver a verdict.
    for (monitor* m : services_.all()) m->subscribe([this](const verdict& v) { count(v); });
}

void exporterMetrics::count(const verdict& v) {
    fetches_.Add({{"service", nameOf(v.service)}, {"result", v.err.empty() ? "ok" : "error"}})
        .Increment();
    durations_.Add({{"service", nameOf(v.service)}}, kDurationBuckets).Observe(v.seconds);
}

std::vector<MetricFamily> exporterMetrics::Collect() const {
    return collectAt(now());
}

std::vector<MetricFamily> exporterMetrics::collectAt(const Time& at) const {
    MetricFamily health = family("meshdeck_health",
                                 "The service's health as its card shows it: 1 for the current "
                                 "tone (ok, warning, failed, unknown), 0 for the others.");
    MetricFamily last = family("meshdeck_last_fetch_timestamp_seconds",
                               "When the latest stored fetch of the service ended; 0 before the "
                               "first.");
    MetricFamily stale = family("meshdeck_stale",
                                "1 while the service has had no fresh answer for three polling "
                                "periods and one request limit.");
    // Holding each verdict keeps the scrape consistent: the expiries and gauges further down come
    // from the same verdict as the health above them, even if a new fetch is stored meanwhile.
    std::vector<std::shared_ptr<const verdict>> latest;
    for (monitor* m : services_.all()) {
        auto v = m->latest();
        const std::string name = nameOf(m->service());
        // Each tone gets a sample, so a change of tone moves the 1 and leaves no old series
        // behind: a warning gives ok 0, warning 1, failed 0, unknown 0.
        for (healthTone tone : {toneOK, toneWarn, toneBad, toneNeutral})
            health.metric.push_back(
                gauge(toneName(v->tone) == toneName(tone) ? 1 : 0,
                      {{"service", name}, {"tone", std::string(toneName(tone))}}));
        last.metric.push_back(gauge(unixSeconds(v->fetchedAt), {{"service", name}}));
        stale.metric.push_back(
            gauge(isStale(*v, at, since_) ? 1 : 0, {{"service", name}}));
        latest.push_back(std::move(v));
    }
    MetricFamily expiry = family("meshdeck_expiry_timestamp_seconds",
                                 "When something of the operator's own expires, by kind "
                                 "(node_key: this node's key; peer_key: a watched peer's).");
    std::vector<expiryItem> expiries;
    for (const auto& v : latest)
        expiries.insert(expiries.end(), v->expiries.begin(), v->expiries.end());
    // The watched peers' keys, as the window watches them (read at each scrape, so that a
    // peer watched meanwhile counts): a series per watched peer, never per peer.
    WatchList watched(watchedPath_);
    // With an empty path, or when load() returns something that tests true, the peers' keys are
    // left out and the rest of the scrape goes on.
    if (!watchedPath_.empty() && !watched.load()) {
        const auto peers = watchedKeyExpiries(*services_.tailscale.snapshot(), watched);
        expiries.insert(expiries.end(), peers.begin(), peers.end());
    }
    // One series per name, the nearest date: two watched peers of one name would otherwise
    // be one series twice, which no scraper accepts.
    sortByDate(expiries);
    std::set<std::string> named;
    for (const expiryItem& e : expiries) {
        // This relies on the sort: insert() accepts the first item of an identity and refuses the
        // rest, so of the times 100 and 200 under one identity the series carries 100.
        if (!named.insert(expiryIdentity(e)).second) continue;
        expiry.metric.push_back(
            gauge(unixSeconds(e.at), {{"service", nameOf(e.service)},
                                      {"kind", std::string(expiryKindLabel(e.kind))},
                                      {"name", e.name}}));
    }
    std::vector<MetricFamily> out{std::move(health), std::move(last), std::move(stale)};
    if (!expiry.metric.empty()) out.push_back(std::move(expiry));
    for (auto& f : registry_.Collect()) out.push_back(std::move(f));
    // The verdicts' families are appended as they are and not merged, so two services must not use
    // the same family name.
    for (const auto& v : latest)
        for (const gaugeFamily& g : v->gauges) out.push_back(familyOf(g));
    for (auto& f : wayInFamilies(*currentWaysIn(services_, at))) out.push_back(std::move(f));
    return out;
}

std::string exposition(const exporterMetrics& m, const Time& at) {
    return prometheus::TextSerializer().Serialize(m.collectAt(at));
}

}  // namespace meshdeck::headless

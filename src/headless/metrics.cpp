#include "headless/metrics.h"

#include <algorithm>
#include <array>
#include <chrono>

#include <prometheus/text_serializer.h>

#include "cloudflare/card.h"
#include "headless/readings.h"
#include "tailscale/card.h"
#include "umami/card.h"
#include "verdict/freshness.h"

namespace meshdeck::headless {
namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// Fetches take from milliseconds (the local tool) to tens of seconds (40 pages of zones).
const prometheus::Histogram::BucketBoundaries kDurationBuckets{0.01, 0.05, 0.1, 0.25, 0.5, 1,
                                                               2.5,  5,    10,  20,   40};

// The label values of each state set; a value outside them counts as "other".
constexpr std::array<const char*, 4> kTones{"ok", "warning", "failed", "unknown"};
constexpr std::array<const char*, 9> kBackendStates{"Running",    "Starting",         "Stopped",
                                                    "NeedsLogin", "NeedsMachineAuth", "NoState",
                                                    "NoBinary",   "FetchError",       "other"};
constexpr std::array<const char*, 5> kZoneStatuses{"active", "pending", "initializing", "moved",
                                                   "other"};
constexpr std::array<const char*, 5> kIndicators{"none", "minor", "major", "critical", "unknown"};

// `value` when it is one of `known` (whose last entry is the catch-all), else that entry.
template <std::size_t N>
std::string oneOf(const std::array<const char*, N>& known, std::string_view value) {
    for (std::size_t i = 0; i + 1 < N; ++i)
        if (value == known[i]) return known[i];
    return known[N - 1];
}

ClientMetric gauge(double value, std::vector<ClientMetric::Label> labels = {}) {
    ClientMetric m;
    m.label = std::move(labels);
    m.gauge.value = value;
    return m;
}

MetricFamily family(std::string name, std::string help) {
    return MetricFamily{std::move(name), std::move(help), MetricType::Gauge, {}};
}

// 1 for the label value that holds, 0 for every other one.
template <std::size_t N>
void stateSet(MetricFamily& f, const std::array<const char*, N>& values, std::string_view current,
              const std::string& label, std::vector<ClientMetric::Label> more = {}) {
    for (const char* v : values) {
        auto labels = more;
        labels.push_back({label, v});
        f.metric.push_back(gauge(current == v ? 1 : 0, std::move(labels)));
    }
}

double unixSeconds(const Time& t) {
    return t.isZero() ? 0 : static_cast<double>(unixMillis(t)) / 1000;
}

// What every service has: its health, the age of its snapshot and whether it is stale.
struct serviceRow {
    Service service;
    healthTone tone;
    Time fetchedAt;
    std::chrono::seconds period;
};

std::vector<MetricFamily> serviceFamilies(const std::array<serviceRow, 3>& rows, const Time& at,
                                          const Time& since) {
    MetricFamily health = family("meshdeck_health",
                                 "The service's health as its card shows it: 1 for the current "
                                 "tone (ok, warning, failed, unknown), 0 for the others.");
    MetricFamily last = family("meshdeck_last_fetch_timestamp_seconds",
                               "When the latest stored fetch of the service ended; 0 before the "
                               "first.");
    MetricFamily stale = family("meshdeck_stale",
                                "1 while the service has had no fresh answer for three polling "
                                "periods and one request limit.");
    for (const auto& r : rows) {
        const std::string name = std::string(lowerServiceName(r.service));
        stateSet(health, kTones, toneName(r.tone), "tone", {{"service", name}});
        last.metric.push_back(gauge(unixSeconds(r.fetchedAt), {{"service", name}}));
        stale.metric.push_back(
            gauge(isStale(r.fetchedAt, r.period, at, since) ? 1 : 0, {{"service", name}}));
    }
    return {std::move(health), std::move(last), std::move(stale)};
}

void tailscaleFamilies(const statusSnapshot& s, std::vector<MetricFamily>& out) {
    MetricFamily state = family("meshdeck_tailscale_backend_state",
                                "The node's backend state: 1 for the current one, 0 for the "
                                "others.");
    stateSet(state, kBackendStates, oneOf(kBackendStates, s.BackendState), "state");
    out.push_back(std::move(state));
    if (!hasFigures(s)) return;
    MetricFamily peers = family("meshdeck_tailscale_peers", "The tailnet's peers, online or not.");
    const auto online =
        std::count_if(s.Peers.begin(), s.Peers.end(), [](const peerInfo& p) { return p.Online; });
    peers.metric.push_back(gauge(double(online), {{"online", "true"}}));
    peers.metric.push_back(gauge(double(s.Peers.size() - online), {{"online", "false"}}));
    out.push_back(std::move(peers));
}

void cloudflareFamilies(const cfSnapshot& s, std::vector<MetricFamily>& out) {
    MetricFamily indicator = family("meshdeck_cloudflare_platform_indicator",
                                    "The Cloudflare status page's indicator: 1 for the current "
                                    "one, 0 for the others.");
    stateSet(indicator, kIndicators, oneOf(kIndicators, s.StatusInd), "indicator");
    out.push_back(std::move(indicator));
    if (!hasFigures(s)) return;
    MetricFamily zones = family("meshdeck_cloudflare_zones", "The account's zones by status.");
    for (const char* status : kZoneStatuses) {
        const auto n = std::count_if(s.Zones.begin(), s.Zones.end(), [&](const cfZone& z) {
            return oneOf(kZoneStatuses, z.Status) == status;
        });
        zones.metric.push_back(gauge(double(n), {{"status", status}}));
    }
    out.push_back(std::move(zones));
    MetricFamily workers =
        family("meshdeck_cloudflare_workers", "Workers scripts of the first account.");
    workers.metric.push_back(gauge(double(s.WorkerCount)));
    out.push_back(std::move(workers));
}

void umamiFamilies(const umamiSnapshot& s, std::vector<MetricFamily>& out) {
    if (!hasFigures(s)) return;
    struct Period {
        const char* name;
        const umamiPeriodStats& stats;
    } periods[] = {{"today", s.Today}, {"24h", s.Last24h}, {"7d", s.Last7d}};
    MetricFamily views = family("meshdeck_umami_pageviews",
                                "The website's page views since midnight (today), over 24 hours "
                                "and over 7 days.");
    MetricFamily visitors = family("meshdeck_umami_visitors", "The website's visitors by period.");
    MetricFamily visits = family("meshdeck_umami_visits", "The website's visits by period.");
    for (const auto& p : periods) {
        views.metric.push_back(gauge(double(p.stats.Pageviews), {{"period", p.name}}));
        visitors.metric.push_back(gauge(double(p.stats.Visitors), {{"period", p.name}}));
        visits.metric.push_back(gauge(double(p.stats.Visits), {{"period", p.name}}));
    }
    MetricFamily active = family("meshdeck_umami_active_visitors", "The visitors active now.");
    active.metric.push_back(gauge(double(s.Active)));
    for (auto* f : {&views, &visitors, &visits, &active}) out.push_back(std::move(*f));
}

}  // namespace

exporterMetrics::exporterMetrics(Time since)
    : since_(since),
      fetches_(prometheus::BuildCounter()
                   .Name("meshdeck_fetches_total")
                   .Help("Fetches of the service, by result: ok, or error when the fetch "
                         "recorded an error (not configured included).")
                   .Register(registry_)),
      durations_(prometheus::BuildHistogram()
                     .Name("meshdeck_fetch_duration_seconds")
                     .Help("How long each fetch of the service took.")
                     .Register(registry_)) {
    for (Service s : kServices) {  // every series from the start, at zero
        for (const char* result : {"ok", "error"})
            fetches_.Add({{"service", std::string(lowerServiceName(s))}, {"result", result}});
        durations_.Add({{"service", std::string(lowerServiceName(s))}}, kDurationBuckets);
    }
}

void exporterMetrics::count(Service service, bool ok, double seconds) {
    const std::string name = std::string(lowerServiceName(service));
    fetches_.Add({{"service", name}, {"result", ok ? "ok" : "error"}}).Increment();
    durations_.Add({{"service", name}}, kDurationBuckets).Observe(seconds);
}

void exporterMetrics::record(statusSnapshot s, double seconds) {
    count(Service::tailscale, s.Err.empty(), seconds);
    auto fresh = std::make_shared<const statusSnapshot>(std::move(s));
    std::lock_guard lock(mu_);
    ts_.swap(fresh);
}
void exporterMetrics::record(cfSnapshot s, double seconds) {
    count(Service::cloudflare, s.Err.empty(), seconds);
    auto fresh = std::make_shared<const cfSnapshot>(std::move(s));
    std::lock_guard lock(mu_);
    cf_.swap(fresh);
}
void exporterMetrics::record(umamiSnapshot s, double seconds) {
    count(Service::umami, s.Err.empty(), seconds);
    auto fresh = std::make_shared<const umamiSnapshot>(std::move(s));
    std::lock_guard lock(mu_);
    um_.swap(fresh);
}

std::vector<MetricFamily> exporterMetrics::Collect() const {
    return collectAt(now());
}

std::vector<MetricFamily> exporterMetrics::collectAt(const Time& at) const {
    std::shared_ptr<const statusSnapshot> ts;
    std::shared_ptr<const cfSnapshot> cf;
    std::shared_ptr<const umamiSnapshot> um;
    {
        std::lock_guard lock(mu_);
        ts = ts_;
        cf = cf_;
        um = um_;
    }
    std::vector<MetricFamily> out = serviceFamilies(
        {serviceRow{Service::tailscale, statusOf(*ts, at).tone, ts->FetchedAt, kTSPeriod},
         serviceRow{Service::cloudflare, statusOf(*cf, at).tone, cf->FetchedAt, kCFPeriod},
         serviceRow{Service::umami, statusOf(*um, at).tone, um->FetchedAt, kUmamiPeriod}},
        at, since_);
    for (auto& f : registry_.Collect()) out.push_back(std::move(f));
    tailscaleFamilies(*ts, out);
    cloudflareFamilies(*cf, out);
    umamiFamilies(*um, out);
    return out;
}

std::string exposition(const exporterMetrics& m, const Time& at) {
    return prometheus::TextSerializer().Serialize(m.collectAt(at));
}

}  // namespace meshdeck::headless

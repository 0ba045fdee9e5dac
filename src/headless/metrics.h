#pragma once

// The exporter's metrics: each service's latest verdict, as its monitor keeps it, and the
// fetch counts and durations, in Prometheus's data model. The verdict families are made at
// each scrape from the monitors, so that a tone or a staleness is never older than the
// scrape; no label value comes from an error text, a credential or a URL other than the
// addresses this node serves (its own name in the tailnet).

#include <string>
#include <vector>

#include <prometheus/collectable.h>
#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include "monitor/registry.h"
#include "platform/clock.h"

namespace meshdeck::headless {

class exporterMetrics : public prometheus::Collectable {
  public:
    // Reads the monitors, and counts each of their fetches (it subscribes to them, before
    // their polling starts). `since`: the exporter's start, from which a service with no
    // answer yet turns stale. `watchedPath`: the window's watched peers, whose keys are
    // exported (none: no peer's).
    exporterMetrics(monitors& services, Time since, std::string watchedPath = "");

    std::vector<prometheus::MetricFamily> Collect() const override;
    // The same at `at`, for tests.
    std::vector<prometheus::MetricFamily> collectAt(const Time& at) const;

  private:
    // Counts a fetch, from its monitor's thread.
    void count(const verdict& v);

    monitors& services_;
    const Time since_;
    const std::string watchedPath_;
    prometheus::Registry registry_;
    prometheus::Family<prometheus::Counter>& fetches_;
    prometheus::Family<prometheus::Histogram>& durations_;
};

// The text exposition format of what `m` collects at `at`.
std::string exposition(const exporterMetrics& m, const Time& at);

}  // namespace meshdeck::headless

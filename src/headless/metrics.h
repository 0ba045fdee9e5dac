#pragma once

// The exporter's metrics: the latest reading of each service, kept as the pollers store
// them, and the fetch counts and durations, in Prometheus's data model. The snapshot
// families are made at each scrape from the stored snapshots, so that a tone or a
// staleness is never older than the scrape; no label value comes from an error text, a
// credential or a URL.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <prometheus/collectable.h>
#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include "cloudflare/snapshot.h"
#include "platform/clock.h"
#include "tailscale/snapshot.h"
#include "umami/snapshot.h"
#include "verdict/service.h"

namespace meshdeck::headless {

class exporterMetrics : public prometheus::Collectable {
  public:
    // `since`: the exporter's start, from which a service with no answer yet turns stale.
    explicit exporterMetrics(Time since);

    // Keeps a fetch's snapshot and counts the fetch, from any thread.
    void record(statusSnapshot s, double seconds);
    void record(cfSnapshot s, double seconds);
    void record(umamiSnapshot s, double seconds);

    std::vector<prometheus::MetricFamily> Collect() const override;
    // The same at `at`, for tests.
    std::vector<prometheus::MetricFamily> collectAt(const Time& at) const;

  private:
    void count(Service service, bool ok, double seconds);

    const Time since_;
    mutable std::mutex mu_;  // guards the three snapshots
    std::shared_ptr<const statusSnapshot> ts_ = std::make_shared<const statusSnapshot>();
    std::shared_ptr<const cfSnapshot> cf_ = std::make_shared<const cfSnapshot>();
    std::shared_ptr<const umamiSnapshot> um_ = std::make_shared<const umamiSnapshot>();

    prometheus::Registry registry_;
    prometheus::Family<prometheus::Counter>& fetches_;
    prometheus::Family<prometheus::Histogram>& durations_;
};

// The text exposition format of what `c` collects at `at`.
std::string exposition(const exporterMetrics& m, const Time& at);

}  // namespace meshdeck::headless

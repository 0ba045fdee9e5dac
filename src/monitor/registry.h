#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "cloudflare/fetch.h"
#include "cloudflare/snapshot.h"
#include "config/secrets.h"
#include "monitor/monitor.h"
#include "monitor/ways_in_reading.h"
#include "tailscale/snapshot.h"
#include "umami/sites.h"
#include "umami/snapshot.h"
#include "views/module.h"

namespace meshdeck {

// The services, in card order, each declared by its module: the list the window's router,
// overview, card watch and shortcuts, the history and the headless modes walk.
std::span<const serviceModule* const> serviceModules();
// The module that declares `s`.
const serviceModule& moduleOf(Service s);

// A service's latest reading (of the snapshot type its module declares) with its verdict,
// taken together.
struct serviceReading {
    std::shared_ptr<const void> snapshot;
    std::shared_ptr<const verdict> judged;
};

// The service registry: one monitor per listed module, in card order, each made from the
// record its service contributes.
struct monitors {
    // A listed service: its module, its monitor, and its reading.
    struct listed {
        const serviceModule* module;
        monitor* watcher;
        std::function<serviceReading()> reading;
    };

    // What the Umami polls of several websites keep, and the website whose screen is open.
    std::shared_ptr<umamiSitesState> umamiSites;
    // The ways in, joined again from the three latest readings on the thread that stores
    // each of them (told before any other sink, so that what a reading's sinks read of the
    // map already has it). Before the monitors: it goes after them, and so after the last
    // press-started fetch that tells it.
    waysInReading ways{[this](const Time& at) {
        return joinWaysIn(tailscale.snapshot().get(), cloudflare.snapshot().get(),
                          umami.snapshot().get(), at);
    }};
    serviceMonitor<statusSnapshot> tailscale;
    serviceMonitor<cfSnapshot> cloudflare;
    serviceMonitor<umamiSnapshot> umami;

    // With the services' own fetches, the credentials read through `credentials`, the
    // zones' certificates through `certificates`.
    explicit monitors(std::shared_ptr<const credentialChain> credentials,
                      cfCertificateSource certificates = {});
    monitors(serviceRecord<statusSnapshot> ts, serviceRecord<cfSnapshot> cf,
             serviceRecord<umamiSnapshot> um);
    // The map joins no more before the monitors go one by one: a fetch still under way in
    // one would otherwise join over another already gone.
    ~monitors() { ways.close(); }

    monitor& of(Service s);

  private:
    monitors(std::shared_ptr<const credentialChain> credentials, cfCertificateSource certificates,
             std::shared_ptr<umamiSitesState> sites);

    template <class Snapshot>
    static listed entry(const serviceModule& module, serviceMonitor<Snapshot>& m) {
        return {&module, &m, [&m] {
                    auto [snapshot, judged] = m.reading();
                    return serviceReading{std::move(snapshot), std::move(judged)};
                }};
    }
    // Lists the monitors against the modules.
    void list();

    std::vector<listed> list_;

  public:
    // In card order, as serviceModules() lists them.
    const std::vector<listed>& listedServices() const { return list_; }
    std::vector<monitor*> all();
};

}  // namespace meshdeck

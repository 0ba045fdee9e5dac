/*
 * Pairs each service's module with its monitor in one list and hooks every monitor to the map of
 * ways in. The constructors build the monitors from their records and finish with list(), which
 * fills the list and subscribes the map; module lookups search by id, while monitor lookups index
 * the list directly.
 */
#include "monitor/registry.h"

#include "cloudflare/module.h"
#include "cloudflare/record.h"
#include "tailscale/module.h"
#include "tailscale/record.h"
#include "umami/module.h"
#include "umami/record.h"

namespace meshdeck {

std::span<const serviceModule* const> serviceModules() {
    static const serviceModule* const modules[] = {&tailscaleModule(), &cloudflareModule(),
                                                   &umamiModule()};
    return modules;
}

const serviceModule& moduleOf(Service s) {
    for (const serviceModule* m : serviceModules())
        if (m->id == s) return *m;
    return *serviceModules().front();  // every id is listed
}

void monitors::list() {
    // of() indexes this list by service, so an entry must stand at the index that indexOf gives
    // its service.
    list_ = {entry(tailscaleModule(), tailscale), entry(cloudflareModule(), cloudflare),
             entry(umamiModule(), umami)};
    // This runs inside the constructor, before a caller can add a sink of its own, and sinks are
    // told in the order they were added.
    for (const listed& l : list_) l.watcher->subscribe([this](const verdict&) { ways.update(); });
}

std::vector<monitor*> monitors::all() {
    std::vector<monitor*> out;
    for (const listed& l : list_) out.push_back(l.watcher);
    return out;
}

monitors::monitors(std::shared_ptr<const credentialChain> credentials,
                   cfCertificateSource certificates)
    : monitors(credentials, std::move(certificates), std::make_shared<umamiSitesState>()) {}

// Takes the state as a parameter so that the member and the Umami record share one object.
monitors::monitors(std::shared_ptr<const credentialChain> credentials,
                   cfCertificateSource certificates, std::shared_ptr<umamiSitesState> sites)
    : umamiSites(sites),
      tailscale(tailscaleRecord()),
      cloudflare(cloudflareRecord(credentials, {}, std::move(certificates))),
      umami(umamiRecord(credentials, {}, sites)) {
    list();
}

monitors::monitors(serviceRecord<statusSnapshot> ts, serviceRecord<cfSnapshot> cf,
                   serviceRecord<umamiSnapshot> um)
    : umamiSites(std::make_shared<umamiSitesState>()),
      tailscale(std::move(ts)),
      cloudflare(std::move(cf)),
      umami(std::move(um)) {
    list();
}

monitor& monitors::of(Service s) {
    return *list_[indexOf(s)].watcher;  // the list is in the services' order
}

}  // namespace meshdeck

/*
 * Builds the three service monitors and finds one by its service. The public constructor with
 * credentials makes one websites state and delegates, so that `umamiSites` and the Umami record
 * share the same object.
 */
#include "monitor/registry.h"

#include "cloudflare/record.h"
#include "tailscale/record.h"
#include "umami/record.h"

namespace meshdeck {

monitors::monitors(std::shared_ptr<const credentialChain> credentials,
                   cfCertificateSource certificates)
    : monitors(credentials, std::move(certificates), std::make_shared<umamiSitesState>()) {}

monitors::monitors(std::shared_ptr<const credentialChain> credentials,
                   cfCertificateSource certificates, std::shared_ptr<umamiSitesState> sites)
    : umamiSites(sites),
      tailscale(tailscaleRecord()),
      cloudflare(cloudflareRecord(credentials, {}, std::move(certificates))),
      umami(umamiRecord(credentials, {}, sites)) {}

monitors::monitors(serviceRecord<statusSnapshot> ts, serviceRecord<cfSnapshot> cf,
                   serviceRecord<umamiSnapshot> um)
    : umamiSites(std::make_shared<umamiSitesState>()),
      tailscale(std::move(ts)),
      cloudflare(std::move(cf)),
      umami(std::move(um)) {}

// `all()` must list the monitors in the order `indexOf` numbers the services, or this returns
// another service's monitor.
monitor& monitors::of(Service s) {
    return *all()[indexOf(s)];
}

}  // namespace meshdeck

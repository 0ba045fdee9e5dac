#pragma once

#include <array>
#include <memory>

#include "cloudflare/fetch.h"
#include "cloudflare/snapshot.h"
#include "config/secrets.h"
#include "monitor/monitor.h"
#include "tailscale/snapshot.h"
#include "umami/sites.h"
#include "umami/snapshot.h"

namespace meshdeck {

// The service registry: one monitor per service, in card order, each made from the
// record its service contributes.
struct monitors {
    // What the Umami polls of several websites keep, and the website whose screen is open.
    std::shared_ptr<umamiSitesState> umamiSites;
    serviceMonitor<statusSnapshot> tailscale;
    serviceMonitor<cfSnapshot> cloudflare;
    serviceMonitor<umamiSnapshot> umami;

    // With the services' own fetches, the credentials read through `credentials`, the
    // zones' certificates through `certificates`.
    explicit monitors(std::shared_ptr<const credentialChain> credentials,
                      cfCertificateSource certificates = {});
    monitors(serviceRecord<statusSnapshot> ts, serviceRecord<cfSnapshot> cf,
             serviceRecord<umamiSnapshot> um);

    monitor& of(Service s);

  private:
    monitors(std::shared_ptr<const credentialChain> credentials, cfCertificateSource certificates,
             std::shared_ptr<umamiSitesState> sites);

  public:
    std::array<monitor*, 3> all() { return {&tailscale, &cloudflare, &umami}; }
};

}  // namespace meshdeck

#pragma once

#include <array>
#include <memory>

#include "cloudflare/fetch.h"
#include "cloudflare/snapshot.h"
#include "config/secrets.h"
#include "monitor/monitor.h"
#include "tailscale/snapshot.h"
#include "umami/snapshot.h"

namespace meshdeck {

// The service registry: one monitor per service, in card order, each made from the
// record its service contributes.
struct monitors {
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
    std::array<monitor*, 3> all() { return {&tailscale, &cloudflare, &umami}; }
};

}  // namespace meshdeck

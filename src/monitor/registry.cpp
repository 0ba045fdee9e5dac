#include "monitor/registry.h"

#include "cloudflare/record.h"
#include "tailscale/record.h"
#include "umami/record.h"

namespace meshdeck {

monitors::monitors(std::shared_ptr<const credentialChain> credentials,
                   cfCertificateSource certificates)
    : monitors(tailscaleRecord(), cloudflareRecord(credentials, {}, std::move(certificates)),
               umamiRecord(credentials)) {}

monitors::monitors(serviceRecord<statusSnapshot> ts, serviceRecord<cfSnapshot> cf,
                   serviceRecord<umamiSnapshot> um)
    : tailscale(std::move(ts)), cloudflare(std::move(cf)), umami(std::move(um)) {}

monitor& monitors::of(Service s) {
    return *all()[indexOf(s)];
}

}  // namespace meshdeck

// The dashboard as the real binary runs it, with the Cloudflare client pointed at a local
// fake (its base-address seam), for measuring a large estate without the real API.
//   estate_window CF_API_BASE CF_STATUS_BASE   (CLOUDFLARE_API_TOKEN must be set)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cloudflare/fetch.h"
#include "cloudflare/record.h"
#include "config/identity.h"
#include "config/keyring.h"
#include "shell/run.h"
#include "tailscale/record.h"
#include "umami/record.h"

int main(int argc, char** argv) {
    using namespace meshdeck;
    if (argc != 3) {
        std::fprintf(stderr, "usage: estate_window CF_API_BASE CF_STATUS_BASE\n");
        return 2;
    }
    std::string api = argv[1], status = argv[2];
    auto credentials = std::make_shared<const credentialChain>(std::make_shared<Keyring>(kAppId));
    // Paced as the window's own poller is: without it a fetch reads no tunnel's rules, no
    // DNS record and no certificate, and the window would show less than the real one.
    auto cloudflare = [credentials, api, status, pacing = std::make_shared<cfPacing>()] {
        return fetchCloudflareAt(*credentials, api, status, kCFRequestLimit, pacing.get());
    };
    auto& services = *new monitors(tailscaleRecord(), cloudflareRecord(credentials, cloudflare),
                                   umamiRecord(credentials));
    auto& state = *new app(services, credentials);
    std::_Exit(runMeshdeck(1, argv, state));
}

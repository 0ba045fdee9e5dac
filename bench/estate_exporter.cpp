// The headless exporter as meshdeck-headless runs it, with the Cloudflare client pointed
// at a local fake, for measuring a large estate without the real API.
//   estate_exporter CF_API_BASE CF_STATUS_BASE ADDRESS:PORT   (CLOUDFLARE_API_TOKEN set)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cloudflare/fetch.h"
#include "cloudflare/record.h"
#include "headless/serve.h"
#include "tailscale/record.h"
#include "umami/record.h"

int main(int argc, char** argv) {
    using namespace meshdeck;
    if (argc != 4) {
        std::fprintf(stderr, "usage: estate_exporter CF_API_BASE CF_STATUS_BASE ADDRESS:PORT\n");
        return 2;
    }
    std::string api = argv[1], status = argv[2];
    auto credentials = std::make_shared<const credentialChain>();
    auto cloudflare = [credentials, api, status] {
        return fetchCloudflareAt(*credentials, api, status, kCFRequestLimit);
    };
    auto& services = *new monitors(tailscaleRecord(), cloudflareRecord(credentials, cloudflare),
                                   umamiRecord(credentials));
    std::_Exit(headless::serveMetrics({argv[3]}, services));
}

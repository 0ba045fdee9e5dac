// The dashboard as the real binary runs it, with the Cloudflare client pointed at a local
// fake (its base-address seam), for measuring a large estate without the real API; with
// --serve-metrics, the headless exporter the same way.
//   estate_window CF_API_BASE CF_STATUS_BASE [--serve-metrics ADDRESS:PORT]
//   (CLOUDFLARE_API_TOKEN must be set)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cloudflare/fetch.h"
#include "headless/serve.h"
#include "shell/run.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: estate_window CF_API_BASE CF_STATUS_BASE [--serve-metrics ADDRESS]\n");
        return 2;
    }
    std::string api = argv[1], status = argv[2];
    auto cloudflare = [api, status] {
        return meshdeck::fetchCloudflareAt(api, status, meshdeck::kCFRequestLimit);
    };
    if (argc == 5 && std::string(argv[3]) == "--serve-metrics") {
        meshdeck::headless::fetchers f;
        f.cloudflare = cloudflare;
        std::_Exit(meshdeck::headless::serveMetrics({argv[4]}, f));
    }
    static meshdeck::app state;
    state.fetchCF = cloudflare;
    std::_Exit(meshdeck::runMeshdeck(1, argv, state));
}

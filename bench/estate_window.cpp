// The dashboard as the real binary runs it, with the Cloudflare client pointed at a local
// fake (its base-address seam), for measuring a large estate without the real API.
//   estate_window CF_API_BASE CF_STATUS_BASE    (CLOUDFLARE_API_TOKEN must be set)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cloudflare/fetch.h"
#include "shell/run.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: estate_window CF_API_BASE CF_STATUS_BASE\n");
        return 2;
    }
    static meshdeck::app state;
    std::string api = argv[1], status = argv[2];
    state.fetchCF = [api, status] {
        return meshdeck::fetchCloudflareAt(api, status, meshdeck::kCFRequestLimit);
    };
    std::_Exit(meshdeck::runMeshdeck(1, argv, state));
}

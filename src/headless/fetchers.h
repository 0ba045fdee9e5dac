#pragma once

#include <functional>

#include "cloudflare/fetch.h"
#include "tailscale/fetch.h"
#include "umami/fetch.h"

namespace meshdeck::headless {

// The fetches the headless modes run, the window's own unless a test puts fakes here.
struct fetchers {
    std::function<statusSnapshot()> tailscale = fetchStatus;
    std::function<cfSnapshot()> cloudflare = fetchCloudflare;
    std::function<umamiSnapshot()> umami = fetchUmami;
};

}  // namespace meshdeck::headless

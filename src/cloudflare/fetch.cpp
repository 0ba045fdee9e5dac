#include "cloudflare/fetch.h"

namespace meshdeck {

cfSnapshot fetchCloudflare() {
    cfSnapshot s;
    s.FetchedAt = now();
    return s;
}

}  // namespace meshdeck

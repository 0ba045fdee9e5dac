#include "umami/fetch.h"

namespace meshdeck {

umamiSnapshot fetchUmami() {
    umamiSnapshot s;
    s.FetchedAt = now();
    return s;
}

}  // namespace meshdeck

#pragma once

#include "umami/snapshot.h"

namespace meshdeck {

// Reads one website's figures from the analytics server; never fails.
umamiSnapshot fetchUmami();

}  // namespace meshdeck

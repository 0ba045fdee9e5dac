#pragma once

#include "cloudflare/snapshot.h"

namespace meshdeck {

// Reads the account through the API and the public status page; never fails.
cfSnapshot fetchCloudflare();

}  // namespace meshdeck

#pragma once

#include <functional>
#include <memory>

#include "cloudflare/fetch.h"
#include "verdict/verdict.h"

namespace meshdeck {

// Cloudflare's entry in the service registry: the API with the token the credentials give,
// at once and then every 45 seconds (`fetch`: another, for tests and benchmarks), the
// zones' certificates from `certificates`.
serviceRecord<cfSnapshot> cloudflareRecord(std::shared_ptr<const credentialChain> credentials,
                                           std::function<cfSnapshot()> fetch = {},
                                           cfCertificateSource certificates = {});

// The verdict of one reading: the card's words, the figures (zones active, Workers) and
// the exporter's families (the status page's indicator, zones by status, Workers).
verdict judgeCloudflare(const cfSnapshot& s);

}  // namespace meshdeck

#pragma once

#include <functional>
#include <memory>

#include "umami/fetch.h"
#include "umami/sites.h"
#include "verdict/verdict.h"

namespace meshdeck {

// Umami's entry in the service registry: the website's figures with the credentials given,
// at once and then every 60 seconds (`fetch`: another, for tests and benchmarks).
serviceRecord<umamiSnapshot> umamiRecord(std::shared_ptr<const credentialChain> credentials,
                                         std::function<umamiSnapshot()> fetch = {},
                                         std::shared_ptr<umamiSitesState> sites = nullptr);

// The verdict of one reading: the card's words, the figures (page views today, visitors
// active) and the exporter's families (views, visitors and visits by period, active).
verdict judgeUmami(const umamiSnapshot& s);

}  // namespace meshdeck

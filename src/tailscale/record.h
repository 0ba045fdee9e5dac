#pragma once

#include <functional>

#include "tailscale/fetch.h"
#include "verdict/verdict.h"

namespace meshdeck {

// Tailscale's entry in the service registry: the daemon's stream over its socket (a press
// or a check reads its status there), else `tailscale status --json` at once and then
// every 5 seconds, each reading after the last, judged by the card's rules.
serviceRecord<statusSnapshot> tailscaleRecord();
// The same with another fetch (tests, tools).
serviceRecord<statusSnapshot> tailscaleRecord(std::function<statusSnapshot()> fetch);

// The verdict of one reading: the card's words, the figures (peers online and in all) and
// the exporter's families (the backend state, the peers by whether they are online).
verdict judgeTailscale(const statusSnapshot& s);

}  // namespace meshdeck

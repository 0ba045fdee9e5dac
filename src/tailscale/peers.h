#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "tailscale/snapshot.h"

namespace meshdeck {

// "online", "offline", "just now", "5m ago", "3h ago", "4d ago", or the date in the
// display zone once two weeks have passed.
std::string formatLastSeen(const Time& lastSeen, bool online, const Time& now);
std::string formatLastSeen(const Time& lastSeen, bool online);

// A long IPv6 address as its first two groups, ":…:" and its last group.
std::string shortIPv6(std::string_view addr);

// The line under a peer's name: address · OS · last seen · relay · exit node.
std::string peerMeta(const peerInfo& p);
// Appends the meta line's words of the peer's path and exit, each after `sep`: "via sin",
// "exit node" or "offers exit" (a filter looks through them too).
void appendRouteWords(const peerInfo& p, std::string_view sep, std::string& out);

}  // namespace meshdeck

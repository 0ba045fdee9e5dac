#pragma once

// What this node serves (Serve) and which of it Funnel makes public: the daemon's serve
// configuration read into served addresses, the line each is shown as, what becomes public
// between two readings, and the exporter's family of them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "tailscale/snapshot.h"
#include "verdict/alerts.h"
#include "verdict/verdict.h"

namespace meshdeck {

// The most of the daemon's serve configuration read (a node serving a hundred addresses
// writes a few kilobytes).
inline constexpr std::size_t kServeConfigBodyLimit = 1024 * 1024;
// The most of any one text of it kept (a handler's text, a proxy's address).
inline constexpr std::size_t kMaxServedText = 512;

// The body of `GET /localapi/v0/serve-config`: `null` or `{}` serve nothing; each web
// handler (of the node, of its services, of a foreground session) is one address with its
// mount path, each plain TCP forward one "tcp://host:port". Sorted by address, then path.
// `selfDNSName` (the node's own, "desk.tail9c3e.ts.net") names the host of a TCP forward
// that no other key of the configuration names. A document that is no serve configuration
// (not JSON, a wrong type, over the limit) is an error.
Result<std::vector<servedAddress>> decodeServeConfig(std::string_view body,
                                                     std::string_view selfDNSName = "");

// "https://desk.tail9c3e.ts.net → http://127.0.0.1:3000 · Funnel · public", or
// "… · tailnet only"; a path of its own follows the address.
std::string servedLine(const servedAddress& a);

// Whether a reading holds what the node serves: one read through the daemon's socket
// without a failure (the tool's readings do not read it).
bool readsServing(const statusSnapshot& s);

// The notices owed from `before` to `after` (both readings that read serving): one for
// each host with an address public through Funnel in `after` that was not public in
// `before`, "desk.tail9c3e.ts.net is public through Funnel" over the address's line.
std::vector<notice> funnelNotices(const std::vector<servedAddress>& before,
                                  const std::vector<servedAddress>& after);

// `meshdeck_tailscale_serve{address, funnel}`: 1 for each address served (its paths one
// series).
gaugeFamily serveGauge(const std::vector<servedAddress>& serving);

}  // namespace meshdeck

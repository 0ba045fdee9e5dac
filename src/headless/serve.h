#pragma once

// `meshdeck --serve-metrics ADDRESS:PORT`: the three pollers with their periods and no
// window, and `GET /metrics` in the Prometheus text format on that address, until
// SIGTERM or SIGINT.

#include <string>
#include <string_view>
#include <vector>

#include "monitor/registry.h"
#include "platform/result.h"

namespace meshdeck::headless {

// The listening address as the HTTP server takes it: a dotted IPv4 address and a port
// ("127.0.0.1:9464", "0.0.0.0:9464"), a host name given as the IPv4 address it resolves to
// ("localhost:9464" is "127.0.0.1:9464"). Anything else is refused: a bare port (it would
// listen on every address unasked), a malformed address ("256.0.0.0", which the server
// would widen to every address), an IPv6 address (Debian's civetweb is built without IPv6).
Result<std::string> parseListenAddress(const std::vector<std::string>& args);

// Why the HTTP server could not listen on a checked `address`, which it says only as
// `serverSaid` ("null context when constructing CivetServer"): "127.0.0.1:9464 is in use",
// or the system's reason for refusing the address.
std::string listenProblem(const std::string& address, std::string_view serverSaid);

// Polls the monitors and serves until a terminating signal; returns the exit status: 0
// after a signal, 2 when the address is bad or cannot be listened on. The keys of the
// peers watched in `watchedPath` are exported too.
int serveMetrics(const std::vector<std::string>& args, monitors& services,
                 const std::string& watchedPath = "");

}  // namespace meshdeck::headless

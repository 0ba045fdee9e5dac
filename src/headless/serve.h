#pragma once

// `meshdeck --serve-metrics ADDRESS:PORT`: the three pollers with their periods and no
// window, and `GET /metrics` in the Prometheus text format on that address, until
// SIGTERM or SIGINT.

#include <string>
#include <vector>

#include "headless/fetchers.h"
#include "platform/result.h"

namespace meshdeck::headless {

inline constexpr const char* kServeUsage = "usage: meshdeck --serve-metrics ADDRESS:PORT";

// The listening address as the HTTP server takes it: "127.0.0.1:9464", "localhost:9464",
// "0.0.0.0:9464". A bare port is refused (it would listen on every address unasked), and
// so is an IPv6 address: Debian's civetweb is built without IPv6.
Result<std::string> parseListenAddress(const std::vector<std::string>& args);

// Serves until a terminating signal; returns the exit status: 0 after a signal, 2 when the
// address is bad or cannot be listened on.
int serveMetrics(const std::vector<std::string>& args, const fetchers& f = {});

}  // namespace meshdeck::headless

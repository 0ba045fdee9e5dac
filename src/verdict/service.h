#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace meshdeck {

// The services' ids, in card order: a service's is its place in the registry's list, where its
// module declares its names (src/monitor/registry.h).
enum class Service { tailscale, cloudflare, umami };
inline constexpr std::array<Service, 3> kServices{Service::tailscale, Service::cloudflare,
                                                  Service::umami};

// A service's place in per-service arrays.
constexpr std::size_t indexOf(Service s) {
    return static_cast<std::size_t>(s);
}

// "tailscale", "cloudflare", "umami": the key an expiring item's notice is kept under (the
// modules' lower-case names, which the check, the metrics and the export use).
constexpr std::string_view lowerServiceName(Service s) {
    switch (s) {
        case Service::tailscale:
            return "tailscale";
        case Service::cloudflare:
            return "cloudflare";
        case Service::umami:
            return "umami";
    }
    return "";
}

}  // namespace meshdeck

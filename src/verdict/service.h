#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace meshdeck {

// The three services, in card order.
enum class Service { tailscale, cloudflare, umami };
inline constexpr std::array<Service, 3> kServices{Service::tailscale, Service::cloudflare,
                                                  Service::umami};

// "Tailscale", "Cloudflare", "Umami": the card titles and notification names.
constexpr std::string_view serviceName(Service s) {
    switch (s) {
        case Service::tailscale:
            return "Tailscale";
        case Service::cloudflare:
            return "Cloudflare";
        case Service::umami:
            return "Umami";
    }
    return "";
}

// A service's place in per-service arrays.
constexpr std::size_t indexOf(Service s) {
    return static_cast<std::size_t>(s);
}

// "tailscale", "cloudflare", "umami": as the check, the metrics and the history export
// name a service.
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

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

// What the window shows: the overview or one service's detail screen.
enum class Screen { overview, tailscale, cloudflare, umami };

constexpr Screen screenOf(Service s) {
    return static_cast<Screen>(static_cast<int>(s) + 1);
}

}  // namespace meshdeck

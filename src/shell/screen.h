#pragma once

#include "verdict/service.h"

namespace meshdeck {

// What the window shows: the overview or one service's detail screen.
enum class Screen { overview, tailscale, cloudflare, umami };

constexpr Screen screenOf(Service s) {
    return static_cast<Screen>(static_cast<int>(s) + 1);
}

}  // namespace meshdeck

#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace meshdeck::testing {

// Waits until `done` holds, for up to `limit`; answers whether it did. A test waits on the
// event it expects, never for a fixed time.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace meshdeck::testing

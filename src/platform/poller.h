#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace meshdeck {

// Runs `refresh` at once and then on a ticker with the given period, for the life of the
// object. The ticker starts only after the first refresh returns; refreshes never overlap;
// ticks that fall during a long refresh collapse into one, run as soon as it returns.
class Poller {
  public:
    Poller(std::chrono::steady_clock::duration period, std::function<void()> refresh);
    ~Poller();  // asks the thread to stop and waits for the refresh under way
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    // Lets the process end without waiting for a refresh that is stuck.
    void detach();

  private:
    std::jthread thread_;
};

}  // namespace meshdeck

#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

namespace meshdeck {

// Runs `refresh` at once and then on a ticker with the given period, for the life of the
// object. The ticker starts only after the first refresh returns; refreshes never overlap;
// ticks that fall during a long refresh collapse into one, run as soon as it returns.
class Poller {
  public:
    Poller(std::chrono::steady_clock::duration period, std::function<void()> refresh);
    // A source that posts its own readings (a stream): `run` on the thread until asked to
    // stop.
    explicit Poller(std::function<void(std::stop_token)> run);
    ~Poller();  // asks the thread to stop and waits for the refresh under way
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    // Lets the process end without waiting for a refresh that is stuck.
    void detach();

  private:
    std::jthread thread_;
};

}  // namespace meshdeck

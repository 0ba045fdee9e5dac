#include "platform/poller.h"

#include <condition_variable>
#include <mutex>

namespace meshdeck {

namespace {

void pollLoop(std::stop_token stop, std::chrono::steady_clock::duration period,
              const std::function<void()>& refresh) {
    using clock = std::chrono::steady_clock;
    refresh();
    const auto base = clock::now();  // the ticker is created after the first refresh
    std::int64_t consumed = 0;       // the index of the last tick taken
    std::mutex mu;
    std::condition_variable_any cv;
    while (!stop.stop_requested()) {
        auto due = base + (consumed + 1) * period;
        if (clock::now() < due) {
            std::unique_lock lock(mu);
            cv.wait_until(lock, stop, due, [] { return false; });
            if (stop.stop_requested()) break;
        }
        // Take the held tick; any others that fell meanwhile are dropped.
        std::int64_t latest = (clock::now() - base) / period;
        consumed = std::max(consumed + 1, latest);
        refresh();
    }
}

}  // namespace

Poller::Poller(std::chrono::steady_clock::duration period, std::function<void()> refresh)
    : thread_([period, refresh = std::move(refresh)](std::stop_token st) {
          pollLoop(st, period, refresh);
      }) {}

Poller::Poller(std::function<void(std::stop_token)> run) : thread_(std::move(run)) {}

Poller::~Poller() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

void Poller::detach() {
    thread_.request_stop();
    thread_.detach();
}

}  // namespace meshdeck

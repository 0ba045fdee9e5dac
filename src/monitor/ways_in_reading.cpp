/*
 * Joins the map under one mutex and publishes it under another, so that a reader of the latest map
 * waits for a pointer swap at most, not for a join.
 */
#include "monitor/ways_in_reading.h"

namespace meshdeck {

std::shared_ptr<const waysIn> waysInReading::update(const Time& at) {
    std::lock_guard joining(joining_);
    // Once closed, neither the joiner nor the sinks are called; the answer is the last map, or
    // null if none was joined.
    if (closed_) return latest();
    auto fresh = std::make_shared<const waysIn>(join_(at));
    std::shared_ptr<const waysIn> old;
    {
        std::lock_guard lock(mu_);
        old = std::exchange(latest_, fresh);
    }
    old.reset();  // the last map is freed outside the lock
    for (const sink& s : sinks_) s(fresh);
    return fresh;
}

void waysInReading::close() {
    std::lock_guard joining(joining_);
    closed_ = true;
}

std::shared_ptr<const waysIn> waysInReading::latest() const {
    std::lock_guard lock(mu_);
    return latest_;
}

}  // namespace meshdeck

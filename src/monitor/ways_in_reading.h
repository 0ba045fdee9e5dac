#pragma once

// The map as a reading of its own, derived from the services' readings: joined again on
// the thread that delivers a service's reading (never the window's), swapped in under a
// lock and shared immutable, as every reading is, by the window, the exporter and the
// notifications.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "map/ways_in.h"

namespace meshdeck {

class waysInReading {
  public:
    // Joins the latest readings at the given time.
    using joiner = std::function<waysIn(const Time&)>;
    // Called on the joining thread with each map stored.
    using sink = std::function<void(const std::shared_ptr<const waysIn>&)>;

    explicit waysInReading(joiner join) : join_(std::move(join)) {}

    // Joins on the calling thread, stores the map and tells the sinks; answers the map.
    // One join at a time: one started later, over newer readings, is stored after.
    std::shared_ptr<const waysIn> update(const Time& at = now());
    // The latest map: none before the first join.
    std::shared_ptr<const waysIn> latest() const;
    // Adds a sink; before any reading is delivered.
    void subscribe(sink s) { sinks_.push_back(std::move(s)); }
    // Joins no more (after the join under way): before what the joiner reads goes.
    void close();

  private:
    joiner join_;
    std::mutex joining_;     // held through a join and its telling
    bool closed_ = false;    // under joining_
    mutable std::mutex mu_;  // guards latest_
    std::shared_ptr<const waysIn> latest_;
    std::vector<sink> sinks_;
};

}  // namespace meshdeck

#pragma once

// A reading's verdict as its monitor judges it: what a test gives a screen, a check or an
// exporter beside the reading.

#include "cloudflare/record.h"
#include "monitor/monitor.h"
#include "tailscale/record.h"
#include "umami/record.h"

namespace meshdeck::testing {

// The verdict of a reading fetched in `seconds`, as its monitor judges it.
template <class Snapshot>
verdict judged(serviceRecord<Snapshot> record, Snapshot s, double seconds = 0) {
    serviceMonitor<Snapshot> m(std::move(record));
    m.set(std::move(s), seconds);
    return *m.latest();
}
inline verdict readingOf(const statusSnapshot& s, double seconds = 0) {
    return judged(tailscaleRecord(), s, seconds);
}
inline verdict readingOf(const cfSnapshot& s, double seconds = 0) {
    return judged(cloudflareRecord(nullptr), s, seconds);
}
inline verdict readingOf(const umamiSnapshot& s, double seconds = 0) {
    return judged(umamiRecord(nullptr), s, seconds);
}

}  // namespace meshdeck::testing

#pragma once

// The daemon read live: its bus streamed over the socket, each burst of messages folded
// into one reading; the tool every 5 seconds when there is no socket or it is refused.

#include <chrono>
#include <functional>
#include <stop_token>

#include "tailscale/snapshot.h"

namespace meshdeck {

// The stream's pace (shorter in tests, which wait for what comes, never for a time).
struct liveTiming {
    std::chrono::milliseconds fold{250};            // at most one reading a quarter second
    std::chrono::milliseconds settle{20};           // a burst's messages, this close, fold as one
    std::chrono::milliseconds reconnectFirst{500};  // after the stream ends, doubling
    std::chrono::milliseconds reconnectMost{10'000};
    std::chrono::milliseconds firstMessage{10'000};  // else the status is read instead
    std::chrono::milliseconds period{5'000};         // the tool's polls; an older daemon's status
    // A silent stream's reading again, dated now: live, it never turns stale, but its
    // history run goes on (readings further apart than 10 minutes leave a gap).
    std::chrono::milliseconds still{60'000};
    std::chrono::milliseconds serve{60'000};         // what the node serves, read again
};

// Reads the daemon at the socket `daemonSocketPath()` names until `stop`, posting each
// reading.
void watchTailscale(std::stop_token stop, const std::function<void(statusSnapshot)>& post,
                    const liveTiming& timing = {});

}  // namespace meshdeck

/*
 * Runs one change at a time and reads what the controls may offer, each as background work whose
 * answer is applied on the window's thread. `running_` and `reading_` are set before the work is
 * handed over and cleared in its answer, which is what keeps a second start or read out meanwhile.
 */
#include "shell/tailnet_actions.h"

namespace meshdeck {

using namespace std::chrono_literals;

namespace {

constexpr auto kPingShown = 60s;

}  // namespace

void tailnetActions::start(tsAction a) {
    if (running_) return;  // one change at a time
    running_ = a;
    refused_.clear();
    pingNote_.clear();
    const Time at = now();
    // Old pings are dropped here, not by a timer: one with no time left before `until` goes when
    // the next action starts.
    std::erase_if(pings_,
                  [&](const auto& kv) { return elapsed(at, kv.second.until).count() <= 0; });
    hooks_.inBackground([this, a = std::move(a)] {
        tsOutcome outcome = runAction(a);
        return [this, a, outcome = std::move(outcome)] {
            running_.reset();
            refused_ = outcome.refused;
            pingNote_ = outcome.note;
            if (a.kind == tsActionKind::ping && outcome.done)
                pings_[a.peer] = {outcome.ping, addDuration(now(), kPingShown)};
            if (hooks_.refresh) hooks_.refresh();
            // A ping changes nothing that the controls offer, so it skips this reading.
            if (a.kind != tsActionKind::ping) readOffered();
        };
    });
}

void tailnetActions::screenOpened() {
    readOffered();
}

void tailnetActions::readOffered() {
    if (reading_) return;
    reading_ = true;
    const auto live = hooks_.liveAllowLAN ? hooks_.liveAllowLAN() : std::nullopt;
    hooks_.inBackground([this, live] {
        tsControls read = readControls(live);
        return [this, read = std::move(read)] {
            offered_ = read;
            reading_ = false;
        };
    });
}

void tailnetActions::show(tsControls offered, const std::string& peer, tsPing ping) {
    offered_ = std::move(offered);
    pings_[peer] = {std::move(ping), addDuration(now(), kPingShown)};
}

// Hands out pointers to members and a callback holding `this`, so the result must not outlive this
// object.
TailnetControls tailnetActions::controls() {
    return {.offered = &offered_,
            .running = running_,
            .refused = refused_,
            .pingNote = pingNote_,
            .pings = &pings_,
            .act = [this](tsAction a) { start(std::move(a)); }};
}

}  // namespace meshdeck

// A card's trouble as its notifications tell it: a sequence of readings (and of the
// wake-ups at their staleness deadlines) and what was sent, through the card watch with
// the clock seam.
#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "tailscale/fetch.h"

namespace meshdeck {
namespace {

using namespace std::chrono_literals;

// What happens at a second after 14:00:00 in the display zone: a reading stored, or only
// the window waking (a staleness deadline).
enum class Step { healthy, hung, stopped, warned, wake };
struct At {
    int second;
    Step step;
};

statusSnapshot reading(Step step, const Time& at) {
    if (step == Step::hung)  // `tailscale status` was ended after 20 s: dated when it began
        return failedSnapshot(addDuration(at, -20s), "tailscale status gave no answer in 20 s");
    statusSnapshot s;
    s.FetchedAt = at;
    s.BackendState = step == Step::stopped ? "Stopped" : "Running";
    s.Hostname = "ops-laptop";
    if (step == Step::warned) s.Health = {"routes not accepted"};
    for (bool online : {true, true, false}) {
        peerInfo p;
        p.ID = "n" + std::to_string(s.Peers.size());
        p.Hostname = p.ID;
        p.Online = online;
        s.Peers.push_back(p);
    }
    return s;
}

// Each sent notification as "summary | body", "!" after it when urgent.
std::vector<std::string> sent(const std::vector<At>& steps) {
    testing::testApp a;
    std::vector<std::string> told;
    a.cards().tell({.notify = [&](Service, const notice& n) {
        told.push_back(n.summary + " | " + n.body + (n.critical ? " !" : ""));
    }});
    const Time start = *parseRFC3339("2026-12-17T14:00:00+08:00");
    Time clock = start;
    ScopedNow fixed([&] { return clock; });
    for (const At& s : steps) {
        clock = addDuration(start, std::chrono::seconds(s.second));
        if (s.step != Step::wake) a.services().tailscale.set(reading(s.step, clock));
        a.cards().review(nullptr);
    }
    return told;
}

TEST(Episodes, ACardIsToldOnceWhenItGoesDownAndOnceWhenItIsBack) {
    using S = Step;
    const std::string back = "Tailscale: ✓ Connected | 2 online · 3 peers\nback after ";
    struct Case {
        const char* name;
        std::vector<At> steps;
        std::vector<std::string> want;
    } cases[] = {
        // Each failure is dated 20 s back and goes stale between the polls: 80 s of it
        // used to send eight urgent notices, now one.
        {"a hung tool",
         {{0, S::healthy},
          {25, S::hung},
          {41, S::wake},
          {50, S::hung},
          {66, S::wake},
          {75, S::hung},
          {80, S::wake},
          {91, S::wake},
          {100, S::healthy}},
         {"Tailscale: × Error | tailscale status gave no answer in 20 s !", back + "1 min 15 s"}},
        {"late, then failing: one episode",
         {{0, S::healthy}, {36, S::wake}, {45, S::hung}, {60, S::healthy}},
         {"Tailscale: ✓ Connected | stale · updated 14:00:00 !", back + "24 s"}},
        {"stopped, then its reading stale",
         {{0, S::healthy}, {5, S::stopped}, {41, S::wake}, {45, S::healthy}},
         {"Tailscale: × Stopped | backend state Stopped !", back + "40 s"}},
        // Attention is no episode of failure: each change is told, with the daemon's words.
        {"a warning comes and goes",
         {{0, S::healthy}, {5, S::warned}, {10, S::warned}, {15, S::healthy}},
         {"Tailscale: ! Connected | routes not accepted", back + "10 s"}},
        {"nothing before the first reading is told",
         {{0, S::hung}, {5, S::hung}, {41, S::wake}},
         {}},
    };
    for (const Case& c : cases) EXPECT_EQ(sent(c.steps), c.want) << c.name;
}

}  // namespace
}  // namespace meshdeck

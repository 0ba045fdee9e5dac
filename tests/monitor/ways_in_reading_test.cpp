// The ways in as a reading of their own: joined on the thread that stores a service's
// reading, before that reading's other sinks are told, and shared from there.
#include "monitor/registry.h"

#include <gtest/gtest.h>

#include <thread>

#include "map/estate.h"

namespace meshdeck {
namespace {

TEST(WaysInReading, JoinedOnTheStoringThreadBeforeTheReadingsOtherSinks) {
    monitors services{std::make_shared<const credentialChain>()};
    EXPECT_EQ(services.ways.latest(), nullptr);  // nothing read: nothing joined

    std::thread::id joinedOn, toldOn;
    services.ways.subscribe(
        [&](const std::shared_ptr<const waysIn>&) { joinedOn = std::this_thread::get_id(); });
    std::size_t rowsSeen = 0;
    services.cloudflare.subscribe([&](const verdict&) {
        toldOn = std::this_thread::get_id();
        rowsSeen = services.ways.latest()->rows.size();
    });

    const testing::estate e;
    services.tailscale.set(e.ts);
    const auto first = services.ways.latest();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->rows.empty());  // the tunnels not read yet

    std::thread poller([&] { services.cloudflare.set(e.cf); });
    const std::thread::id pollerId = poller.get_id();
    poller.join();
    EXPECT_EQ(joinedOn, pollerId);
    EXPECT_EQ(toldOn, pollerId);
    EXPECT_EQ(rowsSeen, 1u);  // the map the reading made, before its other sinks
    const auto joined = services.ways.latest();
    ASSERT_EQ(joined->rows.size(), 1u);
    EXPECT_EQ(joined->rows[0].hostname, "shop.example.org");
    EXPECT_EQ(services.ways.latest(), joined);  // shared, not joined again by a reader
}

}  // namespace
}  // namespace meshdeck

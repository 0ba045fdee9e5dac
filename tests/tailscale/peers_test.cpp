/*
 * Checks the texts shown for a peer: when it was last seen, its IPv6 address in short form, and
 * the one-line summary that joins such parts with a middle dot. formatLastSeen is given the
 * present time, so its table can test exact limits, while peerMeta takes just the peer.
 */
#include "tailscale/peers.h"

#include <gtest/gtest.h>

#include "support/time.h"

namespace meshdeck {
namespace {

using namespace std::chrono_literals;

using testing::at;

// Ages are rounded down: 59min 59s is "59m ago". Minutes give way to hours at 60 minutes, hours to
// days at 48 hours, and days to a date at 14 days.
TEST(Peers, FormatLastSeen) {
    const Time now = at("2025-03-20T12:00:00Z");
    auto ago = [&](std::chrono::seconds d) { return addDuration(now, -d); };
    struct Case {
        Time seen;
        bool online;
        std::string want;
    } cases[] = {
        {ago(72h), true, "online"},
        {Time{}, false, "offline"},
        {at("1999-12-31T23:59:59Z"), false, "offline"},
        {at("2000-01-01T00:30:00+01:00"), false, "2000-01-01"},  // year 2000 in its own offset
        {ago(59s), false, "just now"},
        {addDuration(now, 10s), false, "just now"},
        {ago(60s), false, "1m ago"},
        {ago(59min + 59s), false, "59m ago"},
        {ago(1h), false, "1h ago"},
        {ago(47h + 59min), false, "47h ago"},
        {ago(48h), false, "2d ago"},
        {ago(13 * 24h + 23h), false, "13d ago"},
        {ago(14 * 24h), false, "2025-03-06"},
        {at("2025-02-01T20:30:00Z"), false, "2025-02-02"},  // the date in the display zone
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatLastSeen(c.seen, c.online, now), c.want) << formatRFC3339(c.seen);
}

TEST(Peers, DateUsesFixedZoneWhenDatabaseLacksShanghai) {
    // With no zone found, the date must still be that of UTC+8: 20:30 UTC is 04:30 on the next
    // day.
    ScopedZoneDatabase none([](std::string_view) -> const date::time_zone* { return nullptr; });
    EXPECT_EQ(formatLastSeen(at("2025-02-01T20:30:00Z"), false, at("2025-03-20T12:00:00Z")),
              "2025-02-02");
}

TEST(Peers, ShortIPv6) {
    struct Case {
        std::string in, want;
    } cases[] = {
        {"", ""},
        {"fd7a:115c:a1e0::1607", "fd7a:115c:a1e0::1607"},
        {"fd7a:115c:a1e0::ad01:1", "fd7a:115c:a1e0::ad01:1"},  // exactly 22 bytes
        {"fd7a:115c:a1e0::ad01:12", "fd7a:115c:…:12"},
        {"fd7a:115c:a1e0:ab12:4843:cd96:6258:b240", "fd7a:115c:…:b240"},
        {"fd7a:115c:a1e0::ad01:1607", "fd7a:115c:…:1607"},
        {"::ffff:aaaa:bbbb:cccc:dddd:eeee", "::…:eeee"},
        {"abcdefghijklmnopqrstuvwxyz:1", "abcdefghijklmnopqrstuvwxyz:1"},  // too few pieces
    };
    for (const auto& c : cases) EXPECT_EQ(shortIPv6(c.in), c.want) << c.in;
}

TEST(Peers, Meta) {
    peerInfo onlineOnly;
    onlineOnly.Online = true;
    EXPECT_EQ(peerMeta(onlineOnly), "online");

    peerInfo full;
    full.IPv4 = "100.64.0.5";
    full.IPv6 = "fd7a:115c:a1e0:ab12:4843:cd96:6258:b240";
    full.OS = "linux";
    // The extra 10 seconds leave 50 before the text would turn to "6m ago".
    full.LastSeen = addDuration(now(), -5min - 10s);
    full.Relay = "fra";
    full.ExitNodeOpt = true;
    EXPECT_EQ(peerMeta(full), "100.64.0.5 · linux · 5m ago · via fra · offers exit");

    full.ExitNode = true;
    // Without an IPv4 address the shortened IPv6 one is shown. ExitNodeOpt is still set, but "exit
    // node" replaces "offers exit".
    full.IPv4.clear();
    EXPECT_EQ(peerMeta(full), "fd7a:115c:…:b240 · linux · 5m ago · via fra · exit node");
}

}  // namespace
}  // namespace meshdeck

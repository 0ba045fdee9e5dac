// Acting on the tailnet: what the tool's lists and answers say (their real shapes, old and
// new), the commands made from the reading's values, why a change was refused or a ping got
// no reply, and what the tool is given.
#include "tailscale/control.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>

#include "support/scratch.h"
#include "tailscale/fetch.h"

namespace meshdeck {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(TailnetControl, AccountsOfEveryListingShape) {
    struct Case {
        const char* name;
        std::string listing;
        std::vector<tsProfile> profiles;
    } cases[] = {
        // 1.56 and later: a table padded by two blanks or more; a tailnet's name may hold one.
        {"table",
         "ID    Tailnet      Account\n"
         "a1b2  example.org  ops@example.org*\n"
         "c3d4  Acme Corp    alice@acme.com\n",
         {{"a1b2", "example.org", "ops@example.org", true},
          {"c3d4", "Acme Corp", "alice@acme.com", false}}},
        // Before 1.56: the accounts' names, the current one marked; switched to by name.
        {"names", "ops@example.org *\nalice@acme.com\n",
         {{"ops@example.org", "", "ops@example.org", true},
          {"alice@acme.com", "", "alice@acme.com", false}}},
        {"none", "", {}},
        {"a header alone", "ID  Tailnet  Account\n", {}},
        {"a short row", "ID  Tailnet  Account\nx1  lonely\n", {}},
        {"not a listing", "{\n  \"BackendState\": \"Running\",\n}\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseProfiles(c.listing), c.profiles) << c.name;
}

TEST(TailnetControl, TheSuggestionAndLanAccess) {
    EXPECT_EQ(parseSuggestion("Suggested exit node: se-got-wg-001.mullvad.ts.net.\nTo accept this "
                              "suggestion, use `tailscale set --exit-node=se-got-wg-001.mullvad.ts.net.`.\n"),
              "se-got-wg-001.mullvad.ts.net.");
    EXPECT_EQ(parseSuggestion("No exit node suggestion is available.\n"), "");
    EXPECT_EQ(parseAllowLAN(R"({"ControlURL":"https://controlplane.tailscale.com","ExitNodeID":"",)"
                            R"("ExitNodeAllowLANAccess":true,"WantRunning":true})"),
              true);
    EXPECT_EQ(parseAllowLAN(R"({"exitnodeallowlanaccess":false})"), false);
    EXPECT_EQ(parseAllowLAN(R"({"WantRunning":true})"), std::nullopt);
    EXPECT_EQ(parseAllowLAN("not json"), std::nullopt);
}

TEST(TailnetControl, PingAnswers) {
    using P = tsPing::Path;
    struct Case {
        std::string out;
        tsPing ping;
        std::string text;
    } cases[] = {
        {"pong from build-box (100.88.14.2) via 203.0.113.5:41641 in 23ms\n", {P::direct, "", 23},
         "direct · 23 ms"},
        {"pong from build-box (100.88.14.2) via DERP(fra) in 87ms\n", {P::relay, "fra", 87},
         "relay fra · 87 ms"},
        // 1.66 and later: the peer's peerapi port after its address.
        {"pong from build-box (100.88.14.2, 51515) via [2001:db8::5]:41641 in 1.234s\n",
         {P::direct, "", 1234}, "direct · 1234 ms"},
        {"pong from nas (100.70.1.9, 51515) via peer-relay(198.51.100.7:7777:vni:12) in 12ms\n",
         {P::peerRelay, "", 12}, "peer relay · 12 ms"},
        {"pong from nas (100.70.1.9) via DERP(sin) in 987µs\n", {P::relay, "sin", 1}, "relay sin · 1 ms"},
        {"ping \"100.88.14.2\" timed out\nno reply\n", {}, "no reply"},
        {"pong from x (1.2.3.4) via DERP(fra) in soon\n", {}, "no reply"},
        {"pong from x (1.2.3.4) via DERP(fra) in 1h\n", {P::relay, "fra", 3600000},
         "relay fra · 3600000 ms"},
        {"pong from x (1.2.3.4) via DERP(fra) in 0.5ms\n", {P::relay, "fra", 1}, "relay fra · 1 ms"},
        // Longer than an hour is no answer, however long (the figure once overflowed).
        {"pong from x (1.2.3.4) via DERP(fra) in 999999999999999999999999h\n", {}, "no reply"},
        {"pong from x (1.2.3.4) via DERP(fra) in 1h0m0.001s\n", {}, "no reply"},
        {"pong from x (1.2.3.4) via DERP(fra) in " + std::string(400, '9') + "h" +
             std::string(400, '9') + "h\n",
         {}, "no reply"},
        {"pong from x (1.2.3.4) via DERP(fra) in 1.2.3ms\n", {}, "no reply"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsePing(c.out), c.ping) << c.out;
        EXPECT_EQ(pingText(parsePing(c.out)), c.text) << c.out;
    }
}

// The tool writes "1.234s" whatever the user's locale; a decimal comma is not read into it.
TEST(TailnetControl, PingTimesInTheToolsOwnNotation) {
    // A locale with a decimal comma: the system's, else one made here (glibc looks in
    // LOCPATH at every setlocale).
    TempDir dir;
    ScopedEnv path("LOCPATH", dir.path());
    if (auto localedef = process::lookPath("localedef"))
        (void)process::run(*localedef, {"-i", "de_DE", "-f", "UTF-8", dir.file("de_DE.UTF-8")});
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    const tsPing ping = parsePing("pong from x (1.2.3.4) via 203.0.113.5:41641 in 1.234s\n");
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_EQ(ping.ms, 1234);
}

// One rule for every value from the reading or the tool's lists: a peer's address only when
// it parses as one, an account's id never beginning with "-" nor a subcommand of `switch`,
// and a value the tool reads on its own after "--". Every other action has no such value.
TEST(TailnetControl, EveryActionTakesOnlyValuesThatPass) {
    using V = std::vector<std::string>;
    auto peer = [](std::string v4, std::string v6 = "") {
        peerInfo p;
        p.IPv4 = std::move(v4);
        p.IPv6 = std::move(v6);
        return p;
    };
    auto account = [](std::string id) { return tsProfile{std::move(id), "evil.org", "x@y", false}; };
    const peerInfo good = peer("100.64.0.9"), hostile = peer("--timeout=30s"),
                   v6only = peer("--timeout=30s", "fd7a:115c:a1e0::9"), none = peer(""),
                   spaced = peer("100.64.0.9 --operator=x"),
                   nul = peer(std::string("100.64.0.9\0--x", 14));
    struct Case {
        const char* name;
        std::function<std::optional<tsAction>()> make;
        std::optional<V> args;  // none: refused
    } cases[] = {
        {"exit node", [&] { return useExitNode(&good); }, V{"set", "--exit-node=100.64.0.9"}},
        {"no exit node", [&] { return useExitNode(nullptr); }, V{"set", "--exit-node="}},
        {"exit node, a flag", [&] { return useExitNode(&hostile); }, std::nullopt},
        {"exit node, no address", [&] { return useExitNode(&none); }, std::nullopt},
        {"exit node, more than an address", [&] { return useExitNode(&spaced); }, std::nullopt},
        {"exit node, a NUL", [&] { return useExitNode(&nul); }, std::nullopt},
        {"LAN on", [] { return allowLANAccess(true); }, V{"set", "--exit-node-allow-lan-access=true"}},
        {"LAN off", [] { return allowLANAccess(false); }, V{"set", "--exit-node-allow-lan-access=false"}},
        {"account", [&] { return switchAccount(account("c3d4")); }, V{"switch", "--", "c3d4"}},
        {"account by name (before 1.56)", [&] { return switchAccount(account("ops@example.org")); },
         V{"switch", "--", "ops@example.org"}},
        {"account, a flag", [&] { return switchAccount(account("--operator=mallory")); }, std::nullopt},
        {"account, a dash", [&] { return switchAccount(account("-evil@x")); }, std::nullopt},
        {"account, a subcommand", [&] { return switchAccount(account("remove")); }, std::nullopt},
        {"account, a subcommand's case", [&] { return switchAccount(account("REMOVE")); }, std::nullopt},
        {"account, empty", [&] { return switchAccount(account("")); }, std::nullopt},
        {"connect", [] { return connectNode(); }, V{"up"}},
        {"disconnect", [] { return disconnectNode(); }, V{"down"}},
        {"ping", [&] { return pingPeer(good, "n1"); },
         V{"ping", "-c", "1", "--timeout", "5s", "--", "100.64.0.9"}},
        {"ping, IPv6 past a bad IPv4", [&] { return pingPeer(v6only, "n1"); },
         V{"ping", "-c", "1", "--timeout", "5s", "--", "fd7a:115c:a1e0::9"}},
        {"ping, a flag", [&] { return pingPeer(hostile, "n1"); }, std::nullopt},
        {"ping, no address", [&] { return pingPeer(none, "n1"); }, std::nullopt},
        {"ping, more than an address", [&] { return pingPeer(spaced, "n1"); }, std::nullopt},
        {"ping, a NUL", [&] { return pingPeer(nul, "n1"); }, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto action = c.make();
        EXPECT_EQ(action ? std::optional(action->args) : std::nullopt, c.args) << c.name;
    }
}

// A ping always ends on its row: the answer, or "no reply" with why beside it whenever the
// tool said more or ended some other way; a change that failed says why.
TEST(TailnetControl, WhatARunComesTo) {
    using K = process::Outcome::Kind;
    struct Case {
        const char* name;
        bool ping;
        std::optional<K> kind;  // none: no tool
        int code;
        std::string out;  // standard output, also the combined output
        std::string description;
        tsOutcome want;
    } cases[] = {
        {"a pong", true, K::Exited, 0, "pong from nas (100.70.1.9) via 203.0.113.5:41641 in 23ms\n",
         "exit status 0", {true, "", {tsPing::Path::direct, "", 23}, ""}},
        {"a relayed pong, no direct path", true, K::Exited, 1,
         "pong from nas (100.70.1.9) via DERP(fra) in 87ms\ndirect connection not established\n",
         "exit status 1", {true, "", {tsPing::Path::relay, "fra", 87}, ""}},
        {"an offline peer", true, K::Exited, 1, "ping \"100.70.1.9\" timed out\nno reply\n",
         "exit status 1", {true, "", {}, "ping \"100.70.1.9\" timed out"}},
        {"an offline peer, before 1.26", true, K::Exited, 1, "timeout waiting for ping reply\n",
         "exit status 1", {true, "", {}, "timeout waiting for ping reply"}},
        {"a ping past 20 s", true, K::TimedOut, 0, "", "no answer in time",
         {true, "", {}, "tailscale gave no answer in 20 s"}},
        {"a ping ended by a signal", true, K::Signaled, 9, "", "signal: killed",
         {true, "", {}, "tailscale ended by signal: killed"}},
        {"a ping failing quietly", true, K::Exited, 1, "", "exit status 1",
         {true, "", {}, "exit status 1"}},
        {"a ping without the tool", true, std::nullopt, 0, "", "",
         {true, "", {}, std::string(kMissingCLIText)}},
        {"a change", false, K::Exited, 0, "", "exit status 0", {true, "", {}, ""}},
        {"a change past 20 s", false, K::TimedOut, 0, "", "no answer in time",
         {false, "tailscale gave no answer in 20 s", {}, ""}},
        {"a change ended by a signal", false, K::Signaled, 15, "half a line", "signal: terminated",
         {false, "tailscale ended by signal: terminated", {}, ""}},
        {"a change failing quietly", false, K::Exited, 3, "", "exit status 3",
         {false, "exit status 3", {}, ""}},
        {"a change without the tool", false, std::nullopt, 0, "", "",
         {false, std::string(kMissingCLIText), {}, ""}},
    };
    for (const auto& c : cases) {
        std::optional<process::Outcome> out;
        if (c.kind) {
            out.emplace();
            out->kind = *c.kind;
            out->code = c.code;
            out->output = c.out;
            out->description = c.description;
            if (!c.out.empty()) {
                auto [into, room] = out->standardOutput.spare(c.out.size());
                ASSERT_GE(room, c.out.size());
                std::memcpy(into, c.out.data(), c.out.size());
                out->standardOutput.commit(c.out.size());
            }
        }
        const tsAction action = c.ping ? *pingPeer(peerInfo{.IPv4 = "100.70.1.9"}, "n2") : disconnectNode();
        const tsOutcome got = actionOutcome(action, out);
        EXPECT_EQ(got.done, c.want.done) << c.name;
        EXPECT_EQ(got.refused, c.want.refused) << c.name;
        EXPECT_EQ(got.ping, c.want.ping) << c.name;
        EXPECT_EQ(got.note, c.want.note) << c.name;
    }
}

// The tool is given the environment without the program's credentials, on every run: the
// reading, the controls' lists, a change and a ping.
TEST(TailnetControl, TheToolIsGivenNoCredentials) {
    TempDir dir;
    dir.write("bin/tailscale", "#!/bin/sh\n{ env; echo ---; } >> \"$MD_ENV_LOG\"\n", true);
    ScopedEnv path("PATH", dir.file("bin") + ":/usr/bin:/bin"), log("MD_ENV_LOG", dir.file("env.log"));
    ScopedEnv cf("CLOUDFLARE_API_TOKEN", "secret-cf"), cf2("CF_API_TOKEN", "secret-cf2"),
        password("UMAMI_PASSWORD", "secret-pw"), key("UMAMI_API_KEY", "secret-key"),
        token("UMAMI_TOKEN", "secret-token"), base("UMAMI_BASE_URL", "https://secret.example");
    (void)fetchStatus();
    (void)readControls();
    (void)runAction(connectNode());
    (void)runAction(*pingPeer(peerInfo{.IPv4 = "100.70.1.9"}, "n2"));
    const std::string env = testing::readFile(dir.file("env.log"));
    std::size_t runs = 0;
    for (auto at = env.find("---\n"); at != env.npos; at = env.find("---\n", at + 1)) ++runs;
    EXPECT_EQ(runs, 6u);
    EXPECT_EQ(env.find("secret"), std::string::npos) << env;
    EXPECT_EQ(env.find("UMAMI_"), std::string::npos) << env;
    EXPECT_NE(env.find("MD_ENV_LOG="), std::string::npos) << env;  // the rest is passed on
}

TEST(TailnetControl, ARefusalSaysWhy) {
    // A user who is not the daemon's operator, in the tool's own words.
    EXPECT_EQ(refusalText("Access denied: prefs write access denied\n\nUse 'sudo tailscale set "
                          "--exit-node=100.64.0.9'.\nTo not require root, use 'sudo tailscale set "
                          "--operator=$USER' once.\n",
                          "ops"),
              "Tailscale refused the change: run once  sudo tailscale set --operator=ops");
    EXPECT_EQ(refusalText("\ninvalid value \"100.1.2.3\" for --exit-node; must be IP or unique node name\n", "ops"),
              "invalid value \"100.1.2.3\" for --exit-node; must be IP or unique node name");
    EXPECT_EQ(refusalText(std::string(1000, 'x'), "ops").size(), 300u);
    EXPECT_EQ(refusalText("", "ops"), "");
}

}  // namespace
}  // namespace meshdeck

#pragma once

// Acting on the tailnet through the same `tailscale` command the readings run: the exit
// node, LAN access through it, the account, connecting and disconnecting, and a ping. The
// tool's arguments are a vector (never a shell), and every value in them comes from the
// reading or the tool's own lists, never from typed text; each passes one rule first (see
// control.cpp), and a value the tool reads on its own goes after "--".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "tailscale/snapshot.h"

namespace meshdeck {

// An account this node is signed in to, as `tailscale switch --list` lists it.
struct tsProfile {
    std::string ID;       // what `tailscale switch` takes
    std::string Tailnet;  // empty before 1.56, whose list names the account alone
    std::string Account;  // "ops@example.org"
    bool Current = false;
    bool operator==(const tsProfile&) const = default;
};
// The accounts of `tailscale switch --list`: the table of 1.56 and later ("ID  Tailnet
// Account", the current account marked "*"), or the older list of names ("name *").
std::vector<tsProfile> parseProfiles(std::string_view listing);

// The node `tailscale exit-node suggest` suggests; empty when it suggests none.
std::string parseSuggestion(std::string_view out);

// Whether LAN access stays allowed through an exit node, from `tailscale debug prefs`.
std::optional<bool> parseAllowLAN(std::string_view prefs);

// What `tailscale ping -c 1` found: a direct path, a DERP relay (its region code), a peer
// relay, or no reply; and how long the answer took (an answer said to take more than an
// hour is none).
struct tsPing {
    enum class Path { none, direct, relay, peerRelay };
    Path path = Path::none;
    std::string region;  // a DERP relay's region code
    std::int64_t ms = 0;
    bool operator==(const tsPing&) const = default;
};
tsPing parsePing(std::string_view out);
// "direct · 23 ms", "relay fra · 87 ms", "peer relay · 12 ms", "no reply".
std::string pingText(const tsPing& p);

// What the controls offer beside the reading, read when the screen opens and after each
// change: the accounts, the suggested exit node, whether LAN access is allowed.
struct tsControls {
    std::vector<tsProfile> Profiles;
    std::string Suggested;
    std::optional<bool> AllowLAN;
    bool operator==(const tsControls&) const = default;
};
// `liveAllowLAN`: LAN access as the daemon's stream said it; `tailscale debug prefs` is run
// only without it.
tsControls readControls(std::optional<bool> liveAllowLAN = std::nullopt);

// One change (or a ping): what it is, for its control's busy look; the tool's arguments;
// the peer it is about.
enum class tsActionKind { exitNode, allowLAN, account, connect, disconnect, ping };
struct tsAction {
    tsActionKind kind = tsActionKind::connect;
    std::vector<std::string> args;
    std::string peer;  // a ping's peer, by its key on the screen
    bool operator==(const tsAction&) const = default;
};
// The changes whose value comes from the reading or the tool's lists are none when that
// value does not pass.
// Using `node` as the exit node (its IPv4), or none (`nullptr`).
std::optional<tsAction> useExitNode(const peerInfo* node);
tsAction allowLANAccess(bool allowed);
std::optional<tsAction> switchAccount(const tsProfile& to);
// `tailscale up` with no flags: since 1.8 a bare "up" of a node that was signed in only
// brings it up again, changing none of its settings.
tsAction connectNode();
tsAction disconnectNode();
// A ping of the peer's IPv4, else its IPv6. `peerKey`: the peer as the screen keys it.
std::optional<tsAction> pingPeer(const peerInfo& p, std::string peerKey);

// How a change went: done, or refused (`refused`: the screen's last line, in the tool's
// own words or, when the daemon denied access, how to give it). A ping is always done, its
// answer "no reply" when it got none, and `note` then says why: what the tool said, or how
// it ended (no answer in 20 s, a signal) or could not start.
struct tsOutcome {
    bool done = false;
    std::string refused;
    tsPing ping;
    std::string note;
};
// Runs the change with the reading's limits (20 s, the output cap) and environment.
tsOutcome runAction(const tsAction& a);
// What the run `out` of `a` (none: the tool is not installed) comes to.
tsOutcome actionOutcome(const tsAction& a, const std::optional<process::Outcome>& out);
// What a failed run says: the fix for a user who is not the daemon's operator (`user`: the
// name to put in it), else the tool's first line, cut as errors are.
std::string refusalText(std::string_view output, std::string_view user);

}  // namespace meshdeck

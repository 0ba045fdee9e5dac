#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace meshdeck {

// One other node of the tailnet, as shown.
struct peerInfo {
    std::string ID;
    std::string PublicKey;  // "nodekey:…", by which a watched peer is remembered
    std::string Hostname;   // display name, never empty once filled
    std::string DNSName;    // without a trailing dot
    bool Online = false;
    bool Active = false;
    std::string IPv4;
    std::string IPv6;
    std::string OS;
    std::string Relay;
    Time LastSeen;  // zero when the daemon reports none
    bool ExitNodeOpt = false;
    bool ExitNode = false;
    std::int64_t RxBytes = 0;
    std::int64_t TxBytes = 0;
    Time KeyExpiry;           // zero when the node's key does not expire
    bool KeyExpired = false;  // the daemon's own word that it has
    std::string Country;      // where the node is, when the control server says (an exit
    std::string City;         // node's location); empty otherwise
    bool operator==(const peerInfo&) const = default;
};

// A peer's key and text in the status document, digested: equal digests, the same key and
// the same text (keyed with a seed of the process's own, so no document can make two
// different texts meet).
struct peerDigest {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    auto operator<=>(const peerDigest&) const = default;
};

// One reading of the Tailscale command-line tool.
struct statusSnapshot {
    Time FetchedAt;
    // The daemon's own word ("Running", "Stopped", "NeedsLogin", ...), or "NoBinary" when
    // the tool is missing, or "FetchError" when running it or reading its output failed.
    std::string BackendState;
    std::string Hostname;
    std::string DNSName;
    std::string IPv4;
    std::string IPv6;
    std::string Tailnet;
    std::string MagicDNS;
    std::string OS;
    bool Online = false;
    Time KeyExpiry;  // this node's key; zero when it does not expire
    std::vector<std::string> Health;
    std::string AuthURL;
    std::string Version;
    std::vector<peerInfo> Peers;  // in display order
    std::string ExitNodeName;     // the peer this node uses as its exit node; empty: none
    // Each peer's digest with its place in Peers, in the digests' order: the next reading
    // takes a peer whose text has not changed from this one instead of decoding it again.
    // Empty when the reading was not decoded by the fast path.
    std::vector<std::pair<peerDigest, std::uint32_t>> PeerDigests;
    std::string Err;
    bool MissingCLI = false;
};

}  // namespace meshdeck

#pragma once

#include <cstdint>
#include <string>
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
    Time KeyExpiry;  // zero when the node's key does not expire
    bool KeyExpired = false;  // the daemon's own word that it has
    std::string Country;      // where the node is, when the control server says (an exit
    std::string City;         // node's location); empty otherwise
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
    std::string Err;
    bool MissingCLI = false;
};

}  // namespace meshdeck

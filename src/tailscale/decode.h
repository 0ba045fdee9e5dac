#pragma once

// The status document as it is written, before it becomes a snapshot: the members the
// snapshot needs, read by the fast path or the lenient tree decoder alike.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/json.h"
#include "platform/result.h"
#include "tailscale/snapshot.h"

namespace meshdeck {

// Where a node is, as the control server says (Mullvad's nodes, location-bearing exit
// nodes of the tailnet's own).
struct rawLocation {
    std::string Country;
    std::string City;
    bool operator==(const rawLocation&) const = default;
};

struct rawPeer {
    std::string ID;
    std::int64_t NodeID = 0;
    std::string PublicKey;
    std::string HostName;
    std::string DNSName;
    std::string OS;
    std::vector<std::string> TailscaleIPs;
    bool Online = false;
    bool Active = false;
    std::string Relay;
    Time LastSeen;
    bool ExitNode = false;
    bool ExitNodeOption = false;
    std::int64_t RxBytes = 0;
    std::int64_t TxBytes = 0;
    Time KeyExpiry;  // zero when absent: key expiry is off for the node
    bool Expired = false;
    std::optional<rawLocation> Location;
    std::vector<std::string> Addrs;
    std::string CurAddr;
    bool operator==(const rawPeer&) const = default;
};

struct rawTailnet {
    std::string Name;
    std::string MagicDNSSuffix;
    bool operator==(const rawTailnet&) const = default;
};

struct rawStatus {
    std::string Version;
    std::string BackendState;
    std::string AuthURL;
    std::vector<std::string> TailscaleIPs;
    rawPeer Self;
    std::vector<std::string> Health;
    std::string MagicDNSSuffix;
    std::optional<rawTailnet> CurrentTailnet;
    // By their keys, in the document's order; the fast path, which tells repeated keys apart
    // by the parser's own copies, leaves the keys empty (nothing reads them after), and
    // leaves out the peers the last reading has (see PeerTexts).
    json::Members<rawPeer> Peer;
    // The fast path's account of every peer in the document's order: its digest, and the
    // place in the last reading's peers of one with the same digest (-1: none), else the
    // place in Peer of its members, decoded. Peer then holds only the peers decoded.
    struct peerText {
        peerDigest digest;
        std::int64_t known = -1;
        std::size_t decoded = 0;
    };
    std::vector<peerText> PeerTexts;
    // The same document's members, the peers' keys aside.
    friend bool operator==(const rawStatus& a, const rawStatus& b);
};

// The document read by simdjson's On-Demand parser, which `parser` keeps the buffers of
// between documents; nullopt when anything in it is not as the snapshot expects (a wrong
// type, a repeated member, text after it), for the tree decoder to read and say why.
// A peer that `known` (a last reading's digests) holds is digested and left undecoded.
std::optional<rawStatus> decodeStatusFast(simdjson::padded_string_view doc,
                                          simdjson::ondemand::parser& parser,
                                          const peerDigestPlaces& known = {});
// The document read by the lenient tree decoder, which says what is wrong with one it
// cannot read.
Result<rawStatus> decodeStatusTree(std::string_view doc);

}  // namespace meshdeck

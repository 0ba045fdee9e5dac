#pragma once

// The daemon's bus (`/localapi/v0/watch-ipn-bus`): one `ipn.Notify` object a line, and how
// each makes a new reading from the last.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/json.h"
#include "platform/result.h"
#include "tailscale/fetch.h"
#include "tailscale/snapshot.h"

namespace meshdeck {

// NotifyInitialState | NotifyInitialPrefs | NotifyInitialHealthState | NotifyPeerChanges |
// NotifyInitialStatus | NotifyPeerPatches; never NotifyRateLimit (256), which the daemon
// refuses beside the peer bits.
inline constexpr std::uint64_t kBusMask = 2 | 4 | 128 | 4096 | 16384 | 32768;

// One tailcfg.PeerChange: only what it carries is set.
struct rawPeerChange {
    std::int64_t NodeID = 0;
    std::optional<bool> Online;
    std::optional<Time> LastSeen;
    std::optional<std::int64_t> DERPRegion;
    std::optional<std::vector<std::string>> Endpoints;
    std::optional<Time> KeyExpiry;
    std::optional<std::string> Key;
    bool unknown = false;  // a member this program does not read: the peer is read anew
};

// This node as a tailcfg.Node tells it (SelfChange).
struct rawSelf {
    std::string Name;  // its DNS name, with the trailing dot
    Time KeyExpiry;
    std::vector<std::string> Addresses;  // "100.101.102.103/32"
    std::string HostName;                // Hostinfo.Hostname
    std::string OS;                      // Hostinfo.OS
};

// The preferences the screen reads (Prefs).
struct rawPrefs {
    std::string ExitNodeID;
    bool ExitNodeAllowLANAccess = false;
};

struct rawNotify {
    std::string Version;
    std::optional<std::int64_t> State;  // ipn.State, a number
    std::optional<std::string> ErrMessage;
    json::Raw InitialStatus;  // the status document, as the tool prints it
    std::vector<rawPeerChange> PeerChangedPatch;
    std::size_t PeersChanged = 0;  // full nodes: how many (the status is read again for them)
    std::vector<std::int64_t> PeersRemoved;
    std::optional<rawSelf> SelfChange;
    std::optional<std::vector<std::string>> Health;  // the warnings' texts, by their codes
    std::optional<rawPrefs> Prefs;
};

// One line of the bus; an error for one that is not a Notify object.
Result<rawNotify> decodeNotify(std::string_view line);

// "Running" for 6, and so on; "" for a number the daemon does not define.
std::string backendStateWord(std::int64_t state);

// The relays' region codes by their numbers (the daemon's DERP map).
using derpRegions = std::unordered_map<std::int64_t, std::string>;
Result<derpRegions> decodeDERPMap(std::string_view doc);

// What a message left for the status to tell: a full node, or a field no patch maps.
struct notifyOutcome {
    bool readStatus = false;
    bool changed = false;  // the reading differs from the last
    // The places of the peers that went online or offline (sorted again before the reading
    // is shown), unless a peer was removed after.
    std::vector<std::size_t> moved;
    bool removed = false;            // places moved: the whole list is sorted
};

// The places of a reading's peers by their NodeID, kept from one message to the next (a
// storm of patches finds each peer without going through 10,000 of them), and the peers'
// NodeIDs and sort keys by place beside them, so that a fold's sort and the places after
// it are made from two arrays, not from the peers themselves (scattered over the heap and
// long out of the cache when a burst comes). Made again from the peers when a place no
// longer holds its peer, or after `forget` (a reading read anew, peers removed).
class nodePlaces {
  public:
    // The place of `node` in `s`'s peers; -1: none there.
    std::int64_t find(const statusSnapshot& s, std::int64_t node);
    void forget() { made_ = false; }
    // sortMovedPeers of `peers`, the reading's, the places kept in step.
    void sortMoved(peerList& peers, std::vector<std::size_t> moved);

  private:
    void make(const peerList& peers);
    void fill();  // the table from ids_
    bool made_ = false;
    // Open addressing, over half free, so a table of 10,000 places is filled without a
    // single allocation (a node-based map spent most of a fold's time allocating and
    // freeing its nodes).
    struct slot {
        std::int64_t node = 0;  // 0: empty (no peer has NodeID 0 in the table)
        std::size_t at = 0;
    };
    std::vector<slot> slots_;
    std::vector<std::int64_t> ids_;   // by place
    std::vector<peerSortKey> keys_;   // by place; a moved peer's made anew at its sort
};

// Applies one message (but its InitialStatus) to `s`, a reading made from the last one
// (sharing its peers, a patched one made its own). The peers keep their places (they are
// sorted once a fold, not once a message); `places` is kept in step.
notifyOutcome applyNotify(statusSnapshot& s, const rawNotify& n, const derpRegions& regions,
                          nodePlaces& places);
// The same with places of its own, and the peers sorted after (tests, tools).
notifyOutcome applyNotify(statusSnapshot& s, const rawNotify& n, const derpRegions& regions);

}  // namespace meshdeck

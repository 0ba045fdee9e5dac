/*
 * Folds the messages of the daemon's bus into a status reading already held. A line is first
 * decoded into a rawNotify, then applied to the snapshot, whose peers are found by NodeID through
 * a hash index that is remade when it no longer fits. The outcome says whether anything changed,
 * which peers may need a new place in the order, and whether the message held something that only
 * a fresh status can supply. One form of applyNotify sorts the peers itself; the other leaves that
 * to its caller, for whom sortMoved keeps index and order in step.
 */
#include "tailscale/notify.h"

#include <algorithm>
#include <array>

#include "platform/text.h"
#include "tailscale/fetch.h"

namespace meshdeck {

namespace {

// The members of a PeerChange this program maps, and those that change nothing it shows.
constexpr std::array<std::string_view, 7> kPatchRead{
    "NodeID", "Online", "LastSeen", "DERPRegion", "Endpoints", "KeyExpiry", "Key"};
// A member in neither list marks the patch unknown, which makes applyNotify ask for a whole
// status. Adding a name here stops those reads for it.
constexpr std::array<std::string_view, 4> kPatchUnshown{"Cap", "CapMap", "KeySignature",
                                                        "DiscoKey"};

bool named(std::string_view key, const auto& names) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view n) { return equalFold(key, n); });
}

struct rawHostinfo {
    std::string Hostname;
    std::string OS;
};

struct rawWarning {
    std::string Text;
};

struct rawHealth {
    json::Members<rawWarning> Warnings;
};

// Holds the two members that rawNotify keeps only in reduced form: the warnings, which become a
// list of texts, and the changed peers, which become a count.
struct rawNotifyDoc {
    rawNotify n;
    std::optional<rawHealth> Health;
    std::vector<json::Raw> PeersChanged;
};

struct rawRegion {
    std::int64_t RegionID = 0;
    std::string RegionCode;
};

struct rawDERPMap {
    json::Members<rawRegion> Regions;
};

}  // namespace

namespace {

bool decodeValue(const json::Value& v, rawHostinfo& h, std::string& err) {
    return json::decodeObject(v, err,
                              {json::field("Hostname", h.Hostname), json::field("OS", h.OS)});
}

bool decodeValue(const json::Value& v, rawWarning& w, std::string& err) {
    return json::decodeObject(v, err, {json::field("Text", w.Text)});
}

bool decodeValue(const json::Value& v, rawHealth& h, std::string& err) {
    return json::decodeObject(v, err, {json::field("Warnings", h.Warnings)});
}

bool decodeValue(const json::Value& v, rawNotifyDoc& d, std::string& err) {
    rawNotify& n = d.n;
    return json::decodeObject(v, err,
                              {
                                  json::field("Version", n.Version),
                                  json::field("State", n.State),
                                  json::field("ErrMessage", n.ErrMessage),
                                  json::field("InitialStatus", n.InitialStatus),
                                  json::field("PeerChangedPatch", n.PeerChangedPatch),
                                  json::field("PeersChanged", d.PeersChanged),
                                  json::field("PeersRemoved", n.PeersRemoved),
                                  json::field("SelfChange", n.SelfChange),
                                  json::field("Health", d.Health),
                                  json::field("Prefs", n.Prefs),
                              });
}

bool decodeValue(const json::Value& v, rawRegion& r, std::string& err) {
    return json::decodeObject(
        v, err, {json::field("RegionID", r.RegionID), json::field("RegionCode", r.RegionCode)});
}

bool decodeValue(const json::Value& v, rawDERPMap& m, std::string& err) {
    return json::decodeObject(v, err, {json::field("Regions", m.Regions)});
}

}  // namespace

static bool decodeValue(const json::Value& v, rawPeerChange& c, std::string& err) {
    if (!json::decodeObject(v, err,
                            {
                                json::field("NodeID", c.NodeID),
                                json::field("Online", c.Online),
                                json::field("LastSeen", c.LastSeen),
                                json::field("DERPRegion", c.DERPRegion),
                                json::field("Endpoints", c.Endpoints),
                                json::field("KeyExpiry", c.KeyExpiry),
                                json::field("Key", c.Key),
                            }))
        return false;
    // The same object is walked a second time, only to notice members that neither list names.
    simdjson::dom::object o;
    if (v.get(o) != simdjson::SUCCESS) return false;
    for (auto member : o)
        if (!named(member.key, kPatchRead) && !named(member.key, kPatchUnshown)) c.unknown = true;
    return true;
}

static bool decodeValue(const json::Value& v, rawSelf& s, std::string& err) {
    std::optional<rawHostinfo> info;
    if (!json::decodeObject(v, err,
                            {
                                json::field("Name", s.Name),
                                json::field("KeyExpiry", s.KeyExpiry),
                                json::field("Addresses", s.Addresses),
                                json::field("Hostinfo", info),
                            }))
        return false;
    // Without Hostinfo both names stay empty, which applySelf takes as no news and not as a name
    // to erase.
    if (info) {
        s.HostName = std::move(info->Hostname);
        s.OS = std::move(info->OS);
    }
    return true;
}

static bool decodeValue(const json::Value& v, rawPrefs& p, std::string& err) {
    return json::decodeObject(v, err,
                              {
                                  json::field("ExitNodeID", p.ExitNodeID),
                                  json::field("ExitNodeAllowLANAccess", p.ExitNodeAllowLANAccess),
                              });
}

Result<rawNotify> decodeNotify(std::string_view line) {
    // A JSON null is no message either (the decoder takes it as an empty object).
    const std::string_view trimmed = trimSpace(line);
    if (trimmed.empty() || trimmed.front() != '{') return Error{"not a bus message"};
    rawNotifyDoc d;
    if (auto err = json::decode(line, d)) return *err;
    // Only the number is kept, since applyNotify asks no more than whether it is above zero.
    d.n.PeersChanged = d.PeersChanged.size();
    // Health without warnings gives an empty list, which clears those of the reading; a message
    // without Health leaves them standing.
    if (d.Health) {
        // By their codes, so that the order is the same from one message to the next.
        std::sort(d.Health->Warnings.begin(), d.Health->Warnings.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> texts;
        for (auto& [code, w] : d.Health->Warnings)
            if (!w.Text.empty()) texts.push_back(std::move(w.Text));
        d.n.Health = std::move(texts);
    }
    return std::move(d.n);
}

// The place in the table is the state's number, so the order must stay: 2 gives "NeedsLogin", 6
// gives "Running". A number outside it gives "", and applyNotify then keeps the last word.
std::string backendStateWord(std::int64_t state) {
    static constexpr std::array<std::string_view, 7> kWords{
        "NoState", "InUseOtherUser", "NeedsLogin", "NeedsMachineAuth",
        "Stopped", "Starting",       "Running"};
    if (state < 0 || state >= static_cast<std::int64_t>(kWords.size())) return "";
    return std::string(kWords[static_cast<std::size_t>(state)]);
}

// Regions are filed under their own RegionID, not under the key they had in the map. One without a
// code is left out, so a patch that names it keeps the peer's old relay.
Result<derpRegions> decodeDERPMap(std::string_view doc) {
    rawDERPMap m;
    if (auto err = json::decode(doc, m)) return *err;
    derpRegions out;
    for (auto& [id, r] : m.Regions)
        if (!r.RegionCode.empty()) out[r.RegionID] = std::move(r.RegionCode);
    return out;
}

namespace {

// "100.101.102.103/32" → "100.101.102.103".
std::vector<std::string> withoutPrefixLengths(const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    // A prefix without a slash is kept whole, as substr takes a missing position for the end.
    for (const auto& p : prefixes) out.push_back(p.substr(0, p.find('/')));
    return out;
}

// Applies one patch to its peer; answers whether its place in the display order may move.
bool patchPeer(peerInfo& p, const rawPeerChange& c, const derpRegions& regions) {
    // Kept for the answer: of all that a patch can alter, only a change of Online counts as moving
    // the peer.
    const bool wasOnline = p.Online;
    if (c.Online) p.Online = *c.Online;
    if (c.LastSeen) p.LastSeen = *c.LastSeen;
    if (c.KeyExpiry) {
        // A zero time is kept as no expiry. A time that is set but not plausible is stored as zero
        // too, and the flag tells the two apart.
        p.KeyExpiryLeftOut = !c.KeyExpiry->isZero() && !plausibleTime(*c.KeyExpiry);
        p.KeyExpiry = p.KeyExpiryLeftOut ? Time{} : *c.KeyExpiry;
    }
    // A region missing from the map leaves the last known relay in place.
    if (c.DERPRegion)
        if (auto it = regions.find(*c.DERPRegion); it != regions.end()) p.Relay = it->second;
    if (c.Endpoints) p.Addrs = *c.Endpoints;
    if (c.Key) p.PublicKey = *c.Key;
    return p.Online != wasOnline;
}

// Empty names and addresses leave the old ones alone, but the key's expiry is written each time: a
// zero or implausible one clears what was there.
void applySelf(statusSnapshot& s, const rawSelf& self) {
    if (!self.Name.empty()) s.DNSName = trimDot(self.Name);
    if (!self.HostName.empty()) s.Hostname = self.HostName;
    if (!self.OS.empty()) s.OS = self.OS;
    s.KeyExpiry =
        self.KeyExpiry.isZero() || plausibleTime(self.KeyExpiry) ? self.KeyExpiry : Time{};
    if (!self.Addresses.empty())
        std::tie(s.IPv4, s.IPv6) = splitIPs(withoutPrefixLengths(self.Addresses));
}

// The exit node in use, by the preferences' stable node id ("" for none).
bool applyExitNode(statusSnapshot& s, const std::string& id) {
    // Flags and name are worked out afresh from the id, so the old exit node loses its flag in the
    // same pass. An empty id matches no peer, not even one whose own ID is empty.
    bool changed = false;
    s.ExitNodeName.clear();
    for (std::size_t i = 0; i < s.Peers.size(); ++i) {
        // Read through const so that peers which stay as they are remain shared; the plain index
        // is used only to write.
        const peerInfo& p = std::as_const(s.Peers)[i];
        const bool inUse = !id.empty() && p.ID == id;
        if (inUse) s.ExitNodeName = p.Hostname;
        if (p.ExitNode == inUse) continue;
        s.Peers[i].ExitNode = inUse;  // its own copy first
        changed = true;
    }
    return changed;
}

}  // namespace

namespace {

// Takes the upper half of the 64-bit product, then the bits under `mask`, which must be a power of
// two less one. With 16 slots, nodes 1, 2 and 3 land in slots 9, 2 and 12.
std::size_t slotOf(std::int64_t node, std::size_t mask) {
    // Fibonacci hashing: NodeIDs come in runs, which a plain mask would crowd together.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(node) * 0x9E3779B97F4A7C15ull) >>
                                    32) &
           mask;
}

}  // namespace

// Entry i of `ids_` and of `keys_` belongs to the peer at place i, and the slots point back to
// those places. All three must be renewed together when the peers change places.
void nodePlaces::make(const peerList& peers) {
    ids_.clear();
    keys_.clear();
    ids_.reserve(peers.size());
    keys_.reserve(peers.size());
    for (const peerInfo& p : peers) {
        ids_.push_back(p.NodeID);
        keys_.push_back(sortKeyOf(p));
    }
    fill();
    made_ = true;
}

// The table is a power of two, at least 16 and at least twice the number of peers: 8 peers get 16
// slots, 9 get 32. Being at most half full, it has an empty slot to end each probe, here and in
// find.
void nodePlaces::fill() {
    std::size_t size = 16;
    while (size < 2 * ids_.size()) size *= 2;
    slots_.assign(size, slot{});
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        const auto id = ids_[i];
        // Zero marks an empty slot, so a peer without a NodeID cannot be filed; find answers -1
        // for it.
        if (id == 0) continue;
        std::size_t k = slotOf(id, mask);
        while (slots_[k].node != 0 && slots_[k].node != id) k = (k + 1) & mask;
        if (slots_[k].node == 0) slots_[k] = {id, i};  // the first of a repeated NodeID
    }
}

// `moved` holds places from before the sort, and only the sort keys of those peers are made again.
void nodePlaces::sortMoved(peerList& peers, std::vector<std::size_t> moved) {
    // An index never made, or made for another number of peers, cannot be mended place by place.
    if (!made_ || ids_.size() != peers.size()) {
        make(peers);
    } else {
        for (std::size_t m : moved)
            if (m < peers.size()) keys_[m] = sortKeyOf(std::as_const(peers)[m]);
    }
    const std::vector<std::uint32_t> order = sortMovedPeers(peers, std::move(moved), keys_);
    std::vector<std::int64_t> ids(order.size());
    // `order[i]` is the old place of the peer now at i: with ids 10, 20, 30 and order 2, 0, 1 the
    // new ids are 30, 10, 20. The slots still hold old places until they are filled again.
    for (std::size_t i = 0; i < order.size(); ++i) ids[i] = ids_[order[i]];
    ids_ = std::move(ids);
    fill();
}

// Answers the peer's place, or -1. A place found is checked against the peer itself, so an index
// left behind by a sort is noticed. A node the index lacks is answered -1 without another look, so
// whoever adds peers must have the index made again.
std::int64_t nodePlaces::find(const statusSnapshot& s, std::int64_t node) {
    if (node == 0) return -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!made_) make(s.Peers);
        const std::size_t mask = slots_.size() - 1;
        std::size_t k = slotOf(node, mask);
        while (slots_[k].node != 0 && slots_[k].node != node) k = (k + 1) & mask;
        if (slots_[k].node == 0) return -1;
        const std::size_t at = slots_[k].at;
        if (at < s.Peers.size() && std::as_const(s.Peers)[at].NodeID == node)
            return static_cast<std::int64_t>(at);
        made_ = false;  // the peers moved since: made again, once
    }
    return -1;
}

// For a caller that keeps no index: one is made for this message alone and the whole list sorted
// if need be. `moved` then still names the places from before the sort.
notifyOutcome applyNotify(statusSnapshot& s, const rawNotify& n, const derpRegions& regions) {
    nodePlaces places;
    notifyOutcome out = applyNotify(s, n, regions, places);
    if (!out.moved.empty()) sortPeers(s.Peers);
    return out;
}

notifyOutcome applyNotify(statusSnapshot& s, const rawNotify& n, const derpRegions& regions,
                          nodePlaces& places) {
    // Peers are not sorted here. The places gathered in `moved` are those from before any removal
    // in the same message, which `removed` tells of.
    notifyOutcome out;
    // An equal value is not written, so a message that repeats what is known does not count as a
    // change.
    auto set = [&](auto& field, auto value) {
        if (field == value) return;
        field = std::move(value);
        out.changed = true;
    };
    if (n.State)
        if (std::string word = backendStateWord(*n.State); !word.empty()) set(s.BackendState, word);
    if (n.Health) set(s.Health, *n.Health);
    if (n.SelfChange) {
        // applySelf does not say what it altered, so the fields are compared with a copy from
        // before.
        const statusSnapshot before = s;
        applySelf(s, *n.SelfChange);
        out.changed |= s.DNSName != before.DNSName || s.Hostname != before.Hostname ||
                       s.KeyExpiry != before.KeyExpiry || s.IPv4 != before.IPv4 ||
                       s.IPv6 != before.IPv6 || s.OS != before.OS;
    }
    bool peersChanged = false;
    for (const rawPeerChange& c : n.PeerChangedPatch) {
        const std::int64_t at = places.find(s, c.NodeID);
        if (at < 0) continue;  // a peer this reading does not have
        const auto i = static_cast<std::size_t>(at);
        // The members that are understood are still applied; the status read fetches the rest.
        if (c.unknown) out.readStatus = true;
        // The patch is tried on a copy. If nothing comes out different, the shared peer and the
        // digests stay as they are.
        peerInfo patched = std::as_const(s.Peers)[i];
        if (patchPeer(patched, c, regions)) out.moved.push_back(i);
        if (patched == std::as_const(s.Peers)[i]) continue;
        s.Peers.replace(i, std::move(patched));
        peersChanged = true;
    }
    if (!n.PeersRemoved.empty()) {
        // Peers are marked first and dropped afterwards, because dropping one at a time would
        // shift the places that find answers for the ids still to come.
        std::vector<bool> removed(s.Peers.size(), false);
        bool anyRemoved = false;
        for (std::int64_t id : n.PeersRemoved)
            if (const std::int64_t at = places.find(s, id); at >= 0)
                removed[static_cast<std::size_t>(at)] = anyRemoved = true;
        if (anyRemoved) {
            peerList kept;
            kept.reserve(s.Peers.size());
            for (std::size_t i = 0; i < s.Peers.size(); ++i)
                if (!removed[i]) kept.push_back(s.Peers.shared(i));
            s.Peers = std::move(kept);
            // The peers behind a removed one have moved up, so the index no longer fits.
            places.forget();
            out.removed = peersChanged = true;
        }
    }
    // Comes after the patches and removals, so that the exit node is looked for among the peers
    // that are left.
    if (n.Prefs) {
        peersChanged |= applyExitNode(s, n.Prefs->ExitNodeID);
        set(s.AllowLAN, std::optional<bool>(n.Prefs->ExitNodeAllowLANAccess));
    }
    // Whole changed peers are not applied from the message; a fresh status brings them.
    if (n.PeersChanged > 0) out.readStatus = true;
    if (peersChanged) {
        // The digests name the places of the peers as the status document had them.
        s.PeerDigests = {};
        out.changed = true;
    }
    return out;
}

}  // namespace meshdeck

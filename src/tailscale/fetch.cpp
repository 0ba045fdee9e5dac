#include "tailscale/fetch.h"

#include "tailscale/decode.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

#include "config/secrets.h"
#include "platform/json.h"
#include "platform/process.h"
#include "platform/text.h"

namespace meshdeck {

// The lenient tree decoder's tables of the status document (found by the decoder as the
// records' own functions).
static bool decodeValue(const json::Value& v, rawPeer& p, std::string& err) {
    return json::decodeObject(v, err,
                              {
                                  json::field("ID", p.ID),
                                  json::field("NodeID", p.NodeID),
                                  json::field("PublicKey", p.PublicKey),
                                  json::field("HostName", p.HostName),
                                  json::field("DNSName", p.DNSName),
                                  json::field("OS", p.OS),
                                  json::field("TailscaleIPs", p.TailscaleIPs),
                                  json::field("Online", p.Online),
                                  json::field("Active", p.Active),
                                  json::field("Relay", p.Relay),
                                  json::field("LastSeen", p.LastSeen),
                                  json::field("ExitNode", p.ExitNode),
                                  json::field("ExitNodeOption", p.ExitNodeOption),
                                  json::field("RxBytes", p.RxBytes),
                                  json::field("TxBytes", p.TxBytes),
                                  json::field("KeyExpiry", p.KeyExpiry),
                                  json::field("Expired", p.Expired),
                                  json::field("Location", p.Location),
                                  json::field("Addrs", p.Addrs),
                                  json::field("CurAddr", p.CurAddr),
                              });
}

static bool decodeValue(const json::Value& v, rawLocation& l, std::string& err) {
    return json::decodeObject(v, err,
                              {
                                  json::field("Country", l.Country),
                                  json::field("City", l.City),
                              });
}

static bool decodeValue(const json::Value& v, rawTailnet& t, std::string& err) {
    return json::decodeObject(v, err,
                              {
                                  json::field("Name", t.Name),
                                  json::field("MagicDNSSuffix", t.MagicDNSSuffix),
                              });
}

static bool decodeValue(const json::Value& v, rawStatus& s, std::string& err) {
    return json::decodeObject(v, err,
                              {
                                  json::field("Version", s.Version),
                                  json::field("BackendState", s.BackendState),
                                  json::field("AuthURL", s.AuthURL),
                                  json::field("TailscaleIPs", s.TailscaleIPs),
                                  json::field("Self", s.Self),
                                  json::field("Health", s.Health),
                                  json::field("MagicDNSSuffix", s.MagicDNSSuffix),
                                  json::field("CurrentTailnet", s.CurrentTailnet),
                                  json::field("Peer", s.Peer),
                              });
}

namespace {

// The first IPv4 and the first IPv6 address of a node's list, taken out of it.
void takeIPs(std::vector<std::string>& ips, std::string& v4, std::string& v6) {
    bool haveV6 = false;
    for (auto& ip : ips) {
        if (ip.find(':') != std::string::npos) {
            if (!haveV6) v6 = std::move(ip);
            haveV6 = true;
        } else if (v4.empty()) {
            v4 = std::move(ip);
        }
    }
}

// A peer's texts are moved, not copied: at 10,000 peers every allocation saved counts.
peerInfo toPeerInfo(rawPeer&& p) {
    peerInfo out;
    out.ID = std::move(p.ID);
    out.NodeID = p.NodeID;
    out.PublicKey = std::move(p.PublicKey);
    out.DNSName = std::move(p.DNSName);
    if (!out.DNSName.empty() && out.DNSName.back() == '.') out.DNSName.pop_back();
    if (!p.HostName.empty() && !equalFold(p.HostName, "localhost"))
        out.Hostname = std::move(p.HostName);
    else
        out.Hostname = displayName(p.HostName, out.DNSName);
    out.Online = p.Online;
    out.Active = p.Active;
    takeIPs(p.TailscaleIPs, out.IPv4, out.IPv6);
    out.OS = std::move(p.OS);
    out.Relay = std::move(p.Relay);
    out.LastSeen = p.LastSeen;
    out.ExitNodeOpt = p.ExitNodeOption;
    out.ExitNode = p.ExitNode;
    out.RxBytes = p.RxBytes;
    out.TxBytes = p.TxBytes;
    if (p.KeyExpiry.isZero() || plausibleTime(p.KeyExpiry))
        out.KeyExpiry = p.KeyExpiry;
    else
        out.KeyExpiryLeftOut = true;  // year 0 or 10000 is nobody's key: no expiry to tell
    out.KeyExpired = p.Expired;
    if (p.Location) {
        out.Country = std::move(p.Location->Country);
        out.City = std::move(p.Location->City);
    }
    out.Addrs = std::move(p.Addrs);
    out.CurAddr = std::move(p.CurAddr);
    return out;
}

}  // namespace

statusSnapshot failedSnapshot(const Time& fetchedAt, std::string err) {
    statusSnapshot s;
    s.FetchedAt = fetchedAt;
    s.BackendState = "FetchError";
    s.Err = std::move(err);
    return s;
}

std::string trimDot(std::string_view s) {
    if (!s.empty() && s.back() == '.') s.remove_suffix(1);
    return std::string(s);
}

std::pair<std::string, std::string> splitIPs(const std::vector<std::string>& ips) {
    auto copy = ips;  // this node's two or three addresses
    std::string v4, v6;
    takeIPs(copy, v4, v6);
    return {v4, v6};
}

std::string displayName(const std::string& hostName, const std::string& dnsName) {
    // Android nodes all report "localhost"; their own name is only in the DNS name.
    if (!hostName.empty() && !equalFold(hostName, "localhost")) return hostName;
    std::string name = trimDot(dnsName);
    if (name.empty()) return "(unknown)";
    auto dot = name.find('.');
    if (dot != std::string::npos && dot > 0) return name.substr(0, dot);
    return name;
}

namespace {

// What a peer is shown in order of: online first, then by lower-cased name. A name in
// lower case already (most are) is the peer's own, not a copy: the peer outlives its key.
struct displayKey {
    bool online = false;
    const std::string* own = nullptr;
    std::string lowered;
    explicit displayKey(const peerInfo& p) : online(p.Online) {
        if (isLowerAscii(p.Hostname))
            own = &p.Hostname;
        else
            lowered = toLower(p.Hostname);
    }
    std::string_view name() const { return own ? std::string_view(*own) : lowered; }
    bool operator<(const displayKey& o) const {
        if (online != o.online) return online;
        return name() < o.name();  // byte order of the UTF-8 forms
    }
};

// `places` sorted by their keys.
void sortByKey(std::vector<std::size_t>& places, const std::vector<displayKey>& keys) {
    std::sort(places.begin(), places.end(),
              [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
}

}  // namespace

void sortPeers(peerList& peers) {
    const std::vector<displayKey> keys(std::as_const(peers).begin(), std::as_const(peers).end());
    std::vector<std::size_t> order(peers.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    sortByKey(order, keys);
    peerList sorted;
    sorted.reserve(peers.size());
    for (std::size_t i : order) sorted.push_back(peers.shared(i));
    peers = std::move(sorted);
}

peerSortKey sortKeyOf(const peerInfo& p) {
    const displayKey full(p);
    const std::string_view name = full.name();
    peerSortKey k{.online = p.Online, .length = static_cast<std::uint8_t>(std::min<std::size_t>(name.size(), 255))};
    name.copy(k.head.data(), std::min(name.size(), k.head.size()));
    return k;
}

void sortMovedPeers(peerList& peers, std::vector<std::size_t> moved) {
    std::vector<peerSortKey> keys;
    keys.reserve(peers.size());
    for (const peerInfo& p : std::as_const(peers)) keys.push_back(sortKeyOf(p));
    sortMovedPeers(peers, std::move(moved), keys);
}

std::vector<std::uint32_t> sortMovedPeers(peerList& peers, std::vector<std::size_t> moved,
                                          std::vector<peerSortKey>& keys) {
    const std::size_t n = peers.size();
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    while (!moved.empty() && moved.back() >= n) moved.pop_back();
    // Whether the peer at place `a` goes before the one at `b`: by the keys, and by the
    // peers' names only when the first bytes of both are the same and one goes on.
    const auto before = [&](std::size_t a, std::size_t b) {
        const peerSortKey &ka = keys[a], &kb = keys[b];
        if (ka.online != kb.online) return ka.online;
        if (const int c = std::memcmp(ka.head.data(), kb.head.data(), ka.head.size()); c != 0)
            return c < 0;
        if (ka.length <= ka.head.size() && kb.length <= kb.head.size())
            return ka.length < kb.length;  // the shorter name, zero-padded, is the other's start
        return displayKey(std::as_const(peers)[a]) < displayKey(std::as_const(peers)[b]);
    };
    // The moved peers out, sorted; the others keep their order. Each moved peer goes in
    // where a binary search of the others puts it (after its equals), so a fold of a few
    // compares a few dozen keys, not 10,000 peers.
    std::vector<std::uint32_t> stay;
    stay.reserve(n - moved.size());
    for (std::size_t i = 0, m = 0; i < n; ++i) {
        if (m < moved.size() && moved[m] == i)
            ++m;
        else
            stay.push_back(static_cast<std::uint32_t>(i));
    }
    std::sort(moved.begin(), moved.end(), before);
    std::vector<std::uint32_t> order;
    order.reserve(n);
    auto from = stay.begin();
    for (const std::size_t b : moved) {
        const auto to = std::upper_bound(from, stay.end(), b, before);
        order.insert(order.end(), from, to);
        order.push_back(static_cast<std::uint32_t>(b));
        from = to;
    }
    order.insert(order.end(), from, stay.end());
    // The peers are moved, not copied (no count of their sharers goes up and down).
    peerList sorted;
    sorted.reserve(n);
    std::vector<peerSortKey> sortedKeys(n);
    for (std::size_t i = 0; i < n; ++i) {
        sorted.push_back(peers.take(order[i]));
        sortedKeys[i] = keys[order[i]];
    }
    peers = std::move(sorted);
    keys = std::move(sortedKeys);
    return order;
}

Result<rawStatus> decodeStatusTree(std::string_view doc) {
    rawStatus s;
    if (auto err = json::decode(doc, s)) return *err;
    return s;
}

namespace {

// The document the fast path read, else as the lenient tree decoder reads it (and says
// what is wrong).
Result<rawStatus> decodeStatus(std::string_view bytes, std::size_t room,
                               simdjson::ondemand::parser& parser, const statusSnapshot& last) {
    // A reading whose peers were changed by hand since (tests, tools) gives nothing to take.
    static const peerDigestPlaces none;
    const auto& known = last.PeerDigests.size() == last.Peers.size() ? last.PeerDigests : none;
    if (room >= bytes.size() + simdjson::SIMDJSON_PADDING)
        if (auto fast = decodeStatusFast(
                simdjson::padded_string_view(bytes.data(), bytes.size(), room), parser, known))
            return std::move(*fast);
    return decodeStatusTree(bytes);
}

// The display order of the reading's peers (`from`, in the document's order; `known[i]`
// the place in `last` of one taken from it, else -1). The ones taken from `last` are in
// the order they had there already, their keys unchanged: only the ones decoded anew are
// sorted, then merged in.
std::vector<std::size_t> displayOrder(const std::vector<std::shared_ptr<const peerInfo>>& from,
                                      const std::vector<std::int64_t>& known,
                                      std::size_t lastCount) {
    std::vector<displayKey> keys;
    keys.reserve(from.size());
    for (const auto& p : from) keys.emplace_back(*p);
    std::vector<std::int64_t> atLast(lastCount, -1);  // a place in `last`: the peer taken
    std::vector<std::size_t> decoded;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (known[i] >= 0)
            atLast[static_cast<std::size_t>(known[i])] = static_cast<std::int64_t>(i);
        else
            decoded.push_back(i);
    }
    std::vector<std::size_t> taken;
    for (std::int64_t i : atLast)
        if (i >= 0) taken.push_back(static_cast<std::size_t>(i));
    sortByKey(decoded, keys);
    std::vector<std::size_t> order;
    order.reserve(from.size());
    std::merge(taken.begin(), taken.end(), decoded.begin(), decoded.end(),
               std::back_inserter(order),
               [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}

// The reading's peers in display order, each taken from `last` when its text is the one
// `last` read (shared with it), with their digests for the next reading.
std::string tsDatesNote(bool self, std::size_t peers) {
    std::string what = self ? "this node's key" : "";
    if (peers > 0)
        what +=
            (what.empty() ? "" : ", ") + std::to_string(peers) + (peers == 1 ? " peer" : " peers");
    return what.empty() ? "" : "key expiry dates outside 1970–9999 not read: " + what;
}

// Answers how many peers' key expiry dates were left out.
std::size_t assemblePeers(rawStatus& doc, const statusSnapshot& last, statusSnapshot& s) {
    // The tree decoder digests nothing: every peer decoded, in Peer's order.
    const bool digested = !doc.PeerTexts.empty();
    const std::size_t count = digested ? doc.PeerTexts.size() : doc.Peer.size();
    std::vector<std::int64_t> known(count, -1);
    std::vector<std::shared_ptr<const peerInfo>> from(count);  // in the document's order
    for (std::size_t i = 0; i < count; ++i) {
        if (digested) known[i] = doc.PeerTexts[i].known;
        if (known[i] >= 0) {
            from[i] = last.Peers.shared(static_cast<std::size_t>(known[i]));
        } else {
            const std::size_t at = digested ? doc.PeerTexts[i].decoded : i;
            from[i] = std::make_shared<peerInfo>(toPeerInfo(std::move(doc.Peer[at].second)));
        }
    }
    const auto order = displayOrder(from, known, last.Peers.size());
    s.Peers.reserve(count);
    std::size_t datesLeftOut = 0;
    for (std::size_t i : order) {
        if (from[i]->ExitNode) s.ExitNodeName = from[i]->Hostname;
        if (from[i]->KeyExpiryLeftOut) ++datesLeftOut;
        s.Peers.push_back(std::move(from[i]));
    }
    if (!digested) return datesLeftOut;
    std::vector<peerDigestPlaces::entry> digests(count);
    for (std::size_t at = 0; at < count; ++at)
        digests[order[at]] = {doc.PeerTexts[order[at]].digest, static_cast<std::uint32_t>(at)};
    s.PeerDigests = peerDigestPlaces(std::move(digests));
    return datesLeftOut;
}

}  // namespace

Result<statusSnapshot> parseStatusJSON(std::string_view bytes) {
    // Copied once with the room the fast path reads past the end.
    std::string padded;
    padded.reserve(bytes.size() + simdjson::SIMDJSON_PADDING);
    padded.assign(bytes);
    return parseStatusDocument(padded, statusParser());
}

simdjson::ondemand::parser& statusParser() {
    thread_local simdjson::ondemand::parser parser;
    return parser;
}

void freeStatusParser() {
    statusParser() = simdjson::ondemand::parser{};
}

Result<statusSnapshot> parseStatusDocument(std::string& bytes, simdjson::ondemand::parser& parser,
                                           const statusSnapshot& last) {
    if (bytes.capacity() < bytes.size() + simdjson::SIMDJSON_PADDING)
        bytes.reserve(bytes.size() + simdjson::SIMDJSON_PADDING);
    return parseStatusDocument(bytes, bytes.capacity(), parser, last);
}

Result<statusSnapshot> parseStatusDocument(std::string_view bytes, std::size_t room,
                                           simdjson::ondemand::parser& parser,
                                           const statusSnapshot& last) {
    auto decoded = decodeStatus(bytes, room, parser, last);
    if (!decoded) return decoded.error();
    rawStatus& doc = *decoded;
    if (doc.BackendState.empty() && doc.Self.HostName.empty() && doc.Peer.empty())
        return Error{"empty status payload"};

    statusSnapshot s;
    s.BackendState = doc.BackendState;
    s.Hostname = doc.Self.HostName;
    s.DNSName = trimDot(doc.Self.DNSName);
    std::tie(s.IPv4, s.IPv6) = splitIPs(doc.TailscaleIPs);
    if (s.IPv4.empty() && s.IPv6.empty())
        std::tie(s.IPv4, s.IPv6) = splitIPs(doc.Self.TailscaleIPs);
    if (doc.CurrentTailnet) s.Tailnet = doc.CurrentTailnet->Name;
    if (!doc.MagicDNSSuffix.empty())
        s.MagicDNS = doc.MagicDNSSuffix;
    else if (doc.CurrentTailnet)
        s.MagicDNS = doc.CurrentTailnet->MagicDNSSuffix;
    s.OS = doc.Self.OS;
    s.Online = doc.Self.Online;
    const bool selfDateLeftOut = !doc.Self.KeyExpiry.isZero() && !plausibleTime(doc.Self.KeyExpiry);
    if (!selfDateLeftOut) s.KeyExpiry = doc.Self.KeyExpiry;
    s.Health = doc.Health;
    s.AuthURL = doc.AuthURL;
    s.Version = doc.Version;
    s.DatesNote = tsDatesNote(selfDateLeftOut, assemblePeers(doc, last, s));
    return s;
}

process::Limits toolLimits(std::chrono::milliseconds limit) {
    return {.timeout = limit, .maxOutput = kToolOutputLimit, .withheld = isCredentialVariable};
}

statusSnapshot fetchStatus() {
    return fetchStatusWithin(kToolTimeLimit);
}

statusSnapshot fetchStatusAfter(const statusSnapshot& last) {
    return fetchStatusWithin(kToolTimeLimit, last);
}

statusSnapshot fetchStatusWithin(std::chrono::milliseconds limit, const statusSnapshot& last) {
    const Time fetchedAt = now();
    auto path = process::lookPath("tailscale");
    if (!path) {
        statusSnapshot s;
        s.FetchedAt = fetchedAt;
        s.BackendState = "NoBinary";
        s.MissingCLI = true;
        s.Err = std::string(kMissingCLIText);
        return s;
    }
    process::Limits limits = toolLimits(limit);
    limits.outputToMemory = true;
    auto outcome = process::run(*path, {"status", "--json"}, limits);
    if (outcome.kind == process::Outcome::Kind::TimedOut)
        return failedSnapshot(fetchedAt, "tailscale status gave no answer in " +
                                             std::to_string(limit.count() / 1000) + " s");
    if (outcome.kind == process::Outcome::Kind::TooMuchOutput)
        return failedSnapshot(fetchedAt, "tailscale status: output larger than 128 MiB");
    if (!outcome.success()) {
        std::string_view text = trimSpace(outcome.output);
        // After a failed wait the output says nothing of how the tool ended.
        bool waitFailed = outcome.kind == process::Outcome::Kind::WaitFailed;
        std::string detail = text.empty() || waitFailed ? outcome.description : clipError(text);
        return failedSnapshot(fetchedAt, "tailscale status failed: " + detail);
    }
    // A CLI newer than its daemon warns on standard error and still exits 0: the document
    // is standard output alone.
    auto& doc = outcome.standardOutput;
    doc.reserve(doc.size() + simdjson::SIMDJSON_PADDING);  // usually there already
    auto parsed = parseStatusDocument(doc, doc.capacity(), statusParser(), last);
    if (!parsed) return failedSnapshot(fetchedAt, "parse status JSON: " + parsed.errorText());
    statusSnapshot s = std::move(parsed).value();
    s.FetchedAt = fetchedAt;
    return s;
}

}  // namespace meshdeck

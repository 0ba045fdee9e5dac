// The status document's fast path: simdjson's On-Demand parser reads the members the
// snapshot needs and skips the rest without building a tree or copying every string, so a
// 10,000-peer document costs a fraction of the lenient tree decoder. It follows the same
// rules (a name matches exactly, else without regard to letter case; null leaves a field
// empty; of a repeated member the last counts); anything else it declines, and the tree
// decoder reads the document and says what is wrong with it.
//
// Each peer's text is digested before it is read: one the last reading has (few peers of
// a large tailnet change between two polls) is left for the snapshot to take from it.

#include "tailscale/decode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <random>
#include <tuple>

#include <xxhash.h>

#include "platform/text.h"

namespace meshdeck {

namespace od = simdjson::ondemand;

namespace {

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The fields of a table by the length of their names: a member's name is compared with
// those of its length alone (most members of a status document are not read at all).
template <std::size_t N>
struct fieldTable {
    static constexpr std::size_t kLongest = 32;
    std::array<std::string_view, N> names;
    std::array<std::uint32_t, kLongest> byLength{};  // a bit per field

    constexpr explicit fieldTable(const std::array<std::string_view, N>& fields) : names(fields) {
        for (std::size_t i = 0; i < N; ++i) byLength[fields[i].size()] |= std::uint32_t{1} << i;
    }
};

// The member's field in `table` (its index, -1 for none): an exact match first, then one
// without regard to letter case, as the tree decoder's table looks. Every field's name is
// ASCII: an ASCII name needs the fields of its length alone, compared letter by letter;
// only a name beyond ASCII needs Unicode case folding, against every field.
template <std::size_t N>
int fieldOf(std::string_view key, const fieldTable<N>& table) {
    const std::uint32_t sameLength =
        key.size() < fieldTable<N>::kLongest ? table.byLength[key.size()] : 0;
    for (std::uint32_t m = sameLength; m; m &= m - 1) {
        const int i = std::countr_zero(m);
        const std::string_view name = table.names[static_cast<std::size_t>(i)];
        if (key.front() == name.front() && key == name) return i;
    }
    for (std::uint32_t m = sameLength; m; m &= m - 1) {
        const int i = std::countr_zero(m);
        const std::string_view name = table.names[static_cast<std::size_t>(i)];
        if (std::equal(key.begin(), key.end(), name.begin(),
                       [](char a, char b) { return asciiLower(a) == asciiLower(b); }))
            return i;
    }
    if (isAscii(key)) return -1;
    for (std::size_t i = 0; i < N; ++i)
        if (equalFold(key, table.names[i])) return static_cast<int>(i);
    return -1;
}

// Whether field `f` (-1: none) is met the first time; a repeated one is left to the tree
// decoder, whose rules for it (the last counts, a null one empties it) it keeps.
bool firstTime(std::uint32_t& seen, int f) {
    if (f < 0) return true;
    const std::uint32_t bit = std::uint32_t{1} << f;
    if (seen & bit) return false;
    seen |= bit;
    return true;
}

bool isNull(od::value& v, bool& null) {
    od::json_type t;
    if (v.type().get(t)) return false;
    null = t == od::json_type::null;
    return true;
}

bool read(od::value v, std::string& out) {
    bool null = false;
    if (!isNull(v, null)) return false;
    if (null) return true;
    std::string_view s;
    if (v.get_string().get(s)) return false;
    out.assign(s);
    return true;
}

bool read(od::value v, bool& out) {
    bool null = false;
    if (!isNull(v, null)) return false;
    return null || !v.get_bool().get(out);
}

bool read(od::value v, std::int64_t& out) {
    bool null = false;
    if (!isNull(v, null)) return false;
    return null || !v.get_int64().get(out);
}

bool read(od::value v, Time& out) {
    bool null = false;
    if (!isNull(v, null)) return false;
    if (null) return true;
    std::string_view s;
    if (v.get_string().get(s)) return false;
    auto t = parseRFC3339(s);
    if (!t) return false;
    out = *t;
    return true;
}

bool read(od::value v, std::vector<std::string>& out) {
    bool null = false;
    if (!isNull(v, null)) return false;
    if (null) return true;
    od::array a;
    if (v.get_array().get(a)) return false;
    out.clear();
    for (auto item : a) {
        od::value value;
        if (item.get(value)) return false;
        if (!read(value, out.emplace_back())) return false;
    }
    return true;
}

constexpr fieldTable<20> kPeerFields{std::array<std::string_view, 20>{
    "ID",           "PublicKey",      "HostName", "DNSName", "OS",        "TailscaleIPs",
    "Online",       "Active",         "Relay",    "LastSeen", "ExitNode", "ExitNodeOption",
    "RxBytes",      "TxBytes",        "KeyExpiry", "Expired", "Location", "NodeID",
    "Addrs",        "CurAddr"}};

bool read(od::value v, std::optional<rawLocation>& out) {
    bool null = false;
    if (!isNull(v, null)) return false;
    if (null) return true;
    od::object o;
    if (v.get_object().get(o)) return false;
    rawLocation l;
    constexpr fieldTable<2> kFields{std::array<std::string_view, 2>{"Country", "City"}};
    std::uint32_t seen = 0;
    for (auto member : o) {
        std::string_view k;
        od::value value;
        if (member.unescaped_key().get(k) || member.value().get(value)) return false;
        const int m = fieldOf(k, kFields);
        if (!firstTime(seen, m)) return false;
        if (m == 0 && !read(value, l.Country)) return false;
        if (m == 1 && !read(value, l.City)) return false;
    }
    out = std::move(l);
    return true;
}

// A peer's members (or Self's) as the status document writes them.
bool readFields(od::object o, rawPeer& p) {
    std::uint32_t seen = 0;
    for (auto field : o) {
        std::string_view key;
        od::value value;
        if (field.unescaped_key().get(key) || field.value().get(value)) return false;
        const int f = fieldOf(key, kPeerFields);
        if (!firstTime(seen, f)) return false;
        bool ok = true;
        switch (f) {
            case 0:
                ok = read(value, p.ID);
                break;
            case 1:
                ok = read(value, p.PublicKey);
                break;
            case 2:
                ok = read(value, p.HostName);
                break;
            case 3:
                ok = read(value, p.DNSName);
                break;
            case 4:
                ok = read(value, p.OS);
                break;
            case 5:
                ok = read(value, p.TailscaleIPs);
                break;
            case 6:
                ok = read(value, p.Online);
                break;
            case 7:
                ok = read(value, p.Active);
                break;
            case 8:
                ok = read(value, p.Relay);
                break;
            case 9:
                ok = read(value, p.LastSeen);
                break;
            case 10:
                ok = read(value, p.ExitNode);
                break;
            case 11:
                ok = read(value, p.ExitNodeOption);
                break;
            case 12:
                ok = read(value, p.RxBytes);
                break;
            case 13:
                ok = read(value, p.TxBytes);
                break;
            case 14:
                ok = read(value, p.KeyExpiry);
                break;
            case 15:
                ok = read(value, p.Expired);
                break;
            case 16:
                ok = read(value, p.Location);
                break;
            case 17:
                ok = read(value, p.NodeID);
                break;
            case 18:
                ok = read(value, p.Addrs);
                break;
            case 19:
                ok = read(value, p.CurAddr);
                break;
            default:
                break;  // not read: skipped
        }
        if (!ok) return false;
    }
    return true;
}

bool read(od::value v, rawPeer& p) {
    bool null = false;
    if (!isNull(v, null)) return false;
    if (null) return true;
    od::object o;
    return !v.get_object().get(o) && readFields(o, p);
}

// The process's own seed for the peers' digests: a document cannot aim at it.
std::uint64_t digestSeed() {
    static const std::uint64_t seed = [] {
        std::random_device random;
        return std::uint64_t{random()} << 32 | random();
    }();
    return seed;
}

std::uint64_t keyHash(std::string_view key) {
    return XXH3_64bits_withSeed(key.data(), key.size(), digestSeed());
}

// The peer's text without the blanks after it (up to the next member's comma), under the
// hash of its key.
peerDigest digestOf(std::uint64_t keyHash, std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                             text.back() == '\t'))
        text.remove_suffix(1);
    const XXH128_hash_t d = XXH3_128bits_withSeed(text.data(), text.size(), keyHash);
    return {d.low64, d.high64};
}

// The places of the peers' keys met so far, to find a repeated one: open addressing over
// the keys' hashes, with no allocation a key (a node map's 10,000 of them cost a tenth of
// the decode). The keys are views that outlive the table.
class keyPlaces {
  public:
    explicit keyPlaces(std::size_t expected) { grow(expected); }

    // The place of `key` when it was met before (false); else `place`, now its own (true).
    std::pair<std::size_t, bool> find(std::string_view key, std::uint64_t hash, std::size_t place) {
        if ((keys_.size() + 1) * 2 > slots_.size()) grow(slots_.size());
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            if (slots_[i].entry == 0) {
                keys_.push_back({key, hash, place});
                slots_[i].entry = static_cast<std::uint32_t>(keys_.size());
                return {place, true};
            }
            const entry& e = keys_[slots_[i].entry - 1];
            if (e.hash == hash && e.key == key) return {e.place, false};
        }
    }

  private:
    struct entry {
        std::string_view key;
        std::uint64_t hash;
        std::size_t place;
    };
    struct slot {
        std::uint32_t entry = 0;  // 1 + its place in keys_; 0: empty
    };

    void grow(std::size_t atLeast) {
        slots_.assign(std::bit_ceil(std::max<std::size_t>(16, 2 * atLeast + 2)), slot{});
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            std::size_t i = keys_[k].hash & mask;
            while (slots_[i].entry != 0) i = (i + 1) & mask;
            slots_[i].entry = static_cast<std::uint32_t>(k + 1);
        }
    }

    std::vector<slot> slots_;
    std::vector<entry> keys_;
};

// One member of "Peer": digested first; decoded (from its own text, by a parser of its
// own while the document's is in the middle of it) only when `known` lacks its digest
// (looked for first at `place`, the peer's own place in the document).
// `roomEnd` is the end of the room the document was given: a peer's text is followed by
// the rest of the document and then the padding, which its parser reads past the text.
bool readPeer(od::value v, std::uint64_t keyHash, const char* roomEnd,
              const peerDigestPlaces& known, std::size_t place, rawPeer& p,
              rawStatus::peerText& t) {
    bool null = false;
    if (!isNull(v, null)) return false;
    od::object o;
    std::string_view text = "null";
    if (!null && (v.get_object().get(o) || o.raw_json().get(text))) return false;
    t.digest = digestOf(keyHash, text);
    t.known = known.placeOf(t.digest, place);
    if (null || t.known >= 0) return true;
    thread_local od::parser parser;
    od::document d;
    const auto room = static_cast<std::size_t>(roomEnd - text.data());
    return !parser.iterate(simdjson::padded_string_view(text.data(), text.size(), room)).get(d) &&
           !d.get_object().get(o) && readFields(o, p);
}

}  // namespace

peerDigestPlaces::peerDigestPlaces(std::vector<entry> inDocumentOrder)
    : entries_(std::move(inDocumentOrder)) {
    if (entries_.empty()) return;
    slots_.assign(std::bit_ceil(2 * entries_.size() + 1), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        std::size_t i = entries_[k].digest.low & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = static_cast<std::uint32_t>(k + 1);
    }
}

std::int64_t peerDigestPlaces::placeOf(const peerDigest& d, std::size_t hint) const {
    if (hint < entries_.size() && entries_[hint].digest == d) return entries_[hint].place;
    if (slots_.empty()) return -1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = d.low & mask; slots_[i] != 0; i = (i + 1) & mask)
        if (const entry& e = entries_[slots_[i] - 1]; e.digest == d) return e.place;
    return -1;
}

bool operator==(const rawStatus& a, const rawStatus& b) {
    auto members = [](const rawStatus& s) {
        return std::tie(s.Version, s.BackendState, s.AuthURL, s.TailscaleIPs, s.Self, s.Health,
                        s.MagicDNSSuffix, s.CurrentTailnet);
    };
    return members(a) == members(b) && a.Peer.size() == b.Peer.size() &&
           std::equal(a.Peer.begin(), a.Peer.end(), b.Peer.begin(),
                      [](const auto& x, const auto& y) { return x.second == y.second; });
}

std::optional<rawStatus> decodeStatusFast(simdjson::padded_string_view doc, od::parser& parser,
                                          const peerDigestPlaces& known) {
    const char* roomEnd = doc.data() + doc.capacity();
    od::document d;
    if (parser.iterate(doc).get(d)) return std::nullopt;
    od::object root;
    if (d.get_object().get(root)) return std::nullopt;
    rawStatus s;
    // A repeated peer key keeps its first place and takes the last value. The keys are
    // views of the parser's own unescaped copies, which last as long as the document.
    keyPlaces peerAt(known.size());  // as many as the last reading had, most likely
    constexpr fieldTable<9> kFields{std::array<std::string_view, 9>{
        "Version", "BackendState", "AuthURL", "TailscaleIPs", "Self", "Health", "MagicDNSSuffix",
        "CurrentTailnet", "Peer"}};
    std::uint32_t seen = 0;
    for (auto field : root) {
        std::string_view key;
        od::value value;
        if (field.unescaped_key().get(key) || field.value().get(value)) return std::nullopt;
        const int f = fieldOf(key, kFields);
        if (!firstTime(seen, f)) return std::nullopt;
        bool ok = true;
        switch (f) {
            case 0:
                ok = read(value, s.Version);
                break;
            case 1:
                ok = read(value, s.BackendState);
                break;
            case 2:
                ok = read(value, s.AuthURL);
                break;
            case 3:
                ok = read(value, s.TailscaleIPs);
                break;
            case 4:
                ok = read(value, s.Self);
                break;
            case 5:
                ok = read(value, s.Health);
                break;
            case 6:
                ok = read(value, s.MagicDNSSuffix);
                break;
            case 7: {
                bool null = false;
                if (!isNull(value, null)) return std::nullopt;
                if (null) break;
                od::object t;
                if (value.get_object().get(t)) return std::nullopt;
                rawTailnet tailnet;
                constexpr fieldTable<2> kTailnet{
                    std::array<std::string_view, 2>{"Name", "MagicDNSSuffix"}};
                std::uint32_t seenHere = 0;
                for (auto member : t) {
                    std::string_view k;
                    od::value v;
                    if (member.unescaped_key().get(k) || member.value().get(v)) return std::nullopt;
                    const int m = fieldOf(k, kTailnet);
                    if (!firstTime(seenHere, m)) return std::nullopt;
                    if (m == 0 && !read(v, tailnet.Name)) return std::nullopt;
                    if (m == 1 && !read(v, tailnet.MagicDNSSuffix)) return std::nullopt;
                }
                s.CurrentTailnet = std::move(tailnet);
                break;
            }
            case 8: {
                bool null = false;
                if (!isNull(value, null)) return std::nullopt;
                if (null) break;
                od::object peers;
                if (value.get_object().get(peers)) return std::nullopt;
                s.PeerTexts.reserve(known.size());
                for (auto member : peers) {
                    std::string_view k;
                    od::value v;
                    if (member.unescaped_key().get(k) || member.value().get(v)) return std::nullopt;
                    rawPeer p;
                    rawStatus::peerText t;
                    const std::uint64_t hash = keyHash(k);
                    if (!readPeer(v, hash, roomEnd, known, s.PeerTexts.size(), p, t))
                        return std::nullopt;
                    auto [at, fresh] = peerAt.find(k, hash, s.PeerTexts.size());
                    if (fresh) s.PeerTexts.emplace_back();
                    rawStatus::peerText& place = s.PeerTexts[at];
                    if (t.known < 0 && !fresh && place.known < 0) {
                        t.decoded = place.decoded;  // the first one's members, replaced
                        s.Peer[t.decoded].second = std::move(p);
                    } else if (t.known < 0) {
                        t.decoded = s.Peer.size();
                        s.Peer.emplace_back(std::string(), std::move(p));
                    }
                    place = t;
                }
                break;
            }
            default:
                break;
        }
        if (!ok) return std::nullopt;
    }
    // Anything after the document is for the tree decoder to refuse.
    const char* after = nullptr;
    if (!d.current_location().get(after)) return std::nullopt;
    return s;
}

}  // namespace meshdeck

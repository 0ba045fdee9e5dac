/*
 * Keeps the list of watched peers in memory and on file, and compares readings of the tailnet to
 * tell what those peers did. `load` and `toggle` change the list and its key set together, and
 * `toggle` then hands the whole file to the writer. The rest matches peers to the list by one key
 * rule, the node key or else the ID. Apart from the key expiries, a result is worked out only from
 * readings that list peers, since in a failed one every peer would seem to have left.
 */
#include "tailscale/watch.h"

#include <algorithm>
#include <unordered_map>

#include "config/state.h"
#include "platform/text.h"

namespace meshdeck {

// The view points into `p`, so it must not outlive the peer it came from.
std::string_view watchKey(const peerInfo& p) {
    return !p.PublicKey.empty() ? p.PublicKey : p.ID;
}

namespace {

// A name from the daemon, fit for one field of one line and cut to what the file keeps.
std::string oneLine(std::string_view s) {
    std::string out;
    // A tab or newline inside a name would split the field or the line when the file is read back,
    // so control bytes become spaces. The cast keeps UTF-8: where char is signed, 0xC3 would be
    // negative and count as below 0x20.
    for (char c : clipText(s, kMaxWatchName))
        out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c);
    return out;
}

}  // namespace

std::optional<std::string> WatchList::load() {
    peers_.clear();
    keys_.clear();
    unreadable_.reset();
    if (path_.empty()) return std::nullopt;
    auto lines = loadStateFile(path_, kMaxWatchFile, [](std::string_view line) {
        const auto tab = line.find('\t');
        // `tab` is also the key's length: 256 is accepted, 257 is not, and 0 would be a peer
        // without a key. Later tabs belong to the name, where `oneLine` makes them spaces.
        if (tab == 0 || tab == line.npos || tab > kMaxWatchKey) return std::optional<watchedPeer>();
        return std::optional(
            watchedPeer{std::string(line.substr(0, tab)), oneLine(line.substr(tab + 1))});
    });
    // The reason is kept as well as returned, because `save` refuses to write while it is set.
    if (!lines) return unreadable_ = lines.error().text;
    for (watchedPeer& w : *lines)
        if (keys_.insert(w.key).second) peers_.push_back(std::move(w));
    changed();
    return std::nullopt;
}

void WatchList::changed() {
    gone_.reset();
}

bool WatchList::contains(const peerInfo& p) const {
    return containsKey(watchKey(p));
}

std::shared_ptr<const std::vector<peerInfo>> WatchList::goneFrom(
    const std::shared_ptr<const statusSnapshot>& s) const {
    // The weak pointer ties the answer to one reading without keeping that reading alive.
    if (gone_ && goneFor_.lock() == s) return gone_;
    auto gone = std::make_shared<std::vector<peerInfo>>();
    goneFor_ = s;
    // Stored before it is filled, through the same pointer, so the early return below caches its
    // empty answer too.
    gone_ = gone;
    if (!s || peers_.empty() || !listsPeers(*s)) return gone_;
    std::unordered_set<std::string_view> listed;
    listed.reserve(s->Peers.size());
    // Has to choose the key as `watchKey` does, or a peer that is present would be shown as gone.
    for (const peerInfo& p : s->Peers) listed.insert(!p.PublicKey.empty() ? p.PublicKey : p.ID);
    for (const watchedPeer& w : peers_) {
        if (listed.count(w.key)) continue;
        peerInfo p;
        p.PublicKey = w.key;  // the watch's own key, whichever it was
        p.Hostname = w.name;
        gone->push_back(std::move(p));
    }
    return gone_;
}

std::optional<std::string> WatchList::toggle(const peerInfo& p, stateWriter::failure failed) {
    const std::string key(watchKey(p));
    if (key.empty()) return std::nullopt;  // nothing to know the peer by again
    if (key.size() > kMaxWatchKey) return "its key is too long to be remembered";
    if (keys_.erase(key)) {
        // `erase` must not be given `end()`, so this relies on `peers_` holding every key that
        // `keys_` holds.
        peers_.erase(
            std::find_if(peers_.begin(), peers_.end(), [&](auto& w) { return w.key == key; }));
    } else {
        keys_.insert(oneLine(key));
        peers_.push_back({oneLine(key), oneLine(p.Hostname)});
    }
    changed();
    return save(std::move(failed));
}

std::optional<std::string> WatchList::save(stateWriter::failure failed) const {
    if (path_.empty() || !writer_) return std::nullopt;
    // What did not load may still hold what the operator wants: it is not written over.
    if (unreadable_) return "the file could not be read and is left as it is: " + *unreadable_;
    std::string out = "# " + heading_ + "\n";
    for (const auto& w : peers_) out += w.key + "\t" + w.name + "\n";
    // Counts the heading line too; exactly 1048576 bytes still fits.
    if (out.size() > kMaxWatchFile) return "more peers than the file can keep";
    writer_->write(path_, std::move(out), std::move(failed));
    return std::nullopt;
}

bool listsPeers(const statusSnapshot& s) {
    return s.Err.empty() && !s.MissingCLI && s.BackendState == "Running";
}

namespace {

std::string address(const peerInfo& p) {
    return !p.IPv4.empty() ? p.IPv4 : p.IPv6;
}

// "2026-12-16 14:03:10" in the display zone.
std::string lastSeenText(const Time& t) {
    const std::string stamp = formatRFC3339(inZone(t, shanghai()));
    // From "2026-12-16T14:03:10+08:00" this takes characters 0 to 9 and 11 to 18, dropping the T
    // and the offset.
    return stamp.substr(0, 10) + " " + stamp.substr(11, 8);
}

}  // namespace

std::vector<peerEvent> watchEvents(const statusSnapshot& before, const statusSnapshot& after,
                                   const std::vector<watchedPeer>& watched) {
    std::vector<peerEvent> events;
    if (watched.empty() || !listsPeers(before) || !listsPeers(after)) return events;
    // Each watched peer in either reading (the first of a repeated key), found by looking
    // up every peer's key among the watched ones: no index of all 10,000 keys twice a poll.
    struct places {
        const peerInfo* before = nullptr;
        const peerInfo* after = nullptr;
    };
    // The keys are views into `watched` and the values point into the two readings, so nothing
    // here may outlive the arguments.
    std::unordered_map<std::string_view, places> found;
    found.reserve(watched.size());
    for (const auto& w : watched) found.try_emplace(w.key);
    for (const auto& p : before.Peers)
        if (auto at = found.find(watchKey(p)); at != found.end() && !at->second.before)
            at->second.before = &p;
    for (const auto& p : after.Peers)
        if (auto at = found.find(watchKey(p)); at != found.end() && !at->second.after)
            at->second.after = &p;
    // Events come in the order of the watch list, not of the readings.
    for (const auto& w : watched) {
        const auto [b, a] = found.at(w.key);
        if (!b) continue;  // not there before: nothing changed that we saw
        if (!a) {
            events.push_back({w.key, b->Hostname, b->Hostname + " left the tailnet", address(*b)});
            continue;
        }
        const peerInfo& p = *a;
        if (p.Online == b->Online) continue;
        peerEvent e{w.key, p.Hostname, p.Hostname + (p.Online ? " is back online" : " is offline"),
                    address(p)};
        // Only going offline adds the time. Without an address the body is just "last seen
        // 2026-12-16 14:03:10", with no leading dot.
        if (!p.Online && !p.LastSeen.isZero()) {
            if (!e.body.empty()) e.body += " · ";
            e.body += "last seen " + lastSeenText(p.LastSeen);
        }
        events.push_back(std::move(e));
    }
    return events;
}

int watchedOffline(const statusSnapshot& s, const WatchList& watched) {
    if (watched.peers().empty() || !listsPeers(s)) return 0;
    // Counts rows of the reading, so a watched peer that has left the tailnet is not among the
    // offline.
    return static_cast<int>(std::count_if(s.Peers.begin(), s.Peers.end(), [&](const peerInfo& p) {
        return !p.Online && watched.contains(p);
    }));
}

std::string watchedLine(int offline) {
    return offline > 0 ? "watched: " + std::to_string(offline) + " offline" : "";
}

std::vector<expiryItem> watchedKeyExpiries(const statusSnapshot& s, const WatchList& watched) {
    std::vector<expiryItem> items;
    if (watched.peers().empty()) return items;
    for (const peerInfo& p : s.Peers)
        if (!p.KeyExpiry.isZero() && watched.contains(p))
            items.push_back({Service::tailscale, expiryKind::peerKey, p.Hostname, p.KeyExpiry});
    return items;
}

}  // namespace meshdeck

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "config/state.h"
#include "tailscale/snapshot.h"
#include "verdict/expiry.h"

namespace meshdeck {

// A peer the operator asked to hear about: its stable node key and the name it had.
struct watchedPeer {
    std::string key;
    std::string name;
};

// The key a watch remembers a peer by: its node key, else its ID (the peer's own text).
std::string_view watchKey(const peerInfo& p);

// The watched peers, kept in a file of the program's (one "key<TAB>name" line each) so
// that they outlive a restart; a peer gone from the tailnet stays watched until unwatched.
// The file holds at most kMaxWatchFile bytes: keys of at most kMaxWatchKey bytes and names
// cut to kMaxWatchName, so that whatever is saved reads back. UI thread only.
inline constexpr std::size_t kMaxWatchFile = 1 << 20;
inline constexpr std::size_t kMaxWatchKey = 256, kMaxWatchName = 256;

class WatchList {
  public:
    WatchList() = default;  // kept nowhere
    // Read from `path`, and written through `writer` (none: read only, changes are kept
    // for the session), under the comment line `heading` says what the lines are.
    explicit WatchList(std::string path, stateWriter* writer = nullptr,
                       std::string heading = "watched peers: node key, a tab, the name it had")
        : path_(std::move(path)), writer_(writer), heading_(std::move(heading)) {}

    // Reads the file; a missing one is an empty list. Answers why it could not be read; the
    // file is then never written over (changes are kept for the session only).
    std::optional<std::string> load();
    bool contains(const peerInfo& p) const;
    bool containsKey(std::string_view key) const { return keys_.find(key) != keys_.end(); }
    // The watched peers a reading does not list (gone from the tailnet), as rows to show
    // with the names they had; none when the reading lists no peers. Worked out once per
    // reading and change of the list, not per frame; shared with the rows that show them.
    std::shared_ptr<const std::vector<peerInfo>> goneFrom(
        const std::shared_ptr<const statusSnapshot>& s) const;
    // Starts or stops watching the peer and has the file written; answers why it will not
    // be, and `failed` is told (on the writer's thread) why the write failed. The list in
    // memory has changed all the same.
    std::optional<std::string> toggle(const peerInfo& p, stateWriter::failure failed = {});
    const std::vector<watchedPeer>& peers() const { return peers_; }
    const std::string& path() const { return path_; }

  private:
    std::optional<std::string> save(stateWriter::failure failed) const;

    void changed();

    std::string path_;
    stateWriter* writer_ = nullptr;
    std::string heading_;
    std::vector<watchedPeer> peers_;
    // The peers' keys, to find one at once (by a view: no copy of a key a lookup).
    struct keyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view k) const {
            return std::hash<std::string_view>{}(k);
        }
    };
    std::unordered_set<std::string, keyHash, std::equal_to<>> keys_;
    std::optional<std::string> unreadable_;  // why the file did not load, if it did not
    // goneFrom's answer, for the reading it was worked out for; none since the list changed.
    mutable std::weak_ptr<const statusSnapshot> goneFor_;
    mutable std::shared_ptr<const std::vector<peerInfo>> gone_;
};

// What a watched peer did between two readings of the tailnet.
struct peerEvent {
    std::string key;      // the watched peer's
    std::string name;     // as shown now (or as remembered, once gone)
    std::string summary;  // "build-box is offline", "build-box is back online", "build-box left the
                          // tailnet"
    std::string body;     // its address; going offline, also when it was last seen
};

// Whether a reading lists the tailnet's peers: a failed or stopped reading lists none,
// which says nothing about any peer.
bool listsPeers(const statusSnapshot& s);

// The events owed for watched peers from `before` to `after`, both readings that list
// peers: each watched peer whose Online changed, or that left the tailnet.
std::vector<peerEvent> watchEvents(const statusSnapshot& before, const statusSnapshot& after,
                                   const std::vector<watchedPeer>& watched);

// The watched peers' keys that expire, as items of the operator's own: a large tailnet's
// other keys are not told.
std::vector<expiryItem> watchedKeyExpiries(const statusSnapshot& s, const WatchList& watched);

// How many watched peers the reading shows offline.
int watchedOffline(const statusSnapshot& s, const WatchList& watched);
// The tray's line for them, "watched: 1 offline"; empty when none is.
std::string watchedLine(int offline);

}  // namespace meshdeck

#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cloudflare/tunnels.h"
#include "config/state.h"
#include "map/telling.h"
#include "monitor/registry.h"
#include "shell/expiry_notices.h"
#include "tailscale/watch.h"
#include "ui/host.h"
#include "verdict/alerts.h"

namespace meshdeck {

// Watches the cards for the desktop: compares each card with what was last seen of it and
// tells of changes (a notification, the icon and the tray), times each trouble for its
// "back after", tells what watched peers did between two readings of the tailnet, and
// wakes the window when the next reading turns stale. UI thread only.
class cardWatch {
  public:
    // What the desktop is told; each unset: nothing is told.
    struct desktop {
        std::function<void(Service, const notice&)> notify;     // a card's change
        std::function<void(const cardStatuses&)> showCards;     // whenever one changes
        std::function<void(const peerEvent&)> notifyPeer;       // what a watched peer did
        std::function<void(int offline)> showWatched;           // watched peers offline
        // Something of the operator's own nearing its expiry, or expired.
        std::function<void(const expiryItem&, const notice&)> notifyExpiry;
        // "notifications muted until 15:04" while they are, else empty.
        std::function<void(const std::string&)> showMuted;
        // An address the node serves that became public through Funnel.
        std::function<void(const notice&)> notifyFunnel;
        // A hostname whose way in broke, or is no longer broken (the same key: it replaces
        // the break's notice).
        std::function<void(const wayNotice&)> notifyWay;
        // A Cloudflare tunnel that went down or came back, of those that tell.
        std::function<void(const tunnelEvent&)> notifyTunnel;
    };

    cardWatch(monitors& services, Time startedAt)
        : services_(services),
          since_(startedAt),
          seen_(services.listedServices().size()),
          troubleSince_(seen_.size()),
          failedSince_(seen_.size()),
          remindedAt_(seen_.size()),
          cards_(seen_.size()) {}

    void tell(desktop d) {
        desktop_ = std::move(d);
        tellMuted();
    }
    void stopTelling() { desktop_ = {}; }

    // After a store or at a staleness deadline: compares each card with what was last seen
    // of it, tells the desktop of changes and, with a window, arms its wake-up for the
    // next deadline (which reviews again).
    void review(ui::WindowHost* window);

    // The watched peers, kept in `path` (none: nowhere); answers why the file could not be
    // read.
    std::optional<std::string> loadWatched(std::string path);
    const WatchList& watched() const { return watch_; }
    // The watched Cloudflare tunnels, kept in `path` (none: nowhere) as the peers are; answers
    // why the file could not be read.
    std::optional<std::string> loadWatchedTunnels(std::string path);
    bool watchesTunnel(std::string_view id) const { return tunnels_.containsKey(id); }
    // The tunnel's menu's "Watch" / "Stop watching", as toggleWatch for a peer.
    std::optional<std::string> toggleTunnelWatch(const cfTunnel& t,
                                                 stateWriter::failure failed = {});
    // What expiry notices were told, kept in `path` (none: for the session only); answers
    // why the file could not be read.
    std::optional<std::string> loadExpiryNotices(std::string path);

    // The menu's "Watch" / "Stop watching"; answers why the change will not be saved, and
    // `failed` is told (on the writer's thread) why saving it failed.
    std::optional<std::string> toggleWatch(const peerInfo& p, stateWriter::failure failed = {});

    // Notifications muted until `until` (none: resumed now, and each card that is not
    // healthy then tells its present state once), kept in `path` across restarts. While
    // muted nothing is notified, reminders and expiries included (an expiry's step is told
    // after); history goes on.
    void mute(std::optional<Time> until);
    std::optional<Time> mutedUntil() const { return mutedUntil_; }
    // Where the mute is kept (none: for the session only); answers why it could not be read.
    std::optional<std::string> loadMute(std::string path);

    // Waits until the files above are written as they stand (the process's end, tests).
    void flushFiles() { files_.flush(); }

  private:
    // Tells of watched peers' changes since the last reading that listed peers.
    void reviewWatched(const std::shared_ptr<const statusSnapshot>& ts);
    // Tells of addresses that became public through Funnel since the last reading that
    // read what the node serves.
    void reviewServing(const std::shared_ptr<const statusSnapshot>& ts);
    // Tells of hostnames whose way in broke or came back since the last map, once every
    // service has answered (the first such map is what the next is compared with).
    void reviewWays(const std::vector<std::shared_ptr<const verdict>>& latest, const Time& at);
    // Tells of tunnels that went down or came back since the last reading of the account.
    void reviewTunnels(const std::shared_ptr<const cfSnapshot>& cf);
    // Tells showWatched when the number of watched peers offline changed.
    void countWatchedOffline();
    // Tells each expiring item, of the verdicts and of the watched peers, once a step.
    void reviewExpiries(const std::vector<std::shared_ptr<const verdict>>& latest, const Time& at);
    // While a card stays down (failed or stale), its notice again every 30 minutes.
    void remind(Service service, const serviceStatus& card, const Time& at);
    bool muted(const Time& at) const;
    void tellMuted();

    monitors& services_;
    const Time since_;
    stateWriter files_;  // the watched peers, the expiry notices told and the mute
    desktop desktop_;
    std::vector<std::optional<serviceStatus>> seen_;
    // When each card last turned failed or attention from healthy or unknown: the recovery
    // notice says how long that lasted.
    std::vector<std::optional<Time>> troubleSince_;
    WatchList watch_;
    std::shared_ptr<const statusSnapshot> lastPeers_;    // the last reading listing peers
    std::shared_ptr<const statusSnapshot> lastServing_;  // the last reading of what is served
    WatchList tunnels_;  // the watched tunnels: a tunnel's id and name a line
    std::shared_ptr<const cfSnapshot> lastTunnels_;  // the last reading that listed tunnels
    int watchedOffline_ = 0;
    wayTelling ways_;
    std::shared_ptr<const waysIn> lastWays_;  // the last map reviewed
    bool waysSettled_ = false;                // the first whole map was reviewed
    expiryNotices expiries_;
    // When each card went down, and when it was last told so.
    std::vector<std::optional<Time>> failedSince_, remindedAt_;
    std::optional<Time> mutedUntil_;
    std::string mutePath_;
    cardStatuses cards_;  // as last reviewed
};

}  // namespace meshdeck

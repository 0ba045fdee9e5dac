#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "tailscale/control.h"
#include "tailscale/screen.h"

namespace meshdeck {

// The window's changes to the tailnet: one at a time, each run off the window's thread and
// followed at once by a fresh reading; what the controls offer (the accounts, the
// suggestion, LAN access), read when the Tailscale screen opens and after each change; the
// ping answers, each shown for a minute; why the last change was refused, or the last ping
// had no reply. Nothing is retried by itself. UI thread only.
class tailnetActions {
  public:
    struct hooks {
        // Runs work off the window's thread; what it answers runs on the window's thread.
        std::function<void(std::function<std::function<void()>()>)> inBackground;
        std::function<void()> refresh;  // the Tailscale reading, now
        // LAN access as the daemon's stream says it; none: the tool is asked.
        std::function<std::optional<bool>()> liveAllowLAN;
    };
    explicit tailnetActions(hooks h) : hooks_(std::move(h)) {}

    // Starts a change (or a ping); ignored while another runs.
    void start(tsAction a);
    // The Tailscale screen opened: what the controls offer is read again.
    void screenOpened();
    // The controls as the screen shows them.
    TailnetControls controls();
    // Nothing runs or is being read (tests wait for it before the app goes).
    bool idle() const { return !running_ && !reading_; }
    // Shows `offered` and a ping's answer on `peer`'s row as if read (the screenshots).
    void show(tsControls offered, const std::string& peer, tsPing ping);

  private:
    void readOffered();

    hooks hooks_;
    tsControls offered_;
    bool reading_ = false;
    std::optional<tsAction> running_;
    std::string refused_;
    std::string pingNote_;                    // why the last ping had no reply
    std::map<std::string, shownPing> pings_;  // by the peer's key
};

}  // namespace meshdeck

#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/screen.h"
#include "cloudflare/setup.h"
#include "cloudflare/snapshot.h"
#include "history/recorder.h"
#include "tailscale/snapshot.h"
#include "tailscale/watch.h"
#include "ui/element.h"
#include "ui/host.h"
#include "umami/setup.h"
#include "umami/snapshot.h"
#include "verdict/alerts.h"
#include "views/filter.h"
#include "verdict/service.h"

namespace meshdeck {

class Poller;

// The one application state record: the latest snapshot of each service under `mu`, the
// screen on show, the three list states and the window.
struct app {
    app();
    ~app();
    app(const app&) = delete;
    app& operator=(const app&) = delete;

    // Guards status, cf and umami only. Each holds an immutable snapshot: readers share it
    // by reference count instead of copying it whole.
    std::mutex mu;
    std::shared_ptr<const statusSnapshot> status = std::make_shared<const statusSnapshot>();
    std::shared_ptr<const cfSnapshot> cf = std::make_shared<const cfSnapshot>();
    std::shared_ptr<const umamiSnapshot> umami = std::make_shared<const umamiSnapshot>();

    // The program's start: a service with no answer yet turns stale counted from here.
    const Time startedAt = now();

    // UI thread only.
    Screen screen = Screen::overview;
    ui::ListState peerList, zoneList, pageList;
    std::array<ui::ListState, 3> incidentLists;
    ListFilter peerFilter, zoneFilter;
    cfSetupForm cfSetup;
    umamiSetupForm umSetup;
    WatchList watch;
    std::string note;               // a passing line on the detail screen's foot ("Copied …")
    ui::WindowHost* win = nullptr;  // set and cleared on the UI thread, read by fetches
    bool started = false;

    // Tells the desktop about a card's change; unset, nothing is told.
    std::function<void(Service, const notice&)> notify;
    // Shows the three cards' state outside the window (its icon, the tray) whenever one
    // changes; unset, nothing is shown.
    std::function<void(const cardStatuses&)> showCards;
    // Tells the desktop what a watched peer did, and how many are offline whenever that
    // changes; unset, nothing is told.
    std::function<void(const peerEvent&)> notifyPeer;
    std::function<void(int offline)> showWatched;

    // Keeps what each fetch showed, from when it is started (after the first frame); the
    // detail screens and the cards show its summary. Without one nothing is kept.
    void startHistory(std::shared_ptr<HistoryRecorder> recorder);
    // From any thread: the window builds again soon (history's summary changed).
    void contentChangedSoon();
    std::shared_ptr<HistoryRecorder> history();

    // The fetches the refreshes run; tests put fakes here.
    std::function<statusSnapshot()> fetchTS;
    std::function<cfSnapshot()> fetchCF;
    std::function<umamiSnapshot()> fetchUm;

    std::shared_ptr<const statusSnapshot> snapshotTS();
    std::shared_ptr<const cfSnapshot> snapshotCF();
    std::shared_ptr<const umamiSnapshot> snapshotUmami();
    void setStatus(statusSnapshot s);
    void setCF(cfSnapshot s);
    void setUmami(umamiSnapshot s);

    // Fetch, then store: through the UI thread when there is a window, else at once.
    void refreshTS();
    void refreshCF();
    void refreshUmami();
    void refresh(Service service);
    // A "Refresh" press: the same refresh on a short-lived thread of its own. At most
    // kMaxPressedRefreshes of one service run at once; a press beyond that is dropped.
    void refreshInBackground(Service service);
    static constexpr int kMaxPressedRefreshes = 2;

    // A keyboard command: back to the overview, a refresh of the screen's service (all
    // three on the overview), or a detail screen.
    void command(ui::Command cmd);

    // Shows `line` on the detail screen's foot for a while.
    void flash(std::string line, std::chrono::milliseconds shownFor);
    // After a copy from a list: the screen's foot says "Copied …" for two seconds.
    void copied(const std::string& text);
    // The menu's "Watch" / "Stop watching".
    void toggleWatch(const peerInfo& p);
    // A watched peer's notification was chosen: the Tailscale screen, filtered to it.
    void showPeer(const std::string& name);
    // What a set-up form asked for: a check, a save or a removal runs off the UI thread and
    // comes back to the form.
    void setUpCloudflare(SetupAction action);
    void setUpUmami(SetupAction action);
    // Runs `work` on a thread of its own; what it answers runs on the UI thread after
    // (at once without a window).
    void inBackground(std::function<std::function<void()>()> work);

    // Before the window is destroyed: fetches still under way store without it.
    void detachWindow();

    void startPolling();
    // Lets the process end without waiting for fetches under way.
    void detachPollers();

    // The root view: the screen on show, built from the snapshots shared at its start;
    // what the screen answers (a card opened, back, refresh) is acted on here.
    void view(ui::Ctx& c);
    // After a store or at a staleness deadline: compares each card with what was last seen
    // of it, tells the desktop of changes, and arms the wake-up for the next deadline.
    void reviewCards();

  private:
    template <class Snapshot>
    void store(Snapshot snap, void (app::*set)(Snapshot));

    // Asks the window to review the cards again at `next` (the next staleness deadline).
    void wakeAt(const std::optional<Time>& next, const Time& at);

    // Tells the history what a fetch showed and how long it took.
    void observe(Service service, const serviceStatus& shown, const std::string& err,
                 std::chrono::steady_clock::time_point started);
    mutable std::mutex historyMu_;  // the recorder is set on the UI thread, read by fetches
    std::shared_ptr<HistoryRecorder> history_;
    // When each card last turned failed or attention from healthy or unknown (UI thread):
    // the recovery notice says how long that lasted.
    std::array<std::optional<Time>, 3> troubleSince_;
    std::mutex winMu_;  // held while a fetch posts to the window
    // After a store: tells of watched peers' changes since the last reading listing peers.
    void reviewWatched(const std::shared_ptr<const statusSnapshot>& ts);
    // Tells showWatched when the number of watched peers offline in the last reading changed.
    void countWatchedOffline();

    std::optional<serviceStatus> seen_[3];             // UI thread only
    std::shared_ptr<const statusSnapshot> lastPeers_;  // the last reading listing peers
    int watchedOffline_ = 0;
    // Credentials were saved from the forms; read when first shown.
    std::optional<bool> cfSaved_, umSaved_;
    struct setupSteps;
    void setUp(SetupAction action, const setupSteps& steps);
    // Press-started refreshes under way, per service; shared with their threads, which
    // count themselves out after the record may be gone (a test's, say).
    std::shared_ptr<std::array<std::atomic<int>, 3>> pressedRefreshes_ =
        std::make_shared<std::array<std::atomic<int>, 3>>();
    // Declared last, so destroyed first: a poll under way finishes while everything it
    // touches (the window's lock, the history) is still there.
    std::vector<std::unique_ptr<Poller>> pollers_;
};

}  // namespace meshdeck

#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "config/secrets.h"
#include "history/recorder.h"
#include "monitor/registry.h"
#include "shell/card_watch.h"
#include "shell/history_keeper.h"
#include "shell/screens.h"
#include "shell/setup_flow.h"
#include "shell/tailnet_actions.h"
#include "tailscale/module.h"
#include "ui/element.h"
#include "ui/host.h"

namespace meshdeck {

// The window's side of the program, over the service registry: the screens and what each
// keeps, the set-up flow, the card watch and the history the readings go to. The window
// talks to it through calls; every reading reaches it through its monitor. UI thread only,
// but for what the monitors' threads call.
class app {
  public:
    // `kept`: where the monitors keep the dates they read now and then, told when history
    // starts.
    app(monitors& services, std::shared_ptr<const credentialChain> credentials,
        std::shared_ptr<historyKeeper> kept = nullptr);
    ~app();
    app(const app&) = delete;
    app& operator=(const app&) = delete;

    // The program's start: a service with no answer yet turns stale counted from here.
    const Time startedAt = now();

    monitors& services() { return services_; }
    screens& shown() { return screens_; }
    cardWatch& cards() { return watch_; }
    tailnetActions& tailnet() { return tailnet_; }
    Screen screen() const { return screens_.current(); }
    void open(Screen s) { screens_.open(s); }

    // The window the readings are posted to; set and cleared on the UI thread.
    void attachWindow(ui::WindowHost* window);
    // Before the window is destroyed: fetches still under way store without it.
    void detachWindow();

    // Keeps what each fetch showed, from when it is started (after the first frame); the
    // detail screens and the cards show its summary. Without one (no state folder) nothing
    // is kept.
    void startHistory(std::shared_ptr<HistoryRecorder> recorder);
    std::shared_ptr<HistoryRecorder> history() const;
    // From any thread: the window builds again soon (history's summary changed).
    void contentChangedSoon();

    void startPolling();
    // Lets the process end without waiting for fetches under way.
    void detachPollers();

    // The root view: the screen on show, built from the latest readings; what it asked
    // for (a refresh, a form's action) is acted on here.
    void view(ui::Ctx& c);
    // A keyboard command: back to the overview, a refresh of the screen's service (all
    // three on the overview), a detail screen, the filter, the set-up form.
    void command(ui::Command cmd);

    // After a copy from a list: the screen's foot says "Copied …" for two seconds.
    void copied(const std::string& text);
    // A watched peer's notification was chosen: the Tailscale screen, filtered to it.
    void showPeer(const std::string& name) {
        screens_.open(Screen::tailscale);
        screens_.state<tailscaleScreenState>().showPeer(name);
    }

    // A tunnel's notification was chosen: its screen.
    void showTunnel(const std::string& id);

  private:
    // A reading stored by a monitor (its thread): to the history, and to the window.
    void stored(const verdict& v);
    // The Cloudflare reading just stored: each tunnel's verdict, to its own runs.
    void recordTunnels(HistoryRecorder& recorder);
    // Shows `line` on the detail screen's foot for a while.
    void flash(std::string line, std::chrono::milliseconds shownFor);
    // The watched peers' file could not be written, or will not be.
    void notSaved(const std::string& why);
    // Runs `work` on a thread of its own; what it answers runs on the UI thread after
    // (at once without a window).
    void inBackground(std::function<std::function<void()>()> work);
    // Runs `then` on the UI thread, from any thread, and builds again after (at once, where
    // called, without a window).
    void onUiThread(std::function<void()> then);
    void setUp(Service service, SetupAction action);

    monitors& services_;
    std::shared_ptr<const credentialChain> credentials_;
    screens screens_;
    cardWatch watch_;
    setupFlow setup_;
    tailnetActions tailnet_;
    Screen lastBuilt_ = Screen::overview;  // the screen the last build showed
    std::mutex winMu_;                 // held while a fetch posts to the window
    ui::WindowHost* window_ = nullptr;  // set and cleared on the UI thread, read by fetches
    mutable std::mutex historyMu_;     // the recorder is set on the UI thread, read by fetches
    std::shared_ptr<HistoryRecorder> history_;
    std::shared_ptr<historyKeeper> kept_;
    // Background work under way (inBackground), which the record outlives.
    std::shared_ptr<std::atomic<int>> background_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace meshdeck

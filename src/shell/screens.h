#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "history/recorder.h"
#include "map/screen.h"
#include "monitor/registry.h"
#include "shell/overview.h"
#include "ui/element.h"
#include "verdict/service.h"
#include "verdict/verdict.h"
#include "views/module.h"
#include "views/setup.h"

namespace meshdeck {

// What the window shows: the overview, one service's detail screen (a service's is its
// place in the registry's list, after the overview), or the map of the ways in.
enum class Screen { overview, tailscale, cloudflare, umami, map };

constexpr Screen screenOf(Service s) {
    return static_cast<Screen>(static_cast<int>(s) + 1);
}

// What a build of the screens reads: each service's latest reading and verdict (in the
// registry's order), what history has to show, whether credentials were saved from the open
// screen's form, and when the program started.
struct screenInputs {
    std::vector<serviceReading> readings;
    std::shared_ptr<const historyView> history;  // none: history not started
    // Tells history which range a detail screen shows of its service.
    std::function<void(std::size_t service, historyRange range, bool expanded)> showHistory;
    muteControl mute;
    bool saved = false;
    std::shared_ptr<const waysIn> ways;  // none before the first reading
    Time now, since;
};

// What a build was asked for, to be acted on after it: a refresh of a service, a set-up
// form's action.
struct screenRequests {
    std::optional<Service> refresh;
    std::optional<Service> setUp;
    SetupAction setupAction = SetupAction::none;
};

// Routing: the screen on show and the way back, over the detail screens the modules
// declare (each keeps its own state), and a passing line on a detail screen's foot. UI
// thread only.
class screens {
  public:
    explicit screens(std::span<const serviceModule* const> modules = serviceModules());

    Screen current() const { return screen_; }
    void open(Screen s) { screen_ = s; }
    // The n-th service's screen in the registry's order (Ctrl+1 …), then the map's; none
    // past it.
    void openNth(std::size_t n);
    // Escape: what the open screen takes first (an open form, a filter set), wherever the
    // focus is; then back to the overview.
    void dismiss();
    // Ctrl+F and "/": the list's filter takes the focus.
    void find();
    // Ctrl+, and the overview's "Settings…": the screen's set-up form, opened.
    void setUp(Service service);
    // A line on the detail screen's foot ("Copied …"), until cleared.
    void setNote(std::string line) { note_ = std::move(line); }

    // The screen on show, built from `in`; what it asked for is answered.
    screenRequests build(ui::Ctx& c, const screenInputs& in);

    // The module of the screen on show (none: the overview).
    const serviceModule* openModule() const;
    // A service's screen and its state.
    serviceScreen& stateOf(Service s) { return *states_[indexOf(s)]; }
    // The state of the screen of type `State` (the tests and the window's glue read it).
    template <class State>
    State& state() {
        for (auto& s : states_)
            if (auto* found = dynamic_cast<State*>(s.get())) return *found;
        std::abort();  // a state no listed module declares
    }
    historyRange historyRangeOf(Service s) const { return states_[indexOf(s)]->range(); }
    // The map screen's list and filter.
    mapScreenState& mapState() { return map_; }
    // A pill of the map pressed: the screen of its link (the website, the zone's or the
    // tunnel's Cloudflare screen, the peer on the Tailscale screen), its row in view.
    void openLink(const mapLinkPress& link);

  private:
    std::optional<std::size_t> openIndex() const;

    Screen screen_ = Screen::overview;
    std::span<const serviceModule* const> modules_;
    std::vector<std::unique_ptr<serviceScreen>> states_;  // one per module, in its order
    mapScreenState map_;
    std::string note_;
};

}  // namespace meshdeck

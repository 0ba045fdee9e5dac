#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cloudflare/form.h"
#include "cloudflare/snapshot.h"
#include "history/recorder.h"
#include "shell/overview.h"
#include "tailscale/screen.h"
#include "ui/element.h"
#include "umami/form.h"
#include "umami/snapshot.h"
#include "verdict/service.h"
#include "verdict/verdict.h"
#include "views/filter.h"
#include "views/pieces.h"
#include "views/setup.h"

namespace meshdeck {

// What the window shows: the overview or one service's detail screen.
enum class Screen { overview, tailscale, cloudflare, umami };

constexpr Screen screenOf(Service s) {
    return static_cast<Screen>(static_cast<int>(s) + 1);
}

// What a build of the screens reads: each service's latest reading and verdict, what
// history has to show, who is watched, and when the program started.
struct screenInputs {
    std::shared_ptr<const statusSnapshot> tailscale;
    std::shared_ptr<const cfSnapshot> cloudflare;
    std::shared_ptr<const umamiSnapshot> umami;
    std::array<std::shared_ptr<const verdict>, 3> verdicts;
    std::shared_ptr<const historyView> history;  // none: history not started
    // Tells history which range a detail screen shows of its service.
    std::function<void(std::size_t service, historyRange range, bool expanded)> showHistory;
    PeerWatch watch;
    TailnetControls tailnet;
    muteControl mute;
    bool cloudflareSaved = false, umamiSaved = false;  // credentials saved from the forms
    Time now, since;
};

// What a build was asked for, to be acted on after it: a refresh of a service, a set-up
// form's action.
struct screenRequests {
    std::optional<Service> refresh;
    std::optional<Service> setUp;
    SetupAction setupAction = SetupAction::none;
};

// Routing and each screen's own state: the screen on show, the lists' scroll positions and
// filters, the set-up forms, a passing line on a detail screen's foot. UI thread only.
class screens {
  public:
    Screen current() const { return screen_; }
    void open(Screen s) { screen_ = s; }
    // Escape: an open form or a filter set on the screen goes first, wherever the focus is;
    // then back to the overview.
    void dismiss();
    // Ctrl+F and "/": the list's filter takes the focus.
    void find();
    // Ctrl+, and the overview's "Settings…": the screen's set-up form, opened.
    void setUp(Service service);
    // A watched peer's notification was chosen: the Tailscale screen, filtered to it.
    void showPeer(const std::string& name);
    // A line on the detail screen's foot ("Copied …"), until cleared.
    void setNote(std::string line) { note_ = std::move(line); }

    // The screen on show, built from `in`; what it asked for is answered.
    screenRequests build(ui::Ctx& c, const screenInputs& in);

    // The forms, for their set-up steps.
    cfSetupForm& cloudflareForm() { return cfSetup_; }
    umamiSetupForm& umamiForm() { return umSetup_; }
    // The lists and filters, for tests reading their keys and setting a filter's text.
    const ui::ListState& peerList() const { return peerList_; }
    const ui::ListState& zoneList() const { return zoneList_; }
    const ui::ListState& pageList() const { return pageList_; }
    historyRange historyRangeOf(Service s) const { return ranges_[indexOf(s)]; }
    // A detail screen's history range, as its toggle chooses it.
    void chooseRange(Service s, historyRange r) {
        ranges_[indexOf(s)] = r;
        expanded_[indexOf(s)] = false;
    }
    ListFilter& peerFilter() { return peerFilter_; }
    ListFilter& zoneFilter() { return zoneFilter_; }
    ListFilter& siteFilter() { return siteFilter_; }
    // Of several Umami websites, the one whose screen is open (none: their list).
    const std::string& umamiSite() const { return umamiSite_; }
    void openUmamiSite(std::string id) { umamiSite_ = std::move(id); }

  private:
    Screen screen_ = Screen::overview;
    ui::ListState peerList_, zoneList_, pageList_;
    std::array<ui::ListState, 3> incidentLists_;
    // Each detail screen's history range, and whether its incidents are shown all.
    std::array<historyRange, 3> ranges_{};
    std::array<bool, 3> expanded_{};
    ListFilter peerFilter_, zoneFilter_, siteFilter_;
    ui::ListState siteList_;
    std::string umamiSite_;
    cfSetupForm cfSetup_;
    umamiSetupForm umSetup_;
    std::string note_;
};

}  // namespace meshdeck

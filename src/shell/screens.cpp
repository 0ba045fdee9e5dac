#include "shell/screens.h"

#include "cloudflare/screen.h"
#include "shell/overview.h"
#include "umami/screen.h"
#include "views/history.h"

namespace meshdeck {

void screens::dismiss() {
    if (screen_ == Screen::cloudflare && cfSetup_.open) {
        cfSetup_ = cfSetupForm{};  // what was typed goes with the form
    } else if (screen_ == Screen::umami && umSetup_.open) {
        umSetup_ = umamiSetupForm{};
    } else if (screen_ == Screen::tailscale && peerFilter_.active()) {
        peerFilter_.text.clear();
        peerList_.scrollToTop();
    } else if (screen_ == Screen::cloudflare && zoneFilter_.active()) {
        zoneFilter_.text.clear();
        zoneList_.scrollToTop();
    } else if (screen_ == Screen::umami && !umamiSite_.empty()) {
        umamiSite_.clear();  // a website's screen: back to the websites
    } else if (screen_ == Screen::umami && siteFilter_.active()) {
        siteFilter_.text.clear();
        siteList_.scrollToTop();
    } else {
        screen_ = Screen::overview;
    }
}

void screens::find() {
    if (screen_ == Screen::tailscale) peerFilter_.requestFocus();
    if (screen_ == Screen::cloudflare) zoneFilter_.requestFocus();
    if (screen_ == Screen::umami && umamiSite_.empty()) siteFilter_.requestFocus();
}

void screens::setUp(Service service) {
    screen_ = screenOf(service);
    if (service == Service::cloudflare) cfSetup_.show();
    if (service == Service::umami) umSetup_.show();
}

void screens::showPeer(const std::string& name) {
    screen_ = Screen::tailscale;
    peerFilter_.text = name;
    peerList_.scrollToTop();
}

screenRequests screens::build(ui::Ctx& c, const screenInputs& in) {
    const ui::Theme& t = c.theme();
    const Millis at = unixMillis(in.now);
    screenRequests asked;
    auto panel = [&](Service service) {
        const std::size_t i = indexOf(service);
        if (!in.history) return historyPanel{};
        if (in.showHistory) in.showHistory(i, ranges_[i], expanded_[i]);
        return historyPanel{.view = in.history,
                            .service = i,
                            .incidents = &incidentLists_[i],
                            .now = at,
                            .range = ranges_[i],
                            .expanded = expanded_[i],
                            .choose =
                                [this, service, i](historyRange r) {
                                    chooseRange(service, r);
                                    incidentLists_[i].scrollToTop();
                                },
                            .expand = [this, i] { expanded_[i] = true; },
                            .latest = in.verdicts[i].get()};
    };
    // The header's badge is the card's: a screen reads its service's verdict.
    auto judged = [&](Service service) -> const verdict& { return *in.verdicts[indexOf(service)]; };
    auto act = [&](Service service, ScreenAction action) {
        if (action == ScreenAction::back) screen_ = Screen::overview;
        if (action == ScreenAction::refresh) asked.refresh = service;
    };
    c.column({.fill = true}, [&] {  // each screen lays out its own room (screenFrame)
        switch (screen_) {
            case Screen::tailscale:
                act(Service::tailscale,
                    tailscaleScreen(
                        c, t, in.tailscale, judged(Service::tailscale), peerList_, in.since,
                        {&peerFilter_, in.watch, note_, panel(Service::tailscale), in.tailnet}));
                break;
            case Screen::cloudflare: {
                SetupAction setup = SetupAction::none;
                act(Service::cloudflare,
                    cloudflareScreen(c, t, in.cloudflare, judged(Service::cloudflare), zoneList_,
                                     in.since,
                                     {&zoneFilter_, note_, &cfSetup_, in.cloudflareSaved, &setup,
                                      panel(Service::cloudflare)}));
                if (setup != SetupAction::none) asked = {asked.refresh, Service::cloudflare, setup};
                break;
            }
            case Screen::umami: {
                SetupAction setup = SetupAction::none;
                act(Service::umami,
                    umamiScreen(
                        c, t, in.umami, judged(Service::umami), pageList_, in.since,
                        {.setup = &umSetup_,
                         .saved = in.umamiSaved,
                         .setupAction = &setup,
                         .note = note_,
                         .history = panel(Service::umami),
                         .filter = &siteFilter_,
                         .sites = &siteList_,
                         .open = umamiSite_,
                         .openSite = [this](std::string id) { openUmamiSite(std::move(id)); }}));
                if (setup != SetupAction::none) asked = {asked.refresh, Service::umami, setup};
                break;
            }
            case Screen::overview:
                if (auto opened = overviewScreen(
                        c, t, in.verdicts, in.now, in.since,
                        [this](Service service) { setUp(service); }, in.history.get(), in.mute))
                    screen_ = screenOf(*opened);
                break;
        }
    });
    return asked;
}

}  // namespace meshdeck

/*
 * Keeps which screen is on show and turns keys, presses and links into a change of it. An open
 * service's screen is found by turning `screen_` back into a position, which indexes the modules,
 * their states and the readings alike, so a module's place must equal its `Service` value. A build
 * draws the current screen and sets `screen_` from the answer, so a new route shows at the next
 * build; refreshes and set-up actions are handed back to the caller.
 */
#include "shell/screens.h"

#include "cloudflare/module.h"
#include "shell/overview.h"
#include "tailscale/module.h"
#include "umami/module.h"

namespace meshdeck {

// The span does not own the modules: the array behind it must outlive this object. Each state is
// made once, here, and so survives moving between screens.
screens::screens(std::span<const serviceModule* const> modules) : modules_(modules) {
    for (const serviceModule* m : modules_) states_.push_back(m->screen());
}

// Undoes screenOf: umami is 3 and gives index 2. The map is 4 and gives 3, past the end of three
// states, so it counts as no service, like the overview.
std::optional<std::size_t> screens::openIndex() const {
    if (screen_ == Screen::overview) return std::nullopt;
    const auto i = static_cast<std::size_t>(screen_) - 1;
    if (i >= states_.size()) return std::nullopt;
    return i;
}

const serviceModule* screens::openModule() const {
    const auto i = openIndex();
    return i ? modules_[*i] : nullptr;
}

// With three modules, 0 to 2 open a service, 3 opens the map, and 4 leaves the screen as it was.
void screens::openNth(std::size_t n) {
    if (n < modules_.size()) screen_ = screenOf(modules_[n]->id);
    if (n == modules_.size()) screen_ = Screen::map;
}

void screens::dismiss() {
    if (screen_ == Screen::map) {  // its filter first, as the lists' own
        if (map_.filter.active()) {
            map_.filter.text.clear();
            map_.rows.scrollToTop();
        } else {
            screen_ = Screen::overview;
        }
        return;
    }
    const auto i = openIndex();
    // The service's own state is asked first; the overview is shown only when it answers that it
    // had nothing to dismiss.
    if (!i || !states_[*i]->dismiss()) screen_ = Screen::overview;
}

void screens::find() {
    if (screen_ == Screen::map) map_.filter.requestFocus();
    if (const auto i = openIndex()) states_[*i]->find();
}

void screens::openLink(const mapLinkPress& link) {
    switch (link.kind) {
        case wayLinkKind::traffic:
            screen_ = Screen::umami;
            state<umamiScreenState>().openUmamiSite(link.id);
            break;
        case wayLinkKind::zone:
        case wayLinkKind::record:  // the zone's row, filtered to
            screen_ = Screen::cloudflare;
            if (!link.zone.empty()) state<cloudflareScreenState>().zoneFilter().text = link.zone;
            break;
        case wayLinkKind::tunnel:
        case wayLinkKind::rule:
            screen_ = Screen::cloudflare;
            break;
        case wayLinkKind::origin:
            screen_ = Screen::tailscale;
            // A peer's row, filtered to; this node (no peer id) is the screen's own line.
            if (!link.id.empty()) state<tailscaleScreenState>().showPeer(link.name);
            break;
    }
}

void screens::setUp(Service service) {
    screen_ = screenOf(service);
    stateOf(service).setUp();
}

screenRequests screens::build(ui::Ctx& c, const screenInputs& in) {
    const ui::Theme& t = c.theme();
    screenRequests asked;
    c.column({.fill = true}, [&] {  // each screen lays out its own room (screenFrame)
        if (screen_ == Screen::map) {
            // A pill is pressed while the rows are laid out, after this build step: it
            // routes then, and the build that follows shows where it went.
            if (mapScreen(c, t, in.ways, map_, [this](const mapLinkPress& l) { openLink(l); }) ==
                ScreenAction::back)
                screen_ = Screen::overview;
            return;
        }
        if (const auto i = openIndex()) {
            const Service service = modules_[*i]->id;
            serviceScreen& shown = *states_[*i];
            // The header's badge is the card's: a screen reads its service's verdict.
            const serviceReading& r = in.readings[*i];
            // Sent at each build of a service's screen, so a changed range needs no event of its
            // own to reach history.
            if (in.history && in.showHistory) in.showHistory(*i, shown.range(), shown.expanded());
            const screenAnswer answer =
                shown.build(c, t,
                            {r.snapshot, *r.judged,
                             shown.panel(in.history, *i, unixMillis(in.now), r.judged.get()),
                             in.since, note_, in.saved});
            if (answer.action == ScreenAction::back) screen_ = Screen::overview;
            if (answer.action == ScreenAction::refresh) asked.refresh = service;
            // The whole struct is replaced, so the refresh noted just above is carried over by
            // hand.
            if (answer.setup != SetupAction::none) asked = {asked.refresh, service, answer.setup};
            return;
        }
        std::vector<std::shared_ptr<const verdict>> verdicts;
        for (const serviceReading& r : in.readings) verdicts.push_back(r.judged);
        bool waysOpened = false;
        if (auto opened = overviewScreen(c, t, modules_, verdicts, in.now, in.since,
                                         [this](Service service) { setUp(service); },
                                         in.history.get(), in.mute, {in.ways.get(), &waysOpened}))
            screen_ = screenOf(*opened);
        // Tested last: were a card and the map both opened in one build, the map would win.
        if (waysOpened) screen_ = Screen::map;
    });
    return asked;
}

}  // namespace meshdeck

#include "shell/screens.h"

#include "shell/overview.h"

namespace meshdeck {

screens::screens(std::span<const serviceModule* const> modules) : modules_(modules) {
    for (const serviceModule* m : modules_) states_.push_back(m->screen());
}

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

void screens::openNth(std::size_t n) {
    if (n < modules_.size()) screen_ = screenOf(modules_[n]->id);
}

void screens::dismiss() {
    const auto i = openIndex();
    if (!i || !states_[*i]->dismiss()) screen_ = Screen::overview;
}

void screens::find() {
    if (const auto i = openIndex()) states_[*i]->find();
}

void screens::setUp(Service service) {
    screen_ = screenOf(service);
    stateOf(service).setUp();
}

screenRequests screens::build(ui::Ctx& c, const screenInputs& in) {
    const ui::Theme& t = c.theme();
    screenRequests asked;
    c.column({.fill = true}, [&] {  // each screen lays out its own room (screenFrame)
        if (const auto i = openIndex()) {
            const Service service = modules_[*i]->id;
            serviceScreen& shown = *states_[*i];
            // The header's badge is the card's: a screen reads its service's verdict.
            const serviceReading& r = in.readings[*i];
            if (in.history && in.showHistory) in.showHistory(*i, shown.range(), shown.expanded());
            const screenAnswer answer =
                shown.build(c, t,
                            {r.snapshot, *r.judged,
                             shown.panel(in.history, *i, unixMillis(in.now), r.judged.get()),
                             in.since, note_, in.saved});
            if (answer.action == ScreenAction::back) screen_ = Screen::overview;
            if (answer.action == ScreenAction::refresh) asked.refresh = service;
            if (answer.setup != SetupAction::none) asked = {asked.refresh, service, answer.setup};
            return;
        }
        std::vector<std::shared_ptr<const verdict>> verdicts;
        for (const serviceReading& r : in.readings) verdicts.push_back(r.judged);
        if (auto opened = overviewScreen(
                c, t, modules_, verdicts, in.now, in.since,
                [this](Service service) { setUp(service); }, in.history.get(), in.mute))
            screen_ = screenOf(*opened);
    });
    return asked;
}

}  // namespace meshdeck

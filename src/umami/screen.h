#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/element.h"
#include "umami/form.h"
#include "umami/snapshot.h"
#include "views/filter.h"
#include "views/history.h"
#include "views/pieces.h"

namespace meshdeck {

// What the screen holds beside its snapshot: the set-up form (none: no "Set up"), whether
// credentials were saved from it, where its buttons' request goes, and a passing note. Of
// several websites: the list's filter and state, the website whose screen is open (none:
// the list), and what opening one (or, with none, going back to the list) asks for.
struct SiteScreen {
    umamiSetupForm* setup = nullptr;
    bool saved = false;
    SetupAction* setupAction = nullptr;
    std::string_view note;
    historyPanel history;
    ListFilter* filter = nullptr;
    ui::ListState* sites = nullptr;
    std::string_view open;
    std::function<void(std::string)> openSite;
};

// The Umami screen over one snapshot and its verdict (the card's: the header's badge and
// the footer's period): the website, today's figures, the week and the top pages, or the
// not-configured or failed body, and the data's age. `pages` keeps the list's scroll
// position. Of several websites: the list of them, most views today first, each opening its
// own screen (the same, with its referrers and countries and the week before).
ScreenAction umamiScreen(ui::Ctx& c, const ui::Theme& t,
                         const std::shared_ptr<const umamiSnapshot>& snap, const verdict& judged,
                         ui::ListState& pages, const Time& since, const SiteScreen& extras = {});

}  // namespace meshdeck

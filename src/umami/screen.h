#pragma once

#include <memory>

#include "ui/element.h"
#include "umami/form.h"
#include "umami/snapshot.h"
#include "views/history.h"
#include "views/pieces.h"

namespace meshdeck {

// What the screen holds beside its snapshot: the set-up form (none: no "Set up"), whether
// credentials were saved from it, where its buttons' request goes, and a passing note.
struct SiteScreen {
    umamiSetupForm* setup = nullptr;
    bool saved = false;
    SetupAction* setupAction = nullptr;
    std::string_view note;
    historyPanel history;
};

// The Umami screen over one snapshot: the website, today's figures, the week and the top
// pages, or the not-configured or failed body, and the data's age. `pages` keeps the
// list's scroll position.
ScreenAction umamiScreen(ui::Ctx& c, const ui::Theme& t,
                         const std::shared_ptr<const umamiSnapshot>& snap, ui::ListState& pages,
                         const Time& since, const SiteScreen& extras = {});

}  // namespace meshdeck

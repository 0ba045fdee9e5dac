/*
 * Connects the Umami screen to the app's module table. build() hands the drawing code pointers to
 * the state kept here (page list, site list, filter, form) and returns what the user asked for;
 * dismiss() steps back through that same state. umamiModule() gives the app one record from which
 * it creates the screen.
 */
#include "umami/module.h"

#include "umami/screen.h"
#include "umami/setup.h"

namespace meshdeck {

screenAnswer umamiScreenState::build(ui::Ctx& c, const ui::Theme& t, const screenBuild& in) {
    SetupAction setup = SetupAction::none;
    // The callback holds `this`, and the website list keeps a copy of it in its rows, so this
    // object must outlive the built list.
    const ScreenAction action =
        umamiScreen(c, t, std::static_pointer_cast<const umamiSnapshot>(in.reading), in.judged,
                    pageList_, in.since,
                    {.setup = &form_,
                     .saved = in.saved,
                     .setupAction = &setup,
                     .note = in.note,
                     .history = in.history,
                     .filter = &siteFilter_,
                     .sites = &siteList_,
                     .open = site_,
                     .openSite = [this](std::string id) { openUmamiSite(std::move(id)); }});
    return {action, setup};
}

// Closes one layer per call, from the front: the form (replaced whole, so typed secrets go too),
// then an open website, then the filter. False means there was nothing left to close.
bool umamiScreenState::dismiss() {
    if (form_.open) {
        form_ = umamiSetupForm{};
    } else if (!site_.empty()) {
        site_.clear();  // a website's screen: back to the websites
    } else if (siteFilter_.active()) {
        siteFilter_.text.clear();
        siteList_.scrollToTop();
    } else {
        return false;
    }
    return true;
}

const serviceModule& umamiModule() {
    static const serviceModule m{.id = Service::umami,
                                 .name = "Umami",
                                 .lowerName = "umami",
                                 .cardKey = "um",
                                 .setUpLabel = "Umami…",
                                 .screen = []() -> std::unique_ptr<serviceScreen> {
                                     return std::make_unique<umamiScreenState>();
                                 },
                                 .savedFromWindow = umamiSavedFromWindow};
    return m;
}

}  // namespace meshdeck

#include "cloudflare/module.h"

#include "cloudflare/screen.h"
#include "config/settings.h"

namespace meshdeck {

screenAnswer cloudflareScreenState::build(ui::Ctx& c, const ui::Theme& t, const screenBuild& in) {
    SetupAction setup = SetupAction::none;
    const ScreenAction action = cloudflareScreen(
        c, t, std::static_pointer_cast<const cfSnapshot>(in.reading), in.judged, zoneList_,
        in.since, {&zoneFilter_, in.note, &form_, in.saved, &setup, in.history});
    return {action, setup};
}

bool cloudflareScreenState::dismiss() {
    if (form_.open) {
        form_ = cfSetupForm{};  // what was typed goes with the form
    } else if (zoneFilter_.active()) {
        zoneFilter_.text.clear();
        zoneList_.scrollToTop();
    } else {
        return false;
    }
    return true;
}

const serviceModule& cloudflareModule() {
    static const serviceModule m{
        .id = Service::cloudflare,
        .name = "Cloudflare",
        .lowerName = "cloudflare",
        .cardKey = "cf",
        .setUpLabel = "Cloudflare…",
        .screen = [] -> std::unique_ptr<serviceScreen> {
            return std::make_unique<cloudflareScreenState>();
        },
        .savedFromWindow = [] { return readSettings()[kCFTokenSaved] == kInKeyring; }};
    return m;
}

}  // namespace meshdeck

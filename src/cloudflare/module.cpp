/*
 * Binds the Cloudflare screen's state to the app's module interface. build hands the lists,
 * filters, form and open tunnel to cloudflareScreen and returns what was pressed there. dismiss
 * undoes that state one layer at a time, and cloudflareModule supplies the entry through which a
 * screen object is made.
 */
#include "cloudflare/module.h"

#include "cloudflare/screen.h"
#include "cloudflare/fetch.h"

namespace meshdeck {

screenAnswer cloudflareScreenState::build(ui::Ctx& c, const ui::Theme& t, const screenBuild& in) {
    SetupAction setup = SetupAction::none;
    // One field filters both lists, so its text has to be copied before the screen draws the
    // tunnels.
    tunnelFilter_.text = zoneFilter_.text;
    const ScreenAction action =
        cloudflareScreen(c, t, std::static_pointer_cast<const cfSnapshot>(in.reading), in.judged,
                         zoneList_, in.since,
                         {.filter = &zoneFilter_,
                          .note = in.note,
                          .setup = &form_,
                          .saved = in.saved,
                          .setupAction = &setup,
                          .history = in.history,
                          .tunnels = &tunnelList_,
                          .tunnelFilter = &tunnelFilter_,
                          .openTunnel = tunnel_,
                          .showTunnel = [this](std::string id) { showTunnel(std::move(id)); },
                          .watched = watch.watched,
                          .toggleWatch = watch.toggle,
                          .tunnelHistory = tunnelPanel(c)});
    return {action, setup};
}

historyPanel cloudflareScreenState::tunnelPanel(ui::Ctx& c) {
    if (!tunnelHistory) return {};
    // Asked even while no tunnel is open, so that tunnelHistory hears the empty id; the test for
    // emptiness must stay after this call.
    auto view = tunnelHistory(tunnel_, tunnelRange_);
    if (!view || tunnel_.empty()) return {};
    return {.view = std::move(view),
            .service = 0,
            .incidents = &tunnelIncidents_,
            .now = unixMillis(c.now()),
            .range = tunnelRange_,
            .choose = [this](historyRange r) { tunnelRange_ = r; }};
}

// With the form open, a filter typed and no tunnel open, the first call drops the form, the second
// clears the filter and the third returns false, as nothing is left to close.
bool cloudflareScreenState::dismiss() {
    if (form_.open) {
        form_ = cfSetupForm{};  // what was typed goes with the form
    } else if (!tunnel_.empty()) {
        tunnel_.clear();  // a tunnel's screen: back to the account's
    } else if (zoneFilter_.active()) {
        zoneFilter_.text.clear();
        zoneList_.scrollToTop();
        tunnelList_.scrollToTop();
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
        .screen = []() -> std::unique_ptr<serviceScreen> {
            return std::make_unique<cloudflareScreenState>();
        },
        .savedFromWindow = cfSavedFromWindow};
    return m;
}

}  // namespace meshdeck

/*
 * Joins the Tailscale screen to the window's common service interface, keeping the peer list's
 * state and filter between builds.
 */
#include "tailscale/module.h"

namespace meshdeck {

// The cast is unchecked: `in.reading` must point to a statusSnapshot or be null.
screenAnswer tailscaleScreenState::build(ui::Ctx& c, const ui::Theme& t, const screenBuild& in) {
    return {tailscaleScreen(c, t, std::static_pointer_cast<const statusSnapshot>(in.reading),
                            in.judged, peerList_, in.since,
                            {&peerFilter_, watch, in.note, in.history, controls})};
}

// The answer is false when no filter was active, and then nothing is touched.
bool tailscaleScreenState::dismiss() {
    if (!peerFilter_.active()) return false;
    peerFilter_.text.clear();
    peerList_.scrollToTop();
    return true;
}

void tailscaleScreenState::showPeer(const std::string& name) {
    peerFilter_.text = name;
    peerList_.scrollToTop();
}

// Built on the first call and kept for the whole run, so the reference may be held.
const serviceModule& tailscaleModule() {
    static const serviceModule m{.id = Service::tailscale,
                                 .name = "Tailscale",
                                 .lowerName = "tailscale",
                                 .cardKey = "ts",
                                 .setUpLabel = "",
                                 .screen = [] -> std::unique_ptr<serviceScreen> {
                                     return std::make_unique<tailscaleScreenState>();
                                 }};
    return m;
}

}  // namespace meshdeck

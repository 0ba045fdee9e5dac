#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cloudflare/form.h"
#include "cloudflare/snapshot.h"
#include "views/filter.h"
#include "views/module.h"

namespace meshdeck {

// The Cloudflare screen's own state: the zones' list and its filter, the tunnels' list (the
// same field filters it), the tunnel whose screen is open, the set-up form.
class cloudflareScreenState final : public serviceScreen {
  public:
    screenAnswer build(ui::Ctx& c, const ui::Theme& t, const screenBuild& in) override;
    bool dismiss() override;
    void find() override {
        if (tunnel_.empty()) zoneFilter_.requestFocus();
    }
    void setUp() override {
        tunnel_.clear();  // the form shows on the account's screen
        form_.show();
    }
    std::optional<setupSteps> setupStepsFor(
        std::shared_ptr<const credentialChain> credentials) override {
        return cloudflareSetupSteps(form_, std::move(credentials));
    }

    cfSetupForm& cloudflareForm() { return form_; }
    const ui::ListState& zoneList() const { return zoneList_; }
    ListFilter& zoneFilter() { return zoneFilter_; }
    // The tunnel whose screen is open, by its id (none: the account's screen).
    const std::string& openTunnel() const { return tunnel_; }
    void showTunnel(std::string id) { tunnel_ = std::move(id); }

    // The watched tunnels, as the window's card watch keeps them: whether one is, and the
    // menu's "Watch" / "Stop watching" (none: no such item).
    struct tunnelWatch {
        std::function<bool(std::string_view id)> watched;
        std::function<void(const cfTunnel&)> toggle;
    } watch;
    // The open tunnel's own history over `range` (asked with an empty id when no tunnel's
    // screen is open), as one service's summary; none while there is none.
    std::function<std::shared_ptr<const historyView>(const std::string& id, historyRange range)>
        tunnelHistory;

  private:
    // The open tunnel's history panel (none: no history, or no tunnel's screen).
    historyPanel tunnelPanel(ui::Ctx& c);

    ui::ListState zoneList_, tunnelList_;
    ListFilter zoneFilter_;
    ListFilter tunnelFilter_;  // the zones' field's text: its own rows' cache
    std::string tunnel_;
    historyRange tunnelRange_ = historyRange::day;  // the tunnel's screen's strip
    ui::ListState tunnelIncidents_;
    cfSetupForm form_;
};

const serviceModule& cloudflareModule();

}  // namespace meshdeck

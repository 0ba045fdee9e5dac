#pragma once

#include "cloudflare/form.h"
#include "views/filter.h"
#include "views/module.h"

namespace meshdeck {

// The Cloudflare screen's own state: the zones' list and its filter, the set-up form.
class cloudflareScreenState final : public serviceScreen {
  public:
    screenAnswer build(ui::Ctx& c, const ui::Theme& t, const screenBuild& in) override;
    bool dismiss() override;
    void find() override { zoneFilter_.requestFocus(); }
    void setUp() override { form_.show(); }
    std::optional<setupSteps> setupStepsFor(
        std::shared_ptr<const credentialChain> credentials) override {
        return cloudflareSetupSteps(form_, std::move(credentials));
    }

    cfSetupForm& cloudflareForm() { return form_; }
    const ui::ListState& zoneList() const { return zoneList_; }
    ListFilter& zoneFilter() { return zoneFilter_; }

  private:
    ui::ListState zoneList_;
    ListFilter zoneFilter_;
    cfSetupForm form_;
};

const serviceModule& cloudflareModule();

}  // namespace meshdeck

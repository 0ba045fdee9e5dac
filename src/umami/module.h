#pragma once

#include <string>

#include "umami/form.h"
#include "views/filter.h"
#include "views/module.h"

namespace meshdeck {

// The Umami screen's own state: the top pages' list, the set-up form; of several websites,
// their list and its filter, and the website whose screen is open.
class umamiScreenState final : public serviceScreen {
  public:
    screenAnswer build(ui::Ctx& c, const ui::Theme& t, const screenBuild& in) override;
    bool dismiss() override;
    void find() override {
        if (site_.empty()) siteFilter_.requestFocus();
    }
    void setUp() override {
        site_.clear();  // the form shows on the websites' screen
        form_.show();
    }
    std::optional<setupSteps> setupStepsFor(
        std::shared_ptr<const credentialChain> credentials) override {
        return umamiSetupSteps(form_, std::move(credentials));
    }

    umamiSetupForm& umamiForm() { return form_; }
    const ui::ListState& pageList() const { return pageList_; }
    ListFilter& siteFilter() { return siteFilter_; }
    // Of several websites, the one whose screen is open (none: their list).
    const std::string& umamiSite() const { return site_; }
    void openUmamiSite(std::string id) { site_ = std::move(id); }

  private:
    ui::ListState pageList_, siteList_;
    ListFilter siteFilter_;
    std::string site_;
    umamiSetupForm form_;
};

const serviceModule& umamiModule();

}  // namespace meshdeck

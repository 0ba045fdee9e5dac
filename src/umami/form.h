#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/element.h"
#include "umami/setup.h"
#include "views/setup.h"

namespace meshdeck {

// The Umami set-up form's state, kept by the app while the program runs.
struct umamiSetupForm : setupState {
    UmamiKind kind = UmamiKind::user;
    std::string baseURL, username, password, secret, websiteID;
    std::vector<umamiSite> websites;              // those the last check could see
    std::map<std::string, std::string> problems;  // by field: "base", "user", "password",
                                                  // "secret", "website"
    umamiCredentials credentials() const;
};

// The form: the kind ("Sign in with" "User", "API token", "Umami Cloud key"), the server's address
// (not for Cloud), the user and password or the token or key, the website (typed, or chosen from
// those a check listed), then the buttons (see setupButtons). Problems are said beside their fields
// before anything is sent or stored.
SetupAction umamiSetupFormView(ui::Ctx& c, const ui::Theme& t, umamiSetupForm& form, bool saved);

// The form's steps for the flow every form shares: a sign-in check that lists the
// websites, a save to the keyring and the settings (or a removal), umami.env where no
// keyring is.
setupSteps umamiSetupSteps(umamiSetupForm& form, std::shared_ptr<const credentialChain> credentials);

}  // namespace meshdeck

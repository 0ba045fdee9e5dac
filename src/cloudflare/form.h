#pragma once

#include <memory>

#include "cloudflare/setup.h"
#include "ui/element.h"
#include "views/setup.h"

namespace meshdeck {

// The Cloudflare set-up form's state, kept by the app while the program runs.
struct cfSetupForm : setupState {
    std::string token;
};

// The form: "API token" (a secret field with "Show"/"Hide"), its message, then the
// buttons (see setupButtons). A typed problem is said before anything is sent or stored.
SetupAction cloudflareSetupForm(ui::Ctx& c, const ui::Theme& t, cfSetupForm& form, bool saved);

// The form's steps for the flow every form shares: a check of the typed token against the
// API, a save to the keyring (or a removal), the credential file where no keyring is.
setupSteps cloudflareSetupSteps(cfSetupForm& form,
                                std::shared_ptr<const credentialChain> credentials);

}  // namespace meshdeck

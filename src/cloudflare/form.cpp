/*
 * Turns the typed Cloudflare token into callbacks the shared set-up flow can run.
 * cloudflareSetupForm draws the field and buttons and returns the action pressed, or none when the
 * token has a visible problem. cloudflareSetupSteps packs the check, save and file write around
 * one trimmed copy of the token.
 */
#include "cloudflare/form.h"

#include "cloudflare/fetch.h"
#include "config/envfile.h"
#include "platform/text.h"

namespace meshdeck {

SetupAction cloudflareSetupForm(ui::Ctx& c, const ui::Theme& t, cfSetupForm& form, bool saved) {
    SetupAction action = SetupAction::none;
    c.column({.fillWidth = true, .gap = 8}, [&] {
        c.text("Set up Cloudflare", ui::styled(t.heading));
        if (setupField(c, t, form, form.token,
                       {.key = "cf-token",
                        .label = "API token",
                        .placeholder = "paste the token",
                        .secret = true}))
            form.message.clear();
        action = setupButtons(c, t, form, saved, "cloudflare.env");
    });
    // Only the four actions that use the typed token are stopped by a problem in it; another
    // action passes whatever the field holds.
    if (action == SetupAction::check || action == SetupAction::save ||
        action == SetupAction::writeFile || action == SetupAction::replaceFile) {
        if (auto problem = cfTokenProblem(form.token)) {
            form.message = *problem;
            form.messageBad = true;
            action = SetupAction::none;
        }
    }
    return action;
}

setupSteps cloudflareSetupSteps(cfSetupForm& form,
                                std::shared_ptr<const credentialChain> credentials) {
    // Copied when the steps are made, so check, save and writeFile use the same text even if the
    // field changes meanwhile.
    const std::string token(trimSpace(form.token));
    return {.service = Service::cloudflare,
            .form = &form,
            .reset = [&form] { form = cfSetupForm{}; },
            .check =
                [&form, token] {
                    // Only the returned function writes to the form, which it holds by reference,
                    // so the form must outlive it.
                    cfTokenCheck check = checkCloudflareToken(token);
                    return std::function<void()>([&form, check] {
                        form.message = check.text;
                        form.messageBad = !check.ok;
                    });
                },
            .save = [credentials, token](bool save) {
                return saveCloudflareToken(*credentials, save ? token : "");
            },
            .sourceInUse = [credentials] { return loadCloudflareToken(*credentials).source; },
            .writeFile = [token](bool replace) { return writeCloudflareEnvFile(token, replace); },
            .filePath = cloudflareConfigPath(),
            .what = "token"};
}

}  // namespace meshdeck

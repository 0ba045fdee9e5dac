#include "cloudflare/setup.h"

#include <sys/stat.h>

#include "cloudflare/fetch.h"
#include "config/envfile.h"
#include "config/secrets.h"
#include "config/settings.h"
#include "config/state.h"
#include "platform/text.h"

namespace meshdeck {

std::optional<std::string> cfTokenProblem(std::string_view token) {
    if (trimSpace(token).empty()) return "Enter the API token";
    if (hasControlChar(token)) return "The token holds a control character";
    return std::nullopt;
}

cfTokenCheck checkCloudflareToken(const std::string& token, std::string_view apiBase) {
    http::Client client(std::chrono::seconds(20));
    const std::string trimmed(trimSpace(token));
    auto status = cfVerifyToken(client, trimmed, apiBase);
    if (!status) return {false, clipError(status.error().text)};
    if (*status != "active") return {false, "token " + clipError(*status)};
    auto zones = cfDoAt(client, trimmed, "GET", apiBase, "/zones?per_page=5");
    return {true, zones
                      ? "token active · zones can be listed"
                      : "token active · zones cannot be listed: " + clipError(zones.error().text)};
}

std::optional<cfSaveFailure> saveCloudflareToken(const std::string& token) {
    auto store = secretStore();
    if (!store) return cfSaveFailure{"No keyring on this desktop: nothing saved", true};
    const std::string key(kCFTokenKey);
    if (token.empty()) {
        if (auto r = store->remove(key); !r)
            return cfSaveFailure{"Not removed: " + clipError(r.error().text)};
        if (auto r = saveSetting(kCFTokenSaved, ""); !r)
            return cfSaveFailure{"Not removed: " + clipError(r.error().text)};
        return std::nullopt;
    }
    if (auto r = store->store(key, "Meshdeck: Cloudflare API token", token); !r)
        return cfSaveFailure{"No keyring took it (" + clipError(r.error().text) + ")", true};
    if (auto r = saveSetting(kCFTokenSaved, kInKeyring); !r)
        return cfSaveFailure{"Saved in the keyring, but not noted: " + clipError(r.error().text)};
    return std::nullopt;
}

std::optional<std::string> writeCloudflareEnvFile(const std::string& token, bool replace) {
    const std::string path = cloudflareConfigPath();
    if (path.empty()) return "No configuration folder (HOME is not set)";
    struct stat st {};
    if (!replace && ::lstat(path.c_str(), &st) == 0) return path + " exists: replace it?";
    auto written = writeFileAtomically(path, "CLOUDFLARE_API_TOKEN=" + token + "\n");
    if (!written) return "Not written: " + clipError(written.error().text);
    return std::nullopt;
}

SetupAction cloudflareSetupForm(ui::Ctx& c, const ui::Theme& t, cfSetupForm& form, bool saved) {
    SetupAction action = SetupAction::none;
    c.column({.fillWidth = true, .gap = 8}, [&] {
        c.text("Set up Cloudflare", {.fontSize = 14, .bold = true});
        c.text("API token", {.fontSize = 12, .color = t.muted});
        c.row({.gap = 8, .align = ui::Align::Center}, [&] {
            ui::Ref field;
            c.key("cf-token");
            if (c.secretField(form.token, "paste the token", form.reveal,
                              {.grow = 1, .fontSize = 13}, &field))
                form.message.clear();
            if (form.focusToken) c.focus(field);
            form.focusToken = false;
            c.key("cf-reveal");
            if (c.button(form.reveal ? "Hide" : "Show")) form.reveal = !form.reveal;
        });
        if (!form.message.empty())
            c.text(form.message, {.fontSize = 12, .color = form.messageBad ? t.danger : t.muted});
        c.row({.gap = 8, .align = ui::Align::Center}, [&] {
            c.key("cf-check");
            if (c.button(form.busy ? "Checking…" : "Check") && !form.busy)
                action = SetupAction::check;
            c.key("cf-save");
            if (c.button("Save") && !form.busy) action = SetupAction::save;
            c.key("cf-cancel");
            if (c.button("Cancel")) action = SetupAction::cancel;
            if (form.offerFile) {
                c.key("cf-file");
                if (form.fileExists ? c.button("Replace") : c.button("Write to cloudflare.env"))
                    action = form.fileExists ? SetupAction::replaceFile : SetupAction::writeFile;
            }
            c.box({.grow = 1});
            c.key("cf-remove");
            if (saved && c.button("Remove saved credentials") && !form.busy)
                action = SetupAction::remove;
        });
    });
    // A typed problem is said at once, before anything is sent or stored.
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

}  // namespace meshdeck

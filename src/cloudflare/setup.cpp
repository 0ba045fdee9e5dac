/*
 * Backs the token form: screens typed text, tries a token against the API, and keeps it in the
 * keyring or in a credential file. These steps do not call one another, so the caller sets their
 * order. Saving and file writing pass the token on untrimmed and unscreened.
 */
#include "cloudflare/setup.h"

#include "cloudflare/fetch.h"
#include "config/envfile.h"
#include "config/secrets.h"
#include "config/settings.h"
#include "platform/text.h"

namespace meshdeck {

std::optional<std::string> cfTokenProblem(std::string_view token) {
    if (trimSpace(token).empty()) return "Enter the API token";
    if (hasControlChar(token)) return "The token holds a control character";
    return std::nullopt;
}

namespace {

// A failed request or a status other than "active" ends the check with `ok` false. A refused zone
// listing changes only the text, so such a token still passes.
cfTokenCheck verifyToken(const std::string& trimmed, std::string_view apiBase) {
    http::Client client(std::chrono::seconds(20));
    auto status = cfVerifyToken(client, trimmed, apiBase);
    if (!status) return {false, clipError(status.error().text)};
    if (status->Status != "active") return {false, "token " + clipError(status->Status)};
    auto zones = cfDoAt(client, trimmed, "GET", apiBase, "/zones?per_page=5");
    return {true, zones
                      ? "token active · zones can be listed"
                      : "token active · zones cannot be listed: " + clipError(zones.error().text)};
}

}  // namespace

cfTokenCheck checkCloudflareToken(const std::string& token, std::string_view apiBase) {
    // The trimmed form is what gets sent, so it is also the string to mask below.
    const std::string trimmed(trimSpace(token));
    cfTokenCheck check = verifyToken(trimmed, apiBase);
    check.text = maskSecrets(check.text, {trimmed});  // the server may quote it back
    return check;
}

std::optional<setupFailure> saveCloudflareToken(const credentialChain& credentials,
                                                const std::string& token) {
    SecretStore* store = credentials.keyring();
    if (!store) return setupFailure{kNoKeyringRunning, true};
    const std::string key(kCFTokenKey);
    if (token.empty()) {
        // The key goes before the note: if removal fails, the setting is left untouched.
        if (auto r = store->remove(key); !r)
            return setupFailure{"Not removed: " + clipError(r.error().text)};
        if (auto r = saveSetting(kCFTokenSaved, ""); !r)
            return setupFailure{"Not removed: " + clipError(r.error().text)};
        return std::nullopt;
    }
    // Stored first, noted second, so a refused store never leaves a new note behind.
    if (auto r = store->store(key, "Meshdeck: Cloudflare API token", token); !r)
        return keyringRefused(r.error());
    if (auto r = saveSetting(kCFTokenSaved, kInKeyring); !r)
        return setupFailure{"Saved in the keyring, but not noted: " + clipError(r.error().text)};
    return std::nullopt;
}

std::optional<std::string> writeCloudflareEnvFile(const std::string& token, bool replace) {
    return writeCredentialFile(cloudflareConfigPath(), {{"CLOUDFLARE_API_TOKEN", token}}, replace);
}

}  // namespace meshdeck

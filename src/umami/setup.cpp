/*
 * Checks, stores and removes the Umami credentials typed into the set-up form. umamiSetupProblems
 * finds faults without any network call, checkUmami tries the values against the server, and
 * saveUmamiCredentials puts the secret in the keyring and the rest in the settings;
 * writeUmamiEnvFile writes a file instead. The table kSecrets ties these together: a kind's entry
 * gives its keyring key, which is also its variable in the file, and the setting that notes it as
 * saved.
 */
#include "umami/setup.h"

#include <algorithm>

#include "config/envfile.h"
#include "config/secrets.h"
#include "config/settings.h"
#include "platform/text.h"
#include "umami/sites.h"

namespace meshdeck {

using namespace std::chrono_literals;

namespace {

// Each kind's secret: its keyring key (the variable it stands for), its note in the
// settings, and what the keyring's own manager shows for it.
struct savedSecret {
    const char* key;
    const char* setting;
    const char* label;
};
// secretOf uses the kind's numeric value as the index, so this order must be that of UmamiKind:
// user, token, cloudKey. A new kind needs its row here as well.
constexpr savedSecret kSecrets[] = {
    {"UMAMI_PASSWORD", kUmamiPasswordSaved, "Meshdeck: Umami password"},
    {"UMAMI_API_TOKEN", kUmamiTokenSaved, "Meshdeck: Umami API token"},
    {"UMAMI_API_KEY", kUmamiKeySaved, "Meshdeck: Umami API key"},
};

const savedSecret& secretOf(UmamiKind kind) {
    return kSecrets[static_cast<int>(kind)];
}

bool isWebAddress(std::string_view url) {
    const std::string lower = toLower(url);
    for (std::string_view scheme : {"http://", "https://"})
        if (lower.starts_with(scheme))
            return url.size() > scheme.size() && url[scheme.size()] != '/' &&
                   url.find_first_of(" \t") == url.npos;
    return false;
}

// Why a typed value cannot be used, or "".
std::string problemOf(std::string_view value, std::string_view missing, std::string_view name) {
    if (value.empty()) return std::string(missing);
    if (hasControlChar(value)) return std::string(name) + " holds a control character";
    return "";
}

std::string websitesText(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " website" : " websites");
}

}  // namespace

// Returns problems by field name, the names the form looks up; an empty map means the values can
// be used. The website may stay empty unless `needWebsite` is set, so a check can run before one
// is chosen.
std::map<std::string, std::string> umamiSetupProblems(const umamiCredentials& cr,
                                                      bool needWebsite) {
    std::map<std::string, std::string> out;
    auto note = [&](const char* field, std::string problem) {
        // A second problem for a field would replace the first, so the later checks below ask
        // whether the field already has one.
        if (!problem.empty()) out[field] = std::move(problem);
    };
    if (cr.kind != UmamiKind::cloudKey) {
        note("base", problemOf(cr.baseURL, "Enter the server's address", "The address"));
        if (!out.count("base") && !isWebAddress(cr.baseURL))
            note("base", "The address must start with http:// or https://");
    }
    switch (cr.kind) {
        case UmamiKind::user:
            note("user", problemOf(cr.username, "Enter the user name", "The user name"));
            note("password", problemOf(cr.password, "Enter the password", "The password"));
            break;
        case UmamiKind::token:
            note("secret", problemOf(cr.secret, "Enter the API token", "The token"));
            break;
        case UmamiKind::cloudKey:
            note("secret", problemOf(cr.secret, "Enter the API key", "The key"));
            break;
    }
    if (needWebsite || !cr.websiteID.empty())
        note("website",
             problemOf(cr.websiteID, "Choose a website or enter its id", "The website id"));
    // Of several ids the first bad one is reported; the rest wait until it is corrected.
    for (const std::string& id : parseWebsites(cr.websiteID).ids)
        if (!out.count("website")) note("website", umamiWebsiteIDProblem(id));
    return out;
}

namespace {

// The check, and the token a sign-in gave (`signedIn`).
umamiCheck tryCredentials(const umamiCredentials& cr, std::string_view cloudRoot,
                          std::string& signedIn) {
    http::Client client(20s);
    umamiAPI api;
    std::string accepted;
    switch (cr.kind) {
        case UmamiKind::user: {
            auto token = umamiLogin(client, cr.baseURL, cr.username, cr.password);
            if (!token) return {false, "Sign-in failed: " + clipError(token.error().text), {}};
            signedIn = *token;
            api = {cr.baseURL + "/api", *token, false};
            accepted = "signed in";
            break;
        }
        case UmamiKind::token:
            api = {cr.baseURL + "/api", cr.secret, false};
            accepted = "token accepted";
            break;
        case UmamiKind::cloudKey:
            api = {std::string(cloudRoot), cr.secret, true};
            accepted = "key accepted";
            break;
    }
    umamiCheck check;
    auto sites = umamiListWebsites(client, api);
    // A user's sign-in has already succeeded by here, so a refused listing only changes the text.
    // A token or key has not been tried until this call, so for these it fails the check.
    if (!sites && cr.kind != UmamiKind::user)  // the first call that shows the token works
        return {false, clipError(sites.error().text), {}};
    check.ok = true;
    check.text = accepted + " · " +
                 (sites ? websitesText(sites->size())
                        : "websites cannot be listed: " + clipError(sites.error().text));
    if (sites) check.websites = std::move(*sites);
    // Naming several websites adds a count, as in "signed in · 4 websites · 2 websites chosen". A
    // single one is looked up by id; if that fails the text says so, but `ok` stays true, since
    // the credentials themselves worked.
    if (const umamiWebsites which = parseWebsites(cr.websiteID); which.several()) {
        check.text += which.all ? " · all websites" : " · " + websitesText(which.ids.size()) + " chosen";
    } else if (!cr.websiteID.empty()) {
        auto site = umamiGetWebsite(client, api, cr.websiteID);
        check.text += site ? " · " + (site->Name.empty() ? site->Domain : site->Name)
                           : " · website: " + clipError(site.error().text);
    }
    return check;
}

}  // namespace

umamiCheck checkUmami(const umamiCredentials& cr, std::string_view cloudRoot) {
    // Filled in by a successful sign-in, so that the token the server issued can be masked along
    // with what was typed.
    std::string signedIn;
    umamiCheck check = tryCredentials(cr, cloudRoot, signedIn);
    // The server may quote back what the requests carried.
    check.text = maskSecrets(check.text, {cr.password, cr.secret, signedIn});
    return check;
}

// Without `cr` this is a removal: every secret is deleted and every setting blanked. On a save the
// secret goes in first, so a keyring that refuses it leaves the settings and the other secrets as
// they were.
std::optional<setupFailure> saveUmamiCredentials(const credentialChain& credentials,
                                                 const std::optional<umamiCredentials>& cr) {
    SecretStore* store = credentials.keyring();
    if (!store) return setupFailure{kNoKeyringRunning, true};
    const savedSecret* kept = cr ? &secretOf(cr->kind) : nullptr;
    if (kept) {
        const std::string& value = cr->kind == UmamiKind::user ? cr->password : cr->secret;
        if (auto r = store->store(kept->key, kept->label, value); !r)
            return keyringRefused(r.error());
    }
    std::map<std::string, std::string> settings{
        {kUmamiBaseURLSetting, cr ? cr->baseURL : ""},
        {kUmamiWebsiteSetting, cr ? cr->websiteID : ""},
        {kUmamiUserSetting, cr ? cr->username : ""},
    };
    for (const savedSecret& s : kSecrets) {
        // `kept` points into kSecrets, so comparing addresses finds the chosen row. Saving a token
        // notes that one as in the keyring and blanks the notes of the password and the key.
        settings[s.setting] = &s == kept ? kInKeyring : "";
        // Another kind's secret left in the keyring would never be read again.
        if (&s != kept)
            if (auto r = store->remove(s.key); !r && !cr)
                return setupFailure{"Not removed: " + clipError(r.error().text)};
    }
    if (auto r = saveSettings(settings); !r)
        return setupFailure{(cr ? "Saved in the keyring, but not noted: " : "Not removed: ") +
                            clipError(r.error().text)};
    return std::nullopt;
}

// Goes by the notes in the settings and does not ask the keyring itself.
bool umamiSavedFromWindow() {
    const auto settings = readSettings();
    return std::any_of(std::begin(kSecrets), std::end(kSecrets), [&](const savedSecret& s) {
        auto it = settings.find(s.setting);
        return it != settings.end() && it->second == kInKeyring;
    });
}

// Writes the lines of the chosen kind alone, and leaves out an empty address or website rather
// than writing a blank variable.
std::optional<std::string> writeUmamiEnvFile(const umamiCredentials& cr, bool replace) {
    std::vector<std::pair<std::string, std::string>> lines;
    if (!cr.baseURL.empty()) lines.emplace_back("UMAMI_BASE_URL", cr.baseURL);
    if (!cr.websiteID.empty()) lines.emplace_back("UMAMI_WEBSITE_ID", cr.websiteID);
    if (cr.kind == UmamiKind::user) {
        lines.emplace_back("UMAMI_USERNAME", cr.username);
        lines.emplace_back("UMAMI_PASSWORD", cr.password);
    } else {
        lines.emplace_back(secretOf(cr.kind).key, cr.secret);
    }
    return writeCredentialFile(umamiConfigPath(), lines, replace);
}

}  // namespace meshdeck

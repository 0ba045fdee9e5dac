#include "umami/setup.h"

#include <algorithm>

#include "config/envfile.h"
#include "config/secrets.h"
#include "config/settings.h"
#include "platform/text.h"

namespace meshdeck {

using namespace std::chrono_literals;

namespace {

constexpr std::size_t kSitesShown = 3;  // the form stays inside the window

// Each kind's secret: its keyring key (the variable it stands for), its note in the
// settings, and what the keyring's own manager shows for it.
struct savedSecret {
    const char* key;
    const char* setting;
    const char* label;
};
constexpr savedSecret kSecrets[] = {
    {"UMAMI_PASSWORD", kUmamiPasswordSaved, "Meshdeck: Umami password"},
    {"UMAMI_API_TOKEN", kUmamiTokenSaved, "Meshdeck: Umami API token"},
    {"UMAMI_API_KEY", kUmamiKeySaved, "Meshdeck: Umami API key"},
};

const savedSecret& secretOf(UmamiKind kind) {
    return kSecrets[static_cast<int>(kind)];
}

std::string trimmed(std::string_view s) {
    return std::string(trimSpace(s));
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

// The websites the last check listed that match what is typed in the website field
// (name, domain or id, without regard to case); all of them, the chosen one first, while
// it is empty or holds a listed id.
std::vector<const umamiSite*> sitesMatching(const umamiSetupForm& form) {
    const std::string typed = foldCase(trimSpace(form.websiteID));
    const bool chosen = std::any_of(form.websites.begin(), form.websites.end(),
                                    [&](const umamiSite& s) { return s.ID == form.websiteID; });
    std::vector<const umamiSite*> out;
    for (const umamiSite& s : form.websites) {
        const std::string hay = foldCase(s.Name + "\n" + s.Domain + "\n" + s.ID);
        if (typed.empty() || chosen || hay.find(typed) != std::string::npos) out.push_back(&s);
    }
    // The chosen one first, so that it is in view.
    std::stable_partition(out.begin(), out.end(),
                          [&](const umamiSite* s) { return s->ID == form.websiteID; });
    return out;
}

void kindChoice(ui::Ctx& c, const ui::Theme& t, umamiSetupForm& form) {
    static constexpr std::pair<UmamiKind, const char*> kKinds[] = {
        {UmamiKind::user, "User"},
        {UmamiKind::token, "API token"},
        {UmamiKind::cloudKey, "Umami Cloud key"},
    };
    c.text("Sign in with", {.fontSize = 12, .color = t.muted});
    c.row({.gap = 8, .align = ui::Align::Center}, [&] {
        for (const auto& [kind, label] : kKinds) {
            c.key(label);
            if (c.button((form.kind == kind ? "✓ " : "") + std::string(label))) {
                form.kind = kind;  // what was said and listed was of the other kind
                form.problems.clear();
                form.message.clear();
                form.websites.clear();
            }
        }
    });
}

void websiteChoice(ui::Ctx& c, const ui::Theme& t, umamiSetupForm& form) {
    const auto shown = sitesMatching(form);
    for (std::size_t i = 0; i < std::min(shown.size(), kSitesShown); ++i) {
        const umamiSite& s = *shown[i];
        std::string label = s.Name.empty() ? s.ID : s.Name;
        if (!s.Domain.empty()) label += " · " + s.Domain;
        c.key("site-" + s.ID);
        if (c.button((s.ID == form.websiteID ? "✓ " : "") + label)) {
            form.websiteID = s.ID;
            form.problems.erase("website");
        }
    }
    if (shown.size() > kSitesShown)
        c.text(std::to_string(shown.size() - kSitesShown) + " more: type to narrow",
               {.fontSize = 11, .color = t.muted});
}

}  // namespace

umamiCredentials umamiSetupForm::credentials() const {
    umamiCredentials cr;
    cr.kind = kind;
    cr.websiteID = trimmed(websiteID);
    if (kind != UmamiKind::cloudKey) {
        cr.baseURL = trimmed(baseURL);
        while (!cr.baseURL.empty() && cr.baseURL.back() == '/') cr.baseURL.pop_back();
    }
    if (kind == UmamiKind::user) {
        cr.username = trimmed(username);
        cr.password = trimmed(password);
    } else {
        cr.secret = trimmed(secret);
    }
    return cr;
}

std::map<std::string, std::string> umamiSetupProblems(const umamiCredentials& cr,
                                                      bool needWebsite) {
    std::map<std::string, std::string> out;
    auto note = [&](const char* field, std::string problem) {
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
    return out;
}

umamiCheck checkUmami(const umamiCredentials& cr, std::string_view cloudRoot) {
    http::Client client(20s);
    umamiAPI api;
    std::string accepted;
    switch (cr.kind) {
        case UmamiKind::user: {
            auto token = umamiLogin(client, cr.baseURL, cr.username, cr.password);
            if (!token) return {false, "Sign-in failed: " + clipError(token.error().text), {}};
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
    if (!sites && cr.kind != UmamiKind::user)  // the first call that shows the token works
        return {false, clipError(sites.error().text), {}};
    check.ok = true;
    check.text = accepted + " · " +
                 (sites ? websitesText(sites->size())
                        : "websites cannot be listed: " + clipError(sites.error().text));
    if (sites) check.websites = std::move(*sites);
    if (!cr.websiteID.empty()) {
        auto site = umamiGetWebsite(client, api, cr.websiteID);
        check.text += site ? " · " + (site->Name.empty() ? site->Domain : site->Name)
                           : " · website: " + clipError(site.error().text);
    }
    return check;
}

std::optional<setupFailure> saveUmamiCredentials(const std::optional<umamiCredentials>& cr) {
    auto store = secretStore();
    if (!store) return setupFailure{"No keyring on this desktop: nothing saved", true};
    const savedSecret* kept = cr ? &secretOf(cr->kind) : nullptr;
    if (kept) {
        const std::string& value = cr->kind == UmamiKind::user ? cr->password : cr->secret;
        if (auto r = store->store(kept->key, kept->label, value); !r)
            return setupFailure{"No keyring took it (" + clipError(r.error().text) + ")", true};
    }
    std::map<std::string, std::string> settings{
        {kUmamiBaseURLSetting, cr ? cr->baseURL : ""},
        {kUmamiWebsiteSetting, cr ? cr->websiteID : ""},
        {kUmamiUserSetting, cr ? cr->username : ""},
    };
    for (const savedSecret& s : kSecrets) {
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

bool umamiSavedFromWindow() {
    const auto settings = readSettings();
    return std::any_of(std::begin(kSecrets), std::end(kSecrets), [&](const savedSecret& s) {
        auto it = settings.find(s.setting);
        return it != settings.end() && it->second == kInKeyring;
    });
}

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

SetupAction umamiSetupFormView(ui::Ctx& c, const ui::Theme& t, umamiSetupForm& form, bool saved) {
    SetupAction action = SetupAction::none;
    auto problem = [&](const char* field) -> std::string_view {
        auto it = form.problems.find(field);
        return it == form.problems.end() ? std::string_view{} : it->second;
    };
    // An edit takes back what was said of that field.
    auto field = [&](const char* name, std::string& value, fieldOptions options) {
        options.problem = problem(name);
        if (setupField(c, t, form, value, options)) {
            form.problems.erase(name);
            form.message.clear();
        }
    };
    c.column({.fillWidth = true, .gap = 8}, [&] {
        c.text("Set up Umami", {.fontSize = 14, .bold = true});
        kindChoice(c, t, form);
        if (form.kind != UmamiKind::cloudKey)
            field("base", form.baseURL,
                  {.key = "um-base",
                   .label = "Server address",
                   .placeholder = "https://umami.example.com"});
        if (form.kind == UmamiKind::user) {
            c.row({.fillWidth = true, .gap = 8}, [&] {
                c.column({.gap = 0, .grow = 1}, [&] {
                    field("user", form.username,
                          {.key = "um-user", .label = "User", .placeholder = "admin"});
                });
                c.column({.gap = 0, .grow = 1}, [&] {
                    field("password", form.password,
                          {.key = "um-password", .label = "Password", .secret = true});
                });
            });
        } else {
            const bool cloud = form.kind == UmamiKind::cloudKey;
            field("secret", form.secret,
                  {.key = "um-secret",
                   .label = cloud ? "API key" : "API token",
                   .placeholder = cloud ? "paste the key" : "paste the token",
                   .secret = true});
        }
        field("website", form.websiteID,
              {.key = "um-website",
               .label = "Website",
               .placeholder = form.websites.empty() ? "its id, or Check to list them"
                                                    : "its id, or type to find it"});
        websiteChoice(c, t, form);
        action = setupButtons(c, t, form, saved, "umami.env");
    });
    if (action == SetupAction::check || action == SetupAction::save ||
        action == SetupAction::writeFile || action == SetupAction::replaceFile) {
        form.problems = umamiSetupProblems(form.credentials(), action != SetupAction::check);
        if (!form.problems.empty()) {
            form.message.clear();
            action = SetupAction::none;
        }
    }
    return action;
}

}  // namespace meshdeck

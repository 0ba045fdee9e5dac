/*
 * Draws the Umami setup form and turns what is typed into credentials that can be checked, saved
 * or written to a file. The form object is the state shared by all of it: the view edits it on
 * each draw, credentials() takes a trimmed copy, and the steps check or store that copy. A
 * successful check puts the server's websites into the form, and the view then offers them as
 * buttons. The text of the website field is the only record of the choice: buttons rewrite it, and
 * the chosen ids are parsed back from it.
 */
#include "umami/form.h"

#include <algorithm>

#include "config/envfile.h"
#include "platform/text.h"
#include "umami/sites.h"

namespace meshdeck {

namespace {

constexpr std::size_t kSitesShown = 3;  // the form stays inside the window

std::string trimmed(std::string_view s) {
    return std::string(trimSpace(s));
}

// The ids the website field holds: one, a comma-separated list, or none ("*" is all).
std::vector<std::string> chosenIDs(const umamiSetupForm& form) {
    return parseWebsites(form.websiteID).ids;
}

bool isListed(const umamiSetupForm& form, std::string_view id) {
    return std::any_of(form.websites.begin(), form.websites.end(),
                       [&](const umamiSite& s) { return s.ID == id; });
}

// The websites the last check listed that match what is typed in the website field
// (name, domain or id, without regard to case); all of them, the chosen ones first, while
// it is empty, "*" or holds listed ids only.
std::vector<const umamiSite*> sitesMatching(const umamiSetupForm& form) {
    const auto chosen = chosenIDs(form);
    // An empty field counts as all listed, since all_of over no ids is true; that is what shows
    // every website before anything is typed.
    const bool allListed = parseWebsites(form.websiteID).all ||
                           std::all_of(chosen.begin(), chosen.end(),
                                       [&](const std::string& id) { return isListed(form, id); });
    // What is being typed: the last of the list, when it names no listed website.
    const std::string typed = allListed || chosen.empty() ? "" : foldCase(chosen.back());
    // Points into form.websites, so the result holds only until that list is next replaced or
    // cleared.
    std::vector<const umamiSite*> out;
    for (const umamiSite& s : form.websites) {
        // The line breaks keep a match from running over from one part into the next: with the
        // name "Blog" and the domain "example.com", "gexa" finds nothing.
        const std::string hay = foldCase(s.Name + "\n" + s.Domain + "\n" + s.ID);
        if (typed.empty() || hay.find(typed) != std::string::npos) out.push_back(&s);
    }
    // The chosen ones first, so that they are in view.
    std::stable_partition(out.begin(), out.end(), [&](const umamiSite* s) {
        // The partition is stable, so the chosen and the others each keep the order in which the
        // check listed them.
        return std::find(chosen.begin(), chosen.end(), s->ID) != chosen.end();
    });
    return out;
}

// A website chosen or unchosen: one more in the list, or one less (what was being typed,
// or "*", is replaced by the first one chosen).
void toggleSite(umamiSetupForm& form, const std::string& id) {
    // Only listed ids are carried over. With a and b listed, "a,blo" and a press on b gives "a,b";
    // a press on a then leaves "b".
    std::vector<std::string> ids;
    for (const std::string& chosen : chosenIDs(form))
        if (isListed(form, chosen)) ids.push_back(chosen);
    if (auto at = std::find(ids.begin(), ids.end(), id); at != ids.end())
        ids.erase(at);
    else
        ids.push_back(id);
    // Rebuilt from nothing, with a comma before each id but the first; unchoosing the last one
    // leaves the field empty.
    form.websiteID.clear();
    for (const std::string& chosen : ids) form.websiteID += (form.websiteID.empty() ? "" : ",") + chosen;
}

void kindChoice(ui::Ctx& c, const ui::Theme& t, umamiSetupForm& form) {
    static constexpr std::pair<UmamiKind, const char*> kKinds[] = {
        {UmamiKind::user, "User"},
        {UmamiKind::token, "API token"},
        {UmamiKind::cloudKey, "Umami Cloud key"},
    };
    c.text("Sign in with", ui::styled(t.detail, {.color = t.muted}));
    c.row({.gap = 8, .align = ui::Align::Center, .wrap = true}, [&] {
        for (const auto& [kind, label] : kKinds) {
            const std::string checked = "✓ " + std::string(label);
            // Keyed by the bare label, because the text shown changes when the mark is added.
            c.key(label);
            c.reserveWidth({checked});  // the mark comes and goes without moving the others
            // Pressing the kind already chosen clears these too. The typed fields stay, and the
            // token and the cloud key share one of them, form.secret.
            if (c.button(form.kind == kind ? checked : std::string(label))) {
                form.kind = kind;  // what was said and listed was of the other kind
                form.problems.clear();
                form.message.clear();
                form.websites.clear();
            }
        }
    });
}

void websiteChoice(ui::Ctx& c, const ui::Theme& t, umamiSetupForm& form) {
    if (form.websites.empty()) return;
    const auto shown = sitesMatching(form);
    const auto chosen = chosenIDs(form);
    const bool all = parseWebsites(form.websiteID).all;
    c.key("site-all");
    c.reserveWidth({"✓ All websites"});
    if (c.button(std::string(all ? "✓ " : "") + "All websites")) {
        // A second press empties the field instead of bringing back the ids that "*" replaced.
        form.websiteID = all ? "" : "*";
        form.problems.erase("website");
    }
    for (std::size_t i = 0; i < std::min(shown.size(), kSitesShown); ++i) {
        const umamiSite& s = *shown[i];
        std::string label = s.Name.empty() ? s.ID : s.Name;
        if (!s.Domain.empty()) label += " · " + s.Domain;
        const bool on = std::find(chosen.begin(), chosen.end(), s.ID) != chosen.end();
        // Two websites can have the same name and domain, so the key is made from the id.
        c.key("site-" + s.ID);
        c.reserveWidth({"✓ " + label});
        if (c.button((on ? "✓ " : "") + label)) {
            // Changes the field's text but not form.websites, so the pointers in `shown` stay good
            // for the rest of the loop. The marks and the order follow at the next draw.
            toggleSite(form, s.ID);
            form.problems.erase("website");
        }
    }
    if (shown.size() > kSitesShown)
        c.text(std::to_string(shown.size() - kSitesShown) + " more: type to narrow",
               ui::styled(t.mutedCaption));
}

}  // namespace

umamiCredentials umamiSetupForm::credentials() const {
    umamiCredentials cr;
    cr.kind = kind;
    cr.websiteID = trimmed(websiteID);
    // Values typed for another kind stay in the form but are left out here; a cloud key goes
    // without a server address.
    if (kind != UmamiKind::cloudKey) {
        cr.baseURL = trimmed(baseURL);
        while (!cr.baseURL.empty() && cr.baseURL.back() == '/') cr.baseURL.pop_back();
    }
    if (kind == UmamiKind::user) {
        cr.username = trimmed(username);
        // loadUmamiConfig trims what it looks up as well, so a check tries the password as it
        // would be read back.
        cr.password = trimmed(password);
    } else {
        cr.secret = trimmed(secret);
    }
    return cr;
}

SetupAction umamiSetupFormView(ui::Ctx& c, const ui::Theme& t, umamiSetupForm& form, bool saved) {
    SetupAction action = SetupAction::none;
    auto problem = [&](const char* field) -> std::string_view {
        auto it = form.problems.find(field);
        return it == form.problems.end() ? std::string_view{} : it->second;
    };
    // An edit takes back what was said of that field.
    auto field = [&](const char* name, std::string& value, fieldOptions options) {
        // This is a view into form.problems, so the entry may be erased only after setupField has
        // returned.
        options.problem = problem(name);
        if (setupField(c, t, form, value, options)) {
            form.problems.erase(name);
            form.message.clear();
        }
    };
    c.column({.fillWidth = true, .gap = 8}, [&] {
        c.text("Set up Umami", ui::styled(t.heading));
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
                                                    : "its id (or several, or *), or type to find it"});
        // Comes after the field, so that an edit made in this pass already narrows the list.
        websiteChoice(c, t, form);
        action = setupButtons(c, t, form, saved, "umami.env");
    });
    if (action == SetupAction::check || action == SetupAction::save ||
        action == SetupAction::writeFile || action == SetupAction::replaceFile) {
        // The flag is false only for a check, which can go ahead with no website named, as its
        // result may supply one. Any problem found turns the action into none, so the caller
        // starts nothing.
        form.problems = umamiSetupProblems(form.credentials(), action != SetupAction::check);
        if (!form.problems.empty()) {
            form.message.clear();
            action = SetupAction::none;
        }
    }
    return action;
}

setupSteps umamiSetupSteps(umamiSetupForm& form,
                           std::shared_ptr<const credentialChain> credentials) {
    // Copied once: the check, the save and the file all use the values as they were at this call,
    // and later edits need new steps. The form itself is held by reference and must outlive them.
    const umamiCredentials typed = form.credentials();
    return {.service = Service::umami,
            .form = &form,
            .reset = [&form] { form = umamiSetupForm{}; },
            .check =
                [&form, typed] {
                    // This part reads only the copy. The form is changed by the function returned,
                    // which the caller runs once the answer is in.
                    umamiCheck check = checkUmami(typed);
                    return std::function<void()>([&form, check] {
                        form.message = check.text;
                        form.messageBad = !check.ok;
                        // A failed check changes the message alone; websites listed earlier and
                        // the field's text stay.
                        if (!check.ok) return;
                        form.websites = check.websites;
                        // With two or more websites listed the field stays empty, and the choice
                        // is left to the user.
                        if (form.websiteID.empty() && check.websites.size() == 1)
                            form.websiteID = check.websites.front().ID;  // the only choice
                    });
                },
            .save =
                [credentials, typed](bool save) {
                    return saveUmamiCredentials(*credentials,
                                                save ? std::optional(typed) : std::nullopt);
                },
            .sourceInUse = [credentials] { return loadUmamiConfig(*credentials).AuthSource; },
            .writeFile = [typed](bool replace) { return writeUmamiEnvFile(typed, replace); },
            .filePath = umamiConfigPath(),
            .what = "credentials"};
}

}  // namespace meshdeck

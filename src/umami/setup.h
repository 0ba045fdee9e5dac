#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/secrets.h"
#include "config/setup.h"
#include "umami/client.h"
#include "umami/config.h"

namespace meshdeck {

// How the program signs in: a self-hosted server with a user and password, a self-hosted
// server with an API token, or Umami Cloud with an API key.
enum class UmamiKind { user, token, cloudKey };

// What the form's fields say, as it will be used: trimmed, the server's address without
// a trailing "/", only what the kind uses.
struct umamiCredentials {
    UmamiKind kind = UmamiKind::user;
    std::string baseURL;  // not for Umami Cloud
    std::string websiteID;
    std::string username, password;  // a self-hosted user
    std::string secret;              // the API token or the API key
};

// What is wrong with the credentials, by field (the keys above); empty when they can be
// used. The website is asked for only when it is needed (a save).
std::map<std::string, std::string> umamiSetupProblems(const umamiCredentials& cr, bool needWebsite);

// Signs in (or uses the token or key), lists the websites the credentials can see and,
// when one is named, reads it. `ok` when the credentials were accepted.
struct umamiCheck {
    bool ok = false;
    std::string text;
    std::vector<umamiSite> websites;
};
umamiCheck checkUmami(const umamiCredentials& cr, std::string_view cloudRoot = kUmamiCloudAPIRoot);

// Saves the secret in the keyring (and forgets the other kinds'), the rest in the settings;
// with no credentials removes all of them. What went wrong, or nothing.
std::optional<setupFailure> saveUmamiCredentials(const credentialChain& credentials,
                                                 const std::optional<umamiCredentials>& cr);
// Whether credentials were saved from the form (read from the settings; no keyring asked).
bool umamiSavedFromWindow();

// Where no keyring keeps them: the credentials written to umami.env, private and whole;
// an existing file replaced only when `replace`. What to say, or nothing.
std::optional<std::string> writeUmamiEnvFile(const umamiCredentials& cr, bool replace);

}  // namespace meshdeck

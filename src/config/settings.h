#pragma once

#include <map>
#include <string>

#include "platform/result.h"

namespace meshdeck {

// What is saved from the window that is not a secret (which secrets are in the keyring,
// addresses, ids, user names): "<config home>/meshdeck/settings.ini", key=value lines,
// read as the credential files are and written whole by the program. Empty path when
// there is no config home.
std::string settingsPath();
// The saved settings; none when the file is missing or cannot be read.
std::map<std::string, std::string> readSettings();
// Sets each key (an empty value removes it) and writes the file whole (mode 0600). A value
// the file could not give back as it is (line breaks, blanks or quotes at its ends) is
// refused and nothing is written.
Result<bool> saveSettings(const std::map<std::string, std::string>& changes);
Result<bool> saveSetting(const std::string& key, const std::string& value);

// The setting that says the Cloudflare token was saved in the keyring.
inline constexpr const char* kCFTokenSaved = "cloudflare.token";
inline constexpr const char* kInKeyring = "keyring";
// Umami: the server, the website and the user name as they are; which of the password,
// the API token and the API key is in the keyring as kInKeyring.
inline constexpr const char* kUmamiBaseURLSetting = "umami.base_url";
inline constexpr const char* kUmamiWebsiteSetting = "umami.website_id";
inline constexpr const char* kUmamiUserSetting = "umami.username";
inline constexpr const char* kUmamiPasswordSaved = "umami.password";
inline constexpr const char* kUmamiTokenSaved = "umami.api_token";
inline constexpr const char* kUmamiKeySaved = "umami.api_key";
// The Tailscale daemon's socket, when it is not where the daemon puts it by default
// (TAILSCALE_SOCKET in the environment comes first).
inline constexpr const char* kTailscaleSocketSetting = "tailscale.socket";

}  // namespace meshdeck

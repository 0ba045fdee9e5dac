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
// Sets `key` (an empty value removes it) and writes the file whole (mode 0600).
Result<bool> saveSetting(const std::string& key, const std::string& value);

// The setting that says the Cloudflare token was saved in the keyring.
inline constexpr const char* kCFTokenSaved = "cloudflare.token";
inline constexpr const char* kInKeyring = "keyring";

}  // namespace meshdeck

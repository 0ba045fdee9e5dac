/*
 * Keeps the window's non-secret settings in one file beside the credential files, using their
 * reader and their line format. Saving is a read, change and rewrite of the whole file, so keys
 * that are not among the changes are carried over.
 */
#include "config/settings.h"

#include "config/envfile.h"
#include "config/state.h"

namespace meshdeck {

// Swaps the file name: /x/meshdeck/cloudflare.env gives /x/meshdeck/settings.ini.
std::string settingsPath() {
    const std::string cf = cloudflareConfigPath();  // ".../meshdeck/cloudflare.env"
    if (cf.empty()) return "";
    return cf.substr(0, cf.rfind('/')) + "/settings.ini";
}

std::map<std::string, std::string> readSettings() {
    const std::string path = settingsPath();
    if (path.empty()) return {};
    auto map = readEnvFileMap(path);
    return map ? *map : std::map<std::string, std::string>{};
}

Result<bool> saveSettings(const std::map<std::string, std::string>& changes) {
    const std::string path = settingsPath();
    if (path.empty()) return Error{"no configuration folder (HOME is not set)"};
    auto settings = readSettings();
    for (const auto& [key, value] : changes) {
        if (value.empty())
            settings.erase(key);
        else
            settings[key] = value;
    }
    std::vector<std::pair<std::string, std::string>> lines(settings.begin(), settings.end());
    // All lines are checked before anything is written, so one refused value leaves the file as it
    // was.
    auto content = envFileContent(lines);
    if (!content) return content.error();
    return writeFileAtomically(
        path, "# Saved from the window; credentials themselves are in the keyring.\n" + *content);
}

Result<bool> saveSetting(const std::string& key, const std::string& value) {
    return saveSettings({{key, value}});
}

}  // namespace meshdeck

#include "config/settings.h"

#include "config/envfile.h"
#include "config/state.h"

namespace meshdeck {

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

Result<bool> saveSetting(const std::string& key, const std::string& value) {
    const std::string path = settingsPath();
    if (path.empty()) return Error{"no configuration folder (HOME is not set)"};
    auto settings = readSettings();
    if (value.empty())
        settings.erase(key);
    else
        settings[key] = value;
    std::string out = "# Saved from the window; credentials themselves are in the keyring.\n";
    for (const auto& [k, v] : settings) out += k + "=" + v + "\n";
    return writeFileAtomically(path, out);
}

}  // namespace meshdeck

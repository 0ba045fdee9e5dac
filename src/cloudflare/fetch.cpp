#include "cloudflare/fetch.h"

#include <cstdlib>

#include "cloudflare/client.h"
#include "config/envfile.h"
#include "config/secrets.h"
#include "config/settings.h"
#include "platform/text.h"

namespace meshdeck {

cfToken loadCloudflareToken(const credentialChain& credentials) {
    for (const char* name : {"CLOUDFLARE_API_TOKEN", "CF_API_TOKEN"}) {
        const char* v = std::getenv(name);
        std::string_view token = trimSpace(v ? v : "");
        if (!token.empty()) return {std::string(token), name, ""};
    }
    std::string path = cloudflareConfigPath();
    auto token = readTokenFromEnvFile(path);
    if (token && !token->empty()) return {*token, path, ""};
    // A missing or unreadable file is no token: then the one saved from the window, if
    // one was (the keyring is not asked, nor its library loaded, for nothing).
    if (readSettings()[kCFTokenSaved] == kInKeyring) {
        auto saved = credentials.saved(std::string(kCFTokenKey));
        if (saved.status == SecretStore::Status::found && !trimSpace(saved.value).empty())
            return {std::string(trimSpace(saved.value)), std::string(kKeyringSource), ""};
        return {"", "", credentialChain::unavailableNote(saved)};
    }
    return {};
}

cfSnapshot fetchCloudflareAt(const credentialChain& credentials, std::string_view apiBase,
                             std::string_view statusBase, std::chrono::milliseconds requestLimit) {
    cfSnapshot s;
    s.FetchedAt = now();
    auto [token, source, keyringNote] = loadCloudflareToken(credentials);
    if (token.empty()) {
        s.MissingToken = true;
        s.Err = std::string(kCFNotConfiguredText);
        s.KeyringNote = keyringNote;
        return s;
    }
    s.TokenSource = source;
    if (source == cloudflareConfigPath()) s.FileWarning = exposedFileWarning(source);
    if (hasControlChar(token)) {  // it would break the header line it goes into
        s.Err = "Cloudflare API: " + controlCharText(source);
        return s;
    }
    http::Client client(requestLimit);

    if (auto user = cfGetUser(client, token, apiBase)) {  // a failure here is silent
        s.UserEmail = user->Email;
        s.UserID = user->ID;
    }
    if (auto accounts = cfListAccounts(client, token, apiBase); !accounts) {
        s.Err = "Cloudflare API: " + accounts.errorText();
    } else {
        s.Accounts = std::move(*accounts);
        if (auto zones = cfListZonesAt(client, token, apiBase))
            s.Zones = std::move(*zones);
        else
            s.Err = "zones: " + zones.errorText();
        if (!s.Accounts.empty()) {
            auto workers = cfListWorkers(client, token, s.Accounts.front().ID, apiBase);
            if (workers) {
                s.Workers = std::move(workers->IDs);
                s.WorkerCount = workers->Count;
            } else if (s.Err.empty()) {
                s.Err = "workers: " + workers.errorText() + " (need Workers Scripts Read)";
            }
        }
    }
    auto platform = cfFetchPlatformStatus(client, statusBase);
    s.StatusInd = std::move(platform.Indicator);
    s.StatusDesc = std::move(platform.Description);
    return s;
}

cfSnapshot fetchCloudflare(const credentialChain& credentials) {
    return fetchCloudflareAt(credentials, kCFAPIBase, kCFStatusBase, kCFRequestLimit);
}

std::string formatZoneStatus(const cfZone& z) {
    if (z.Paused) return "paused";
    if (z.Status.empty()) return "unknown";
    return z.Status;
}

std::string shortenNS(std::string_view name) {
    name = trimSpace(name);
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    return std::string(name);
}

std::string zoneNSSummary(const cfZone& z) {
    const auto& ns = z.NameServers;
    if (ns.empty()) return "";
    std::string out = shortenNS(ns[0]);
    if (ns.size() > 1) out += " · " + shortenNS(ns[1]);
    if (ns.size() > 2) out += " +" + std::to_string(ns.size() - 2);
    return out;
}

}  // namespace meshdeck

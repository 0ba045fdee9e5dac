#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "cloudflare/snapshot.h"
#include "config/secrets.h"

namespace meshdeck {

inline constexpr std::string_view kCFNotConfiguredText =
    "未配置 API Token / API token not configured";
inline constexpr std::chrono::seconds kCFRequestLimit{20};

// The keyring's key for the token saved from the window.
inline constexpr std::string_view kCFTokenKey = "CLOUDFLARE_API_TOKEN";

// The API token and where it came from, first found of: the variables
// CLOUDFLARE_API_TOKEN and CF_API_TOKEN, the credential file (its path), the keyring
// (kKeyringSource); empty when there is none. When the settings say a token was saved in
// the keyring and it could not give it, `keyringNote` says why ("keyring locked").
struct cfToken {
    std::string token, source, keyringNote;
};
cfToken loadCloudflareToken(const credentialChain& credentials);

// Reads the account through the API and the public status page; never fails.
cfSnapshot fetchCloudflare(const credentialChain& credentials);
// The same against other addresses and time limit, for tests against local servers.
cfSnapshot fetchCloudflareAt(const credentialChain& credentials, std::string_view apiBase,
                             std::string_view statusBase, std::chrono::milliseconds requestLimit);

// "paused", "unknown" for an empty status, else the status as Cloudflare sent it.
std::string formatZoneStatus(const cfZone& z);
// The first two name servers joined by " · ", and " +N" for the others.
std::string zoneNSSummary(const cfZone& z);
std::string shortenNS(std::string_view name);

}  // namespace meshdeck

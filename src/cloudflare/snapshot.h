#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/shared_texts.h"

namespace meshdeck {

struct cfAccount {
    std::string ID;
    std::string Name;
    std::string Type;
};

// One zone (domain).
struct cfZone {
    std::string ID;
    std::string Name;
    std::string Status;  // as Cloudflare reports it: "active", "pending", "moved", ...
    bool Paused = false;
    std::string Type;
    std::string Plan;
    std::string Account;
    sharedTexts NameServers;  // an account's zones mostly share one pair: held once
};

// A domain registered with Cloudflare.
struct cfRegistration {
    std::string Name;
    Time ExpiresAt;
    bool AutoRenew = false;
    bool operator==(const cfRegistration&) const = default;
};

// When a zone's edge certificates first expire.
struct cfCertificate {
    std::string ZoneID;
    std::string Zone;
    Time ExpiresOn;
    bool operator==(const cfCertificate&) const = default;
};

// One reading of the Cloudflare account.
struct cfSnapshot {
    Time FetchedAt;
    bool MissingToken = false;
    std::string Err;
    // The API refused the token (malformed, invalid, expired) or it may not read what the
    // screen needs: the screen offers "Set up" and names the permissions.
    bool TokenRefused = false;
    std::string TokenSource;  // the variable's name, the credential file's path or "the keyring"
    std::string FileWarning;  // the credential file others can read, and the fix
    std::string KeyringNote;  // why a token saved in the keyring could not be read
    std::string UserEmail;
    std::string UserID;
    std::vector<cfAccount> Accounts;
    std::vector<cfZone> Zones;
    // A large account's zones are listed less often than it is polled: how often, the
    // pages the last listing took, and when the zones shown were listed.
    std::chrono::seconds ZoneEvery{0};  // 0: at every poll
    int ZonePages = 0;
    Time ZonesListedAt;
    // While the API asks for fewer requests: when the next is sent. The zones shown are
    // then the last listing's.
    Time RateLimitedUntil;
    // What expires: the token (zero: never, or not read yet) and the registered domains,
    // read less often than the account is polled; what the token may not read, said once.
    Time TokenExpiresOn;
    std::vector<cfRegistration> Registrations;
    std::string RegistrarNote;
    std::vector<cfCertificate> Certificates;  // the active zones read so far, by zone id
    std::string CertificatesNote;
    // The token's and certificates' dates left out as implausible (outside 1970–9999).
    std::string DatesNote;
    std::int64_t WorkerCount = 0;
    std::vector<std::string> Workers;  // at most 20
    std::string StatusInd;
    std::string StatusDesc;
};

}  // namespace meshdeck

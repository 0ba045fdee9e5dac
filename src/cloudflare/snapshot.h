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

// One connection of a tunnel's connector to Cloudflare's edge.
struct cfTunnelConnection {
    std::string ColoName;  // "fra08"
    bool IsPendingReconnect = false;
    Time OpenedAt;
    std::string OriginIP;  // the connector's public address, as the edge saw it
    std::string ClientVersion;
    bool operator==(const cfTunnelConnection&) const = default;
};

// One connector (a running cloudflared) of a tunnel.
struct cfConnector {
    std::string ID;
    std::string Version;
    std::string Arch;
    Time RunAt;
    std::vector<cfTunnelConnection> Connections;
    bool operator==(const cfConnector&) const = default;
};

// One ingress rule of a remotely managed tunnel, in the tunnel's order. The catch-all rule
// (no hostname) is the tunnel's fallback.
struct cfIngressRule {
    std::string Hostname;  // may start with "*." ; empty: the catch-all
    std::string Path;      // a regular expression as cloudflared reads it; empty: any
    std::string Service;   // as given ("http://10.0.0.5:8080", "http_status:404"); never fetched
    bool operator==(const cfIngressRule&) const = default;
};

// One Cloudflare Tunnel of an account (deleted tunnels are never kept).
struct cfTunnel {
    std::string ID;
    std::string Name;
    std::string Account;    // the account's id
    std::string Status;     // "healthy", "degraded", "down", "inactive"
    std::string ConfigSrc;  // "cloudflare" (remotely managed) or "local"
    std::string TunType;
    Time CreatedAt, ConnsActiveAt, ConnsInactiveAt;
    std::vector<cfConnector> Connectors;
    bool RulesRead = false;  // a remotely managed tunnel's configuration was read
    std::vector<cfIngressRule> Ingress;
    bool operator==(const cfTunnel&) const = default;
};

// A DNS record that routes a hostname: those whose content is "<tunnel id>.cfargotunnel.com",
// and each ingress hostname's own.
struct cfDnsRecord {
    std::string ID;
    std::string ZoneID;
    std::string Name;  // the hostname, lowered
    std::string Type;  // "CNAME", "A", ...
    std::string Content;
    bool Proxied = false;
    std::string TunnelID;  // from Content; empty: not a tunnel record
    bool operator==(const cfDnsRecord&) const = default;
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
    // Every listed account's tunnels, and the DNS records that route to tunnels or that an
    // ingress hostname has; what the token may not read of them, said once.
    std::vector<cfTunnel> Tunnels;
    // A large account's tunnels are read less often than it is polled: how often each
    // (0: at every poll), and when the tunnels shown were listed.
    std::chrono::seconds TunnelEvery{0};
    Time TunnelsListedAt;
    std::vector<cfDnsRecord> DnsRecords;
    std::string TunnelsNote;
    std::string DnsNote;
};

}  // namespace meshdeck

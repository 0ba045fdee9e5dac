#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "cloudflare/snapshot.h"
#include "config/secrets.h"
#include "platform/http.h"
#include "verdict/expiry.h"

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
// Whether the token was saved from the form (read from the settings; no keyring asked).
bool cfSavedFromWindow();

// Where the zones' certificate dates, and what each zone's read of its tunnel records
// found, are kept between runs (none: in memory only), and whether the fetches read the
// certificates at all: a one-off check reads only what was kept, which a window's polls read.
struct cfCertificateSource {
    std::shared_ptr<expiryKeeper> kept;
    bool readsLive = true;
};

// What one poller's fetches keep from one to the next, so that the program uses at most
// half of the API's budget (1,200 requests in any 5 minutes) whatever the account's size:
// the last listing of the zones, which is listed again only as often as its pages allow,
// and a rate limit's wait (the server's Retry-After, else 60 s, doubling while it repeats),
// during which nothing is asked and the last reading stays. Fetches of one poller run one
// at a time.
class cfPacing {
  public:
    static constexpr int kBudget = 600;                 // requests in any window
    static constexpr std::chrono::seconds kWindow{300};
    static constexpr int kCallsEachPoll = 3;            // the user, the accounts, the Workers
    // Zones whose certificates are read at most at each poll, one a second.
    static constexpr int kCertificatesEachPoll = 4;
    // Tunnels: at most two pages of the listing and 20 tunnels' connectors a poll, on
    // average; and at most four reads of the tunnels' configurations and DNS records.
    static constexpr int kTunnelPagesEachPoll = 2;
    static constexpr int kConnectorsEachPoll = 20;
    static constexpr int kRoutesEachPoll = 4;

    explicit cfPacing(cfCertificateSource certificates = {})
        : certificateSource_(std::move(certificates)) {}

    // How often a listing of `pages` pages may run, polled every `period`: at every poll,
    // or every few polls. A listing too large for the window's budget even once is spread
    // out (see pageGap), and runs as often as that takes.
    static std::chrono::seconds zoneEvery(int pages, std::chrono::seconds period);
    // The pause before each page of a listing of `pages` pages: none while the budget
    // allows the listing at once, else what keeps the pages within it.
    static std::chrono::milliseconds pageGap(int pages, std::chrono::seconds period);
    // How often each tunnel is read, polled every `period`: at every poll while there are
    // at most 20 of them (and their listing takes at most two pages), else as often as
    // their connectors' reads, 20 a poll, and their pages allow.
    static std::chrono::seconds tunnelEvery(int tunnels, int pages, std::chrono::seconds period);

    // A "Refresh" press, before its fetch: every configuration and DNS record read is due
    // again at once (read the longest unread first, a few a poll, within the budget); what
    // the token may not read stays unasked for its 12 hours.
    void pressed();

  private:
    friend cfSnapshot fetchCloudflareAt(const credentialChain&, std::string_view,
                                        std::string_view, std::chrono::milliseconds, cfPacing*);
    friend void readExpiries(const http::Client&, const std::string&, std::string_view,
                             cfSnapshot&, cfPacing*);
    friend void readCertificates(const http::Client&, const std::string&, std::string_view,
                                 cfSnapshot&, cfPacing&);
    friend void readTunnels(const http::Client&, const std::string&, std::string_view, cfSnapshot&,
                            cfPacing*);
    friend struct cfTunnelReads;
    std::optional<cfSnapshot> last_;  // the last reading that listed zones or reused them
    // What expires, read far less often than the account is polled: each with when it is
    // due again (zero: now).
    Time tokenDueAt_, tokenExpiresOn_;
    bool tokenOutOfRange_ = false;  // the token's date was outside 1970–9999
    Time registrarDueAt_;
    std::vector<cfRegistration> registrations_;
    std::string registrarNote_;
    cfCertificateSource certificateSource_;
    bool certificatesLoaded_ = false;  // what was kept has been taken in
    std::map<std::string, keptExpiry> certificates_;  // by zone id
    // The zones whose last read left a date out as implausible.
    std::set<std::string> certificatesOutOfRange_;
    Time certificatesDeniedUntil_;
    std::string certificatesNote_;
    // Tunnels: the last listing (every account's), when it is due again and what it
    // could not read; each tunnel's connectors as last read, by account and tunnel id.
    Time tunnelsDueAt_;
    std::vector<cfTunnel> tunnels_;
    int tunnelPages_ = 0;
    std::vector<std::string> tunnelsNotes_;
    std::map<std::string, Time> tunnelsDeniedUntil_;  // by account id
    struct connectorsRead {
        Time readAt;
        std::string status;  // the tunnel's when they were read: a change reads them first
        std::vector<cfConnector> connectors;
    };
    std::map<std::pair<std::string, std::string>, connectorsRead> connectors_;
    std::string connectorsNote_;
    // The routes: a remotely managed tunnel's configuration, a zone's tunnel records, an
    // ingress hostname's own records; each read again after 10 minutes, a few a poll.
    struct routeRead {
        Time readAt, dueAt;
        std::vector<cfIngressRule> rules;
        std::vector<cfDnsRecord> records;
        std::string note;  // what the last read could not read
    };
    std::map<std::string, routeRead> routes_;
    bool routesLoaded_ = false;  // the zones' records kept by an earlier run are taken in
    Time dnsDeniedUntil_;
    std::string dnsNote_;

  public:
    // The pause between two zones' certificate reads (tests shorten it).
    std::chrono::milliseconds certificateGap{1000};
    // The tunnels whose connectors are read at most at each poll (a one-off check: all).
    std::size_t connectorsEachFetch = kConnectorsEachPoll;
    Time nextListing_;
    Time waitUntil_;
    std::chrono::seconds wait_{0};  // the last wait chosen for a 429 without a Retry-After
};

// Reads the token's expiry (at most once an hour) and the domains each account registered
// (every 12 hours; an hour after a failure) into `s`; without `pacing`, at every call. A
// token that may not read registrations is said once on the screen and not asked again
// for 12 hours. With `pacing`, also the certificates of a few active zones at each poll
// (each zone every 12 hours, the ones never read first, one a second; an hour after a
// failure), starting from what was kept of an earlier run; a token that may not read them
// is said once and not asked again for 12 hours.
void readExpiries(const http::Client& client, const std::string& token, std::string_view apiBase,
                  cfSnapshot& s, cfPacing* pacing);
void readCertificates(const http::Client& client, const std::string& token,
                      std::string_view apiBase, cfSnapshot& s, cfPacing& pacing);
// Reads every listed account's tunnels (as often as cfPacing::tunnelEvery allows) and the
// connectors of those not inactive, 20 a poll, those never read or whose status changed
// first; without `pacing`, all of them at once. With `pacing`, also the routes: the
// remotely managed tunnels' ingress rules, each zone's records that point at a tunnel and
// each ingress hostname's own record, four a poll, each again after 10 minutes; each zone's
// records are kept where the certificates are, so that a restart shows them at once and
// reads only the zones due. What the token may not read is said once and not asked again
// for 12 hours.
void readTunnels(const http::Client& client, const std::string& token, std::string_view apiBase,
                 cfSnapshot& s, cfPacing* pacing);
inline constexpr std::chrono::minutes kCFRoutesEvery{10};
inline constexpr std::chrono::hours kCFTunnelsDeniedFor{12};
inline constexpr std::string_view kCFTunnelsDenied =
    "tunnels: the token may not read Cloudflare Tunnel";
inline constexpr std::string_view kCFDnsDenied = "DNS: the token may not read DNS";
inline constexpr std::chrono::hours kCFTokenEvery{1}, kCFRegistrarEvery{12},
    kCFCertificatesEvery{12};
// What failed (but was not refused) is asked again after this.
inline constexpr std::chrono::hours kCFRetryAfterFailure{1};
inline constexpr std::string_view kCFRegistrarDenied =
    "registrations: the token may not read Registrar";
inline constexpr std::string_view kCFCertificatesDenied =
    "certificates: the token may not read SSL and Certificates";
// Before what was left out: "the API token's expiry, 2 certificates".
inline constexpr std::string_view kCFDatesLeftOut = "dates outside 1970–9999 not read: ";

// Reads the account through the API and the public status page; never fails. With
// `pacing`, zones are listed as often as the budget allows and a rate limit is waited out.
cfSnapshot fetchCloudflare(const credentialChain& credentials, cfPacing* pacing = nullptr);
// The same against other addresses and time limit, for tests against local servers.
cfSnapshot fetchCloudflareAt(const credentialChain& credentials, std::string_view apiBase,
                             std::string_view statusBase, std::chrono::milliseconds requestLimit,
                             cfPacing* pacing = nullptr);

// "paused", "unknown" for an empty status, else the status as Cloudflare sent it.
std::string formatZoneStatus(const cfZone& z);
// The first two name servers joined by " · ", and " +N" for the others.
std::string zoneNSSummary(const cfZone& z);
std::string shortenNS(std::string_view name);

}  // namespace meshdeck

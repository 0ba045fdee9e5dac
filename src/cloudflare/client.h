#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloudflare/snapshot.h"
#include "platform/http.h"
#include "platform/result.h"

namespace meshdeck {

inline constexpr std::string_view kCFAPIBase = "https://api.cloudflare.com/client/v4";
inline constexpr std::string_view kCFStatusBase = "https://www.cloudflarestatus.com";
inline constexpr std::size_t kCFBodyLimit = 4 * 1024 * 1024;
inline constexpr std::size_t kCFStatusBodyLimit = 1024 * 1024;
inline constexpr int kCFZonePageSize = 50;
inline constexpr int kCFMaxZonePages = 1000;  // 50,000 zones
inline constexpr std::size_t kCFWorkersKept = 20;

struct cfResultInfo {
    std::int64_t Page = 0;
    std::int64_t PerPage = 0;
    std::int64_t TotalPages = 0;
    std::int64_t Count = 0;
    std::int64_t TotalCount = 0;
};

// The payload of one successful API call, still undecoded, with its paging information.
struct cfResult {
    std::string Result;
    std::optional<cfResultInfo> ResultInfo;
};

struct cfUser {
    std::string Email;
    std::string ID;
};

struct cfWorkers {
    std::vector<std::string> IDs;  // the first 20
    std::int64_t Count = 0;        // all scripts in the answer
};

struct cfPlatformStatus {
    std::string Indicator;
    std::string Description;
};

// One API call: the envelope's result when the status is below 400 and it says success;
// otherwise the first error's message, or the status line when it lists none.
Result<cfResult> cfDoAt(const http::Client& client, const std::string& token,
                        const std::string& method, std::string_view base, const std::string& path);
// The envelope rules of one answer, apart from the exchange.
Result<cfResult> cfDecodeEnvelope(int status, std::string_view statusLine, std::string_view body);

Result<cfUser> cfGetUser(const http::Client& client, const std::string& token,
                         std::string_view base = kCFAPIBase);
// The first page of up to 50 accounts.
Result<std::vector<cfAccount>> cfListAccounts(const http::Client& client, const std::string& token,
                                              std::string_view base = kCFAPIBase);
// Every zone, 50 a page, at most 1,000 pages; a failing page fails the whole listing.
// `pages`, when given, is set to the pages asked for; `beforeNext`, when given, is called
// with the listing's page count before each page after the first (to pace them).
Result<std::vector<cfZone>> cfListZonesAt(const http::Client& client, const std::string& token,
                                          std::string_view base, int* pages = nullptr,
                                          const std::function<void(int total)>& beforeNext = {});
// One page of zones; equal name server lists are taken from `pool`, which the pages of
// one listing share.
Result<std::vector<cfZone>> parseCFZones(std::string_view result, sharedTextsPool& pool);
inline Result<std::vector<cfZone>> parseCFZones(std::string_view result) {
    sharedTextsPool pool;
    return parseCFZones(result, pool);
}
// The Workers scripts of one account, from a single page.
Result<cfWorkers> cfListWorkers(const http::Client& client, const std::string& token,
                                const std::string& accountID, std::string_view base = kCFAPIBase);
// What the API says of the token itself: its status word ("active", "disabled", "expired")
// and when it expires (zero for a token that never does).
struct cfTokenInfo {
    std::string Status;
    Time ExpiresOn;
};
Result<cfTokenInfo> cfVerifyToken(const http::Client& client, const std::string& token,
                                  std::string_view base = kCFAPIBase);
Result<cfTokenInfo> parseCFTokenInfo(std::string_view result);
// The domains an account registered with Cloudflare, each with a name and a date (others
// are left out), read row by row: a row that does not decode (a malformed date) or whose
// date is outside 1970–9999 is left out and counted, and does not fail the others.
struct cfRegistrations {
    std::vector<cfRegistration> Domains;
    std::int64_t Skipped = 0;
};
Result<cfRegistrations> cfListRegistrations(const http::Client& client, const std::string& token,
                                            const std::string& accountID,
                                            std::string_view base = kCFAPIBase);
Result<cfRegistrations> parseCFRegistrations(std::string_view result);
// When a zone's edge certificates first expire: the earliest date among its active
// certificates (zero: none has one). A date outside 1970–9999 is left out, and counted in
// `outOfRange` when given.
Result<Time> cfCertificateExpiry(const http::Client& client, const std::string& token,
                                 const std::string& zoneID, std::string_view base = kCFAPIBase,
                                 int* outOfRange = nullptr);
Result<Time> parseCFCertificateExpiry(std::string_view result, int* outOfRange = nullptr);

// An account's tunnels (deleted ones left out), 50 a page, at most 100 pages; a failing
// page fails the listing, and a page that repeats the one before ends it. `pages`, when
// given, is set to the pages asked for. Names are cut at kCFNameLimit bytes.
inline constexpr int kCFMaxTunnelPages = 100;  // 5,000 tunnels
inline constexpr std::size_t kCFNameLimit = 256;
Result<std::vector<cfTunnel>> cfListTunnels(const http::Client& client, const std::string& token,
                                            const std::string& accountID,
                                            std::string_view base = kCFAPIBase,
                                            int* pages = nullptr);
// One page of tunnels; each gets `accountID` as its account.
Result<std::vector<cfTunnel>> parseCFTunnels(std::string_view result,
                                             const std::string& accountID = "");
// A tunnel's connectors, each with its connections to the edge.
Result<std::vector<cfConnector>> cfTunnelConnectors(const http::Client& client,
                                                    const std::string& token,
                                                    const std::string& accountID,
                                                    const std::string& tunnelID,
                                                    std::string_view base = kCFAPIBase);
Result<std::vector<cfConnector>> parseCFConnectors(std::string_view result);
// A remotely managed tunnel's ingress rules, in order (the catch-all among them).
Result<std::vector<cfIngressRule>> cfTunnelConfiguration(const http::Client& client,
                                                         const std::string& token,
                                                         const std::string& accountID,
                                                         const std::string& tunnelID,
                                                         std::string_view base = kCFAPIBase);
Result<std::vector<cfIngressRule>> parseCFTunnelConfiguration(std::string_view result);
// A zone's DNS records that `query` selects ("type=CNAME&content.endswith=.cfargotunnel.com",
// "name=shop.example.org"), 100 a page, at most 10 pages, ended by a repeated page too.
inline constexpr int kCFMaxDnsPages = 10;
Result<std::vector<cfDnsRecord>> cfListDnsRecords(const http::Client& client,
                                                  const std::string& token,
                                                  const std::string& zoneID,
                                                  const std::string& query,
                                                  std::string_view base = kCFAPIBase);
Result<std::vector<cfDnsRecord>> parseCFDnsRecords(std::string_view result,
                                                   const std::string& zoneID = "");
// The tunnel a record's content routes to: the id, lowered, of "<uuid>.cfargotunnel.com";
// empty for any other content.
std::string cfTunnelOfContent(std::string_view content);

// The public status page's indicator and description; empty texts on any failure.
cfPlatformStatus cfFetchPlatformStatus(const http::Client& client,
                                       std::string_view statusBase = kCFStatusBase);
cfPlatformStatus parseCFPlatformStatus(std::string_view body);

}  // namespace meshdeck

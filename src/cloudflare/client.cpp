/*
 * Reads Cloudflare's REST API and its public status page through an http::Client and turns the
 * JSON into the program's records. API calls go through cfDoAt, which sends one request, has
 * cfDecodeEnvelope open the answer and sorts failures into error kinds; the caller then decodes
 * the raw result in a second pass. The decodeValue overloads pair JSON keys with members. The
 * parse functions take bytes alone and need no network. Listings read over several pages are
 * returned whole or not at all: a failed page discards the earlier ones.
 */
#include "cloudflare/client.h"

#include <algorithm>

#include "platform/json.h"
#include "platform/text.h"

namespace meshdeck {

namespace {

struct cfAPIError {
    std::int64_t Code = 0;
    std::string Message;
};

// The wrapper around an API answer. Result stays undecoded because its shape depends on the call;
// ResultInfo is optional because only listings have paging to report.
struct cfEnvelope {
    bool Success = false;
    std::vector<cfAPIError> Errors;
    json::Raw Result;
    std::optional<cfResultInfo> ResultInfo;
};

// A zone as the API sends it. It is kept apart from cfZone because parseCFZones flattens the
// nested plan and account into plain strings.
struct zoneJSON {
    struct Plan {
        std::string Name, LegacyID;
    };
    struct Account {
        std::string Name;
    };
    std::string ID, Name, Status, Type;
    bool Paused = false;
    // Optional, so that a zone sent without a plan or an account can be told from one whose plan
    // or account has an empty name.
    std::optional<Plan> PlanInfo;
    std::optional<Account> AccountInfo;
    std::vector<std::string> NameServers;
};

struct idJSON {
    std::string ID;
};

struct statusPageJSON {
    struct Status {
        std::string Indicator, Description;
    };
    Status StatusInfo;
};

// Each pair names a JSON key and the member that receives it. The key must be spelled as the API
// spells it, whatever the member is called.
bool decodeValue(json::Value v, cfAPIError& e, std::string& err) {
    return json::decodeObject(v, err,
                              {json::field("code", e.Code), json::field("message", e.Message)});
}

bool decodeValue(json::Value v, cfEnvelope& e, std::string& err) {
    return json::decodeObject(
        v, err,
        {json::field("success", e.Success), json::field("errors", e.Errors),
         json::field("result", e.Result), json::field("result_info", e.ResultInfo)});
}

bool decodeValue(json::Value v, zoneJSON::Plan& p, std::string& err) {
    return json::decodeObject(v, err,
                              {json::field("name", p.Name), json::field("legacy_id", p.LegacyID)});
}

bool decodeValue(json::Value v, zoneJSON::Account& a, std::string& err) {
    return json::decodeObject(v, err, {json::field("name", a.Name)});
}

// The plan and account members are decoded by their own overloads above, so a key added to either
// belongs there and not in this list.
bool decodeValue(json::Value v, zoneJSON& z, std::string& err) {
    return json::decodeObject(
        v, err,
        {json::field("id", z.ID), json::field("name", z.Name), json::field("status", z.Status),
         json::field("paused", z.Paused), json::field("type", z.Type),
         json::field("plan", z.PlanInfo), json::field("account", z.AccountInfo),
         json::field("name_servers", z.NameServers)});
}

bool decodeValue(json::Value v, idJSON& r, std::string& err) {
    return json::decodeObject(v, err, {json::field("id", r.ID)});
}

bool decodeValue(json::Value v, statusPageJSON::Status& s, std::string& err) {
    return json::decodeObject(
        v, err, {json::field("indicator", s.Indicator), json::field("description", s.Description)});
}

bool decodeValue(json::Value v, statusPageJSON& s, std::string& err) {
    return json::decodeObject(v, err, {json::field("status", s.StatusInfo)});
}

// Decodes a successful call's payload into `out`; the decoder's own text on failure.
template <class T>
std::optional<Error> decodeResult(const cfResult& r, T& out) {
    // T is a record with a decodeValue overload or a vector of such records. An empty optional
    // means success, so callers treat a set value as the failure.
    return json::decode(std::string_view(r.Result), out);
}

}  // namespace

// Decoders of the public records live in this namespace, where argument-dependent
// lookup finds them.
static bool decodeValue(json::Value v, cfResultInfo& r, std::string& err) {
    return json::decodeObject(
        v, err,
        {json::field("page", r.Page), json::field("per_page", r.PerPage),
         json::field("total_pages", r.TotalPages), json::field("count", r.Count),
         json::field("total_count", r.TotalCount)});
}

static bool decodeValue(json::Value v, cfUser& u, std::string& err) {
    return json::decodeObject(v, err, {json::field("id", u.ID), json::field("email", u.Email)});
}

static bool decodeValue(json::Value v, cfAccount& a, std::string& err) {
    return json::decodeObject(
        v, err,
        {json::field("id", a.ID), json::field("name", a.Name), json::field("type", a.Type)});
}

// Sends one authorised request and opens its envelope. Failures are looked for in the order they
// can happen: no response, a body that broke off, then an envelope that reports an error. Only the
// last kind is sorted by status, and the message from cfDecodeEnvelope is kept while a kind is
// added. Other statuses, such as 500, pass through with the error as it was decoded.
Result<cfResult> cfDoAt(const http::Client& client, const std::string& token,
                        const std::string& method, std::string_view base, const std::string& path) {
    http::Request req;
    req.method = method;
    req.url = std::string(base) + path;
    req.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
    auto resp = client.send(req, kCFBodyLimit);
    if (!resp) return resp.error();
    // The response began but its body could not be read through. Checked before decoding, or a cut
    // body would be reported as invalid JSON.
    if (resp->readError) return *resp->readError;
    auto decoded = cfDecodeEnvelope(resp->status, resp->statusLine, resp->body);
    // cfDecodeEnvelope fails for each status from 400 up, so a 429 always gets here. A wait of 0
    // also stands for a server that gave none, so callers can't tell the two apart.
    if (!decoded && resp->status == 429)  // too many requests: how long to wait, if said
        return Error{decoded.errorText(), ErrorKind::rateLimited, resp->retryAfter.value_or(0)};
    if (!decoded && resp->status == 403)  // the token lacks the permission
        return Error{decoded.errorText(), ErrorKind::forbidden};
    // A malformed token is answered 400 ("Invalid request headers"), an unknown one 401.
    if (!decoded && (resp->status == 400 || resp->status == 401))
        return Error{decoded.errorText(), ErrorKind::unauthorized};
    return decoded;
}

// Succeeds only when the status is below 400 and the body says success; a 200 with "success":
// false is still an error. The error text is the first message in the body or, when the list is
// empty, the status line. Both are clipped, since they come from outside and end up on screen.
Result<cfResult> cfDecodeEnvelope(int status, std::string_view statusLine, std::string_view body) {
    cfEnvelope env;
    // Looked at before the status: an HTML error page gives "HTTP 502: invalid JSON".
    if (json::decode(body, env)) return Error{"HTTP " + std::to_string(status) + ": invalid JSON"};
    // An answer without a result is passed on as empty text, and the payload's own decoder then
    // decides whether that is acceptable.
    if (status < 400 && env.Success) return cfResult{env.Result.bytes.value_or(""), env.ResultInfo};
    if (!env.Errors.empty()) return Error{clipError(env.Errors.front().Message)};
    return Error{clipError(statusLine)};
}

// The pattern of the single-record calls: a failed request returns its error with the kind cfDoAt
// gave it, a payload that doesn't decode returns the decoder's error.
Result<cfUser> cfGetUser(const http::Client& client, const std::string& token,
                         std::string_view base) {
    auto r = cfDoAt(client, token, "GET", base, "/user");
    if (!r) return r.error();
    cfUser user;
    if (auto err = decodeResult(*r, user)) return *err;
    return user;
}

namespace {

struct registrationJSON {
    std::string Name, ID;
    Time ExpiresAt;
    bool AutoRenew = false;
};

bool decodeValue(json::Value v, registrationJSON& r, std::string& err) {
    return json::decodeObject(v, err,
                              {json::field("name", r.Name), json::field("id", r.ID),
                               json::field("expires_at", r.ExpiresAt),
                               json::field("auto_renew", r.AutoRenew)});
}

struct certificateJSON {
    std::string Status;
    Time ExpiresOn;
};

bool decodeValue(json::Value v, certificateJSON& c, std::string& err) {
    return json::decodeObject(
        v, err, {json::field("status", c.Status), json::field("expires_on", c.ExpiresOn)});
}

// A pack groups certificates. Its own status matters only for a certificate that comes without
// one.
struct certificatePackJSON {
    std::string Status;
    std::vector<certificateJSON> Certificates;
};

bool decodeValue(json::Value v, certificatePackJSON& p, std::string& err) {
    return json::decodeObject(
        v, err, {json::field("status", p.Status), json::field("certificates", p.Certificates)});
}

}  // namespace

// Finds the earliest expiry among the active certificates of all packs. A zero time is a success
// that means no active certificate had a usable date, so callers must test for it before showing
// it. outOfRange may be null; it is added to and never reset, so the caller sets its start value
// and can sum over several zones.
Result<Time> parseCFCertificateExpiry(std::string_view result, int* outOfRange) {
    std::vector<certificatePackJSON> packs;
    if (auto err = json::decode(result, packs)) return *err;
    Time earliest;
    for (const auto& pack : packs)
        for (const auto& c : pack.Certificates) {
            // A certificate without its own status has its pack's.
            const std::string& status = c.Status.empty() ? pack.Status : c.Status;
            // Runs before the range check, so an inactive certificate with an absurd date is not
            // counted in outOfRange.
            if (status != "active" || c.ExpiresOn.isZero()) continue;
            if (!plausibleTime(c.ExpiresOn)) {
                if (outOfRange) ++*outOfRange;
                continue;
            }
            // A zero earliest means none was found yet, so the first date is taken as it is. After
            // that only an earlier one replaces it: with 1 June held, 1 March wins and 1 September
            // is passed over.
            if (earliest.isZero() || elapsed(c.ExpiresOn, earliest).count() > 0)
                earliest = c.ExpiresOn;
        }
    return earliest;
}

Result<Time> cfCertificateExpiry(const http::Client& client, const std::string& token,
                                 const std::string& zoneID, std::string_view base,
                                 int* outOfRange) {
    // Asks for packs in every state and leaves the choice to parseCFCertificateExpiry, which also
    // looks at the status of each certificate.
    auto r = cfDoAt(client, token, "GET", base,
                    "/zones/" + http::escapePathSegment(zoneID) + "/ssl/certificate_packs?status=all");
    if (!r) return r.error();
    return parseCFCertificateExpiry(r->Result, outOfRange);
}

static bool decodeValue(json::Value v, cfTokenInfo& t, std::string& err) {
    return json::decodeObject(
        v, err, {json::field("status", t.Status), json::field("expires_on", t.ExpiresOn)});
}

Result<cfTokenInfo> cfVerifyToken(const http::Client& client, const std::string& token,
                                  std::string_view base) {
    auto r = cfDoAt(client, token, "GET", base, "/user/tokens/verify");
    if (!r) return r.error();
    return parseCFTokenInfo(r->Result);
}

// The status is handed on as the API words it. A token that is not active is therefore no error
// here, and the caller has to read Status.
Result<cfTokenInfo> parseCFTokenInfo(std::string_view result) {
    cfTokenInfo t;
    if (auto err = json::decode(result, t)) return *err;
    return t;
}

Result<cfRegistrations> cfListRegistrations(const http::Client& client, const std::string& token,
                                            const std::string& accountID, std::string_view base) {
    auto r = cfDoAt(client, token, "GET", base,
                    "/accounts/" + http::escapePathSegment(accountID) + "/registrar/domains");
    if (!r) return r.error();
    return parseCFRegistrations(r->Result);
}

// Keeps the registrations that have a name and a believable expiry. Skipped starts at the number
// of rows the decoder passed over and grows by one for each implausible date, while rows without a
// name or date are dropped uncounted. With one row passed over, one undated, one implausible and
// one good, the result is one domain and Skipped 2.
Result<cfRegistrations> parseCFRegistrations(std::string_view result) {
    json::Rows<registrationJSON> raw;
    if (auto err = json::decode(result, raw)) return *err;
    cfRegistrations out;
    out.Skipped = static_cast<std::int64_t>(raw.skipped);
    for (auto& r : raw.rows) {
        // Falls back to the id when there is no name. Either string is moved from, so r.Name and
        // r.ID must not be read after this line.
        std::string name = r.Name.empty() ? std::move(r.ID) : std::move(r.Name);
        if (name.empty() || r.ExpiresAt.isZero()) continue;  // nothing to show or date
        // Must follow the zero test above, so that a missing date is not counted as an implausible
        // one.
        if (!plausibleTime(r.ExpiresAt)) {
            ++out.Skipped;
            continue;
        }
        out.Domains.push_back({std::move(name), r.ExpiresAt, r.AutoRenew});
    }
    return out;
}

// Asks for a single page of up to 50 accounts and does not look at the paging information.
Result<std::vector<cfAccount>> cfListAccounts(const http::Client& client, const std::string& token,
                                              std::string_view base) {
    auto r = cfDoAt(client, token, "GET", base, "/accounts?per_page=50");
    if (!r) return r.error();
    std::vector<cfAccount> accounts;
    if (auto err = decodeResult(*r, accounts)) return *err;
    return accounts;
}

// Turns one page of zones into cfZone records. The pool belongs to the caller, so zones from
// different pages can share one list of name servers when theirs are equal.
Result<std::vector<cfZone>> parseCFZones(std::string_view result, sharedTextsPool& pool) {
    std::vector<zoneJSON> raw;
    if (auto err = json::decode(result, raw)) return *err;
    std::vector<cfZone> zones;
    zones.reserve(raw.size());
    for (auto& z : raw) {
        cfZone out;
        out.ID = std::move(z.ID);
        out.Name = std::move(z.Name);
        out.Status = std::move(z.Status);
        out.Paused = z.Paused;
        out.Type = std::move(z.Type);
        // The plan's name is preferred and the legacy id stands in when the name is empty: an
        // empty name with legacy id "free" gives "free". A zone without a plan keeps the default
        // Plan.
        if (z.PlanInfo)
            out.Plan = z.PlanInfo->Name.empty() ? z.PlanInfo->LegacyID : z.PlanInfo->Name;
        if (z.AccountInfo) out.Account = std::move(z.AccountInfo->Name);
        out.NameServers = pool.intern(std::move(z.NameServers));
        zones.push_back(std::move(out));
    }
    return zones;
}

// Gathers the zones page by page, up to kCFMaxZonePages; reaching that limit is not an error and
// returns what was read so far. An error on a later page discards the zones already gathered. Both
// pages and beforeNext are optional.
Result<std::vector<cfZone>> cfListZonesAt(const http::Client& client, const std::string& token,
                                          std::string_view base, int* pages,
                                          const std::function<void(int total)>& beforeNext) {
    std::vector<cfZone> all;
    // Lives outside the loop so that name server lists are shared across pages and not just within
    // one.
    sharedTextsPool nameServers;
    std::int64_t total = 1;
    for (int page = 1; page <= kCFMaxZonePages; ++page) {
        // Written before the request, so after a failure it holds the page that was being tried.
        if (pages) *pages = page;
        // Called before each page but the first, with the total the previous page reported. For
        // three pages it runs twice, with 3 both times.
        if (page > 1 && beforeNext) beforeNext(static_cast<int>(total));
        auto r = cfDoAt(
            client, token, "GET", base,
            "/zones?per_page=" + std::to_string(kCFZonePageSize) + "&page=" + std::to_string(page));
        if (!r) return r.error();
        auto zones = parseCFZones(r->Result, nameServers);
        if (!zones) return zones.error();
        bool empty = zones->empty();
        // Moves the elements out but leaves the page's vector its size; the zones themselves must
        // not be read through it afterwards.
        all.insert(all.end(), std::make_move_iterator(zones->begin()),
                   std::make_move_iterator(zones->end()));
        // Missing paging information or a total of zero counts as one page, which ends the loop
        // after the page just read.
        total = r->ResultInfo && r->ResultInfo->TotalPages > 0 ? r->ResultInfo->TotalPages : 1;
        // The empty test stops early when a server announces more pages than it has rows for.
        if (page >= total || empty) break;
    }
    all.shrink_to_fit();  // kept for as long as the reading is shown: no spare room
    return all;
}

Result<cfWorkers> cfListWorkers(const http::Client& client, const std::string& token,
                                const std::string& accountID, std::string_view base) {
    // The account id goes into the path as it is: Cloudflare's ids are hex.
    auto r = cfDoAt(client, token, "GET", base,
                    "/accounts/" + http::escapePathSegment(accountID) +
                        "/workers/scripts?per_page=50");
    if (!r) return r.error();
    std::vector<idJSON> scripts;
    if (auto err = decodeResult(*r, scripts)) return *err;
    cfWorkers w;
    // Counts the scripts in this answer, while IDs holds at most the first kCFWorkersKept of them.
    // Count can therefore be larger than the list.
    w.Count = static_cast<std::int64_t>(scripts.size());
    for (std::size_t i = 0; i < scripts.size() && i < kCFWorkersKept; ++i)
        w.IDs.push_back(scripts[i].ID);
    return w;
}

namespace {

// A tunnel as listed. DeletedAt is read only to filter and has no counterpart in cfTunnel.
struct tunnelJSON {
    std::string ID, Name, Status, ConfigSrc, TunType;
    Time CreatedAt, DeletedAt, ConnsActiveAt, ConnsInactiveAt;
};

bool decodeValue(json::Value v, tunnelJSON& t, std::string& err) {
    return json::decodeObject(
        v, err,
        {json::field("id", t.ID), json::field("name", t.Name), json::field("status", t.Status),
         json::field("config_src", t.ConfigSrc), json::field("tun_type", t.TunType),
         json::field("created_at", t.CreatedAt), json::field("deleted_at", t.DeletedAt),
         json::field("conns_active_at", t.ConnsActiveAt),
         json::field("conns_inactive_at", t.ConnsInactiveAt)});
}

struct ingressJSON {
    std::string Hostname, Path, Service;
};

bool decodeValue(json::Value v, ingressJSON& r, std::string& err) {
    return json::decodeObject(v, err,
                              {json::field("hostname", r.Hostname), json::field("path", r.Path),
                               json::field("service", r.Service)});
}

// The config object is optional because a tunnel may have none; that case gives an empty rule list
// and not an error.
struct tunnelConfigJSON {
    struct Config {
        std::vector<ingressJSON> Ingress;
    };
    std::optional<Config> ConfigInfo;
};

bool decodeValue(json::Value v, tunnelConfigJSON::Config& c, std::string& err) {
    return json::decodeObject(v, err, {json::field("ingress", c.Ingress)});
}

bool decodeValue(json::Value v, tunnelConfigJSON& c, std::string& err) {
    return json::decodeObject(v, err, {json::field("config", c.ConfigInfo)});
}

struct dnsRecordJSON {
    std::string ID, ZoneID, Name, Type, Content;
    bool Proxied = false;
};

bool decodeValue(json::Value v, dnsRecordJSON& r, std::string& err) {
    return json::decodeObject(
        v, err,
        {json::field("id", r.ID), json::field("zone_id", r.ZoneID), json::field("name", r.Name),
         json::field("type", r.Type), json::field("content", r.Content),
         json::field("proxied", r.Proxied)});
}

// Outside names are kept short: a 100 KB name is cut, as the screens would cut it anyway.
std::string cutName(std::string& s) {
    // A string of exactly the limit passes whole. A short one is moved out of the argument, so the
    // caller's field must not be read again unless the result is assigned back to it.
    return s.size() > kCFNameLimit ? clipText(s, kCFNameLimit) : std::move(s);
}

// Every page of a listing (`path` already holds its query): each page's result goes to
// `take`, which says how many rows it held. Stops after the last page, an empty one, a
// page that repeats the one before (a server looping on its paging) or `maxPages`.
std::optional<Error> eachPage(const http::Client& client, const std::string& token,
                              std::string_view base, const std::string& path, int maxPages,
                              const std::function<Result<std::size_t>(std::string_view)>& take,
                              int* pages = nullptr) {
    // Holds the raw bytes of the last page taken, which is enough to notice a server that ignores
    // the page number.
    std::string previous;
    for (int page = 1; page <= maxPages; ++page) {
        // Set before the request, so it names the page that failed when an error is returned.
        if (pages) *pages = page;
        auto r = cfDoAt(client, token, "GET", base, path + "&page=" + std::to_string(page));
        if (!r) return r.error();
        // Compared before take runs; otherwise the repeated rows would be added a second time.
        if (page > 1 && r->Result == previous) break;
        // The view is valid only during this call, because the text behind it is moved into
        // previous below. take must copy whatever it keeps.
        auto rows = take(r->Result);
        if (!rows) return rows.error();
        const std::int64_t total =
            r->ResultInfo && r->ResultInfo->TotalPages > 0 ? r->ResultInfo->TotalPages : 1;
        // With a total of 3, pages 1 and 2 go on and page 3 ends the loop, unless one of them is
        // empty.
        if (page >= total || *rows == 0) break;
        previous = std::move(r->Result);
    }
    // No error. This is also the answer when maxPages ended the loop, so the caller is not told
    // that the listing was cut.
    return std::nullopt;
}

// Both ids are escaped, so a slash or question mark in one cannot change which path is called. The
// last part is added as it is and must be a fixed word, as it is in both callers.
std::string tunnelPath(const std::string& accountID, const std::string& tunnelID,
                       std::string_view what) {
    return "/accounts/" + http::escapePathSegment(accountID) + "/cfd_tunnel/" +
           http::escapePathSegment(tunnelID) + "/" + std::string(what);
}

// True for empty text as well, so the length has to be checked by the caller.
bool isHex(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

}  // namespace

// Turns one page of tunnels into records and drops the deleted ones. The account id comes from the
// caller because tunnelJSON reads none from the row.
Result<std::vector<cfTunnel>> parseCFTunnels(std::string_view result,
                                             const std::string& accountID) {
    std::vector<tunnelJSON> raw;
    if (auto err = json::decode(result, raw)) return *err;
    std::vector<cfTunnel> out;
    out.reserve(raw.size());
    for (auto& t : raw) {
        if (!t.DeletedAt.isZero()) continue;  // deleted: never shown
        cfTunnel tunnel;
        tunnel.ID = cutName(t.ID);
        tunnel.Name = cutName(t.Name);
        tunnel.Account = accountID;
        tunnel.Status = cutName(t.Status);
        tunnel.ConfigSrc = cutName(t.ConfigSrc);
        tunnel.TunType = cutName(t.TunType);
        tunnel.CreatedAt = t.CreatedAt;
        tunnel.ConnsActiveAt = t.ConnsActiveAt;
        tunnel.ConnsInactiveAt = t.ConnsInactiveAt;
        out.push_back(std::move(tunnel));
    }
    return out;
}

Result<std::vector<cfTunnel>> cfListTunnels(const http::Client& client, const std::string& token,
                                            const std::string& accountID, std::string_view base,
                                            int* pages) {
    std::vector<cfTunnel> all;
    // eachPage does the paging and the callback only parses and appends. The callback captures by
    // reference, which holds because eachPage has finished with it before this function returns.
    auto err = eachPage(
        client, token, base,
        "/accounts/" + http::escapePathSegment(accountID) +
            "/cfd_tunnel?is_deleted=false&per_page=50",
        kCFMaxTunnelPages,
        [&](std::string_view result) -> Result<std::size_t> {
            auto tunnels = parseCFTunnels(result, accountID);
            if (!tunnels) return tunnels.error();
            all.insert(all.end(), std::make_move_iterator(tunnels->begin()),
                       std::make_move_iterator(tunnels->end()));
            // Moving the elements does not change the vector's size, so this is still the number
            // of tunnels parsed from the page.
            return tunnels->size();
        },
        pages);
    if (err) return *err;
    return all;
}

static bool decodeValue(json::Value v, cfTunnelConnection& c, std::string& err) {
    return json::decodeObject(
        v, err,
        {json::field("colo_name", c.ColoName),
         json::field("is_pending_reconnect", c.IsPendingReconnect),
         json::field("opened_at", c.OpenedAt), json::field("origin_ip", c.OriginIP),
         json::field("client_version", c.ClientVersion)});
}

// Decodes straight into the public record; the connections are read by the overload above.
static bool decodeValue(json::Value v, cfConnector& c, std::string& err) {
    return json::decodeObject(
        v, err,
        {json::field("id", c.ID), json::field("version", c.Version), json::field("arch", c.Arch),
         json::field("run_at", c.RunAt), json::field("conns", c.Connections)});
}

// The records are filled directly by the decoder, so their outside texts are cut afterwards, in
// place, for the connectors and each of their connections.
Result<std::vector<cfConnector>> parseCFConnectors(std::string_view result) {
    std::vector<cfConnector> out;
    if (auto err = json::decode(result, out)) return *err;
    for (cfConnector& c : out) {
        // Reading and writing the same string works because cutName returns a new string before
        // the assignment empties or replaces the old one.
        c.ID = cutName(c.ID);
        c.Version = cutName(c.Version);
        c.Arch = cutName(c.Arch);
        for (cfTunnelConnection& conn : c.Connections) {
            conn.ColoName = cutName(conn.ColoName);
            conn.OriginIP = cutName(conn.OriginIP);
            conn.ClientVersion = cutName(conn.ClientVersion);
        }
    }
    return out;
}

Result<std::vector<cfConnector>> cfTunnelConnectors(const http::Client& client,
                                                    const std::string& token,
                                                    const std::string& accountID,
                                                    const std::string& tunnelID,
                                                    std::string_view base) {
    auto r = cfDoAt(client, token, "GET", base, tunnelPath(accountID, tunnelID, "connections"));
    if (!r) return r.error();
    return parseCFConnectors(r->Result);
}

// Reads the ingress rules of one tunnel and keeps them in the order sent, which matters because
// cloudflared uses the first rule that matches. Host names are put in lower case here, as
// parseCFDnsRecords does with record names, so the two can be compared directly.
Result<std::vector<cfIngressRule>> parseCFTunnelConfiguration(std::string_view result) {
    tunnelConfigJSON raw;
    if (auto err = json::decode(result, raw)) return *err;
    std::vector<cfIngressRule> out;
    if (!raw.ConfigInfo) return out;  // not configured from the dashboard yet
    for (auto& rule : raw.ConfigInfo->Ingress)
        out.push_back({toLower(cutName(rule.Hostname)), cutName(rule.Path),
                       // The service is only shown, never fetched: kept as given, cut.
                       rule.Service.size() > 4 * kCFNameLimit
                           ? clipText(rule.Service, 4 * kCFNameLimit)
                           : std::move(rule.Service)});
    return out;
}

Result<std::vector<cfIngressRule>> cfTunnelConfiguration(const http::Client& client,
                                                         const std::string& token,
                                                         const std::string& accountID,
                                                         const std::string& tunnelID,
                                                         std::string_view base) {
    auto r = cfDoAt(client, token, "GET", base, tunnelPath(accountID, tunnelID, "configurations"));
    if (!r) return r.error();
    return parseCFTunnelConfiguration(r->Result);
}

// Finds the tunnel a DNS record points to, or returns empty text when the content is not a tunnel
// address. The suffix has 17 characters and an id 36, so only content of 53 characters can pass.
// Case is ignored on input and the id comes back in lower case.
std::string cfTunnelOfContent(std::string_view content) {
    constexpr std::string_view suffix = ".cfargotunnel.com";
    std::string lowered = toLower(content);
    if (!lowered.ends_with(suffix)) return "";
    // A view into the local lowered, which is why the return below makes a string of it.
    std::string_view id = std::string_view(lowered).substr(0, lowered.size() - suffix.size());
    // 8-4-4-4-12 hex digits
    if (id.size() != 36) return "";
    // The dashes follow the groups: 8, then 8+1+4 = 13, 18 and 23.
    for (std::size_t dash : {8u, 13u, 18u, 23u})
        if (id[dash] != '-') return "";
    // Start and length of each group, one past the dash before it. The lengths add up to 32
    // digits, and the four dashes make 36.
    for (auto [at, n] : {std::pair{0, 8}, {9, 4}, {14, 4}, {19, 4}, {24, 12}})
        if (!isHex(id.substr(at, n))) return "";
    return std::string(id);
}

Result<std::vector<cfDnsRecord>> parseCFDnsRecords(std::string_view result,
                                                   const std::string& zoneID) {
    std::vector<dnsRecordJSON> raw;
    if (auto err = json::decode(result, raw)) return *err;
    std::vector<cfDnsRecord> out;
    out.reserve(raw.size());
    for (auto& r : raw) {
        cfDnsRecord record;
        record.ID = cutName(r.ID);
        // A record that doesn't name its zone gets the one that was asked for.
        record.ZoneID = r.ZoneID.empty() ? zoneID : cutName(r.ZoneID);
        record.Name = toLower(cutName(r.Name));
        record.Type = cutName(r.Type);
        record.Content = cutName(r.Content);
        record.Proxied = r.Proxied;
        // Taken from record.Content because r.Content may have been moved away by cutName; it has
        // to stay below that assignment.
        record.TunnelID = cfTunnelOfContent(record.Content);
        out.push_back(std::move(record));
    }
    return out;
}

// The query is put in as written, so the caller escapes its values and leaves out the leading
// question mark. For zone Z, "type=CNAME" gives /zones/Z/dns_records?type=CNAME&per_page=100, and
// eachPage adds the page number.
Result<std::vector<cfDnsRecord>> cfListDnsRecords(const http::Client& client,
                                                  const std::string& token,
                                                  const std::string& zoneID,
                                                  const std::string& query, std::string_view base) {
    std::vector<cfDnsRecord> all;
    auto err = eachPage(
        client, token, base,
        "/zones/" + http::escapePathSegment(zoneID) + "/dns_records?" + query + "&per_page=100",
        kCFMaxDnsPages, [&](std::string_view result) -> Result<std::size_t> {
            auto records = parseCFDnsRecords(result, zoneID);
            if (!records) return records.error();
            all.insert(all.end(), std::make_move_iterator(records->begin()),
                       std::make_move_iterator(records->end()));
            return records->size();
        });
    if (err) return *err;
    return all;
}

// Asks the status page, which has its own base address and gets no token. Nothing is reported as
// an error: a failed request, a broken body and unreadable JSON all give a default record, so a
// caller cannot tell them apart.
cfPlatformStatus cfFetchPlatformStatus(const http::Client& client, std::string_view statusBase) {
    http::Request req;
    req.url = std::string(statusBase) + "/api/v2/status.json";
    auto resp = client.send(req, kCFStatusBodyLimit);
    if (!resp || resp->readError) return {};
    return parseCFPlatformStatus(resp->body);  // whatever the status code
}

// Copies the indicator and description as sent, neither checked nor shortened.
cfPlatformStatus parseCFPlatformStatus(std::string_view body) {
    statusPageJSON doc;
    if (json::decode(body, doc)) return {};
    return {doc.StatusInfo.Indicator, doc.StatusInfo.Description};
}

}  // namespace meshdeck

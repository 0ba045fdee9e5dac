#include "umami/fetch.h"

#include "platform/text.h"
#include "umami/client.h"
#include "umami/sites.h"

namespace meshdeck {

using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kTopPages = 8;
constexpr std::int64_t kTopReferrers = 5;

// A sign-in token the server refused: only then does a fresh sign-in help.
bool retryable(ErrorKind kind, const umamiConfig& cfg) {
    return kind == ErrorKind::unauthorized && !cfg.Username.empty() && !cfg.Password.empty() &&
           cfg.APIToken.empty() && cfg.APIKey.empty();
}

}  // namespace

umamiPass fetchUmamiWithToken(const http::Client& client, const umamiAPI& api,
                              const umamiConfig& cfg, umamiSnapshot snap) {
    ErrorKind errKind = ErrorKind::other;
    // FetchedAt is the common end of the three periods, so they all agree with the time the
    // snapshot carries; a snapshot without one is measured up to now.
    const Time end = snap.FetchedAt.isZero() ? now() : snap.FetchedAt;
    const std::string& id = cfg.WebsiteID;

    if (auto site = umamiGetWebsite(client, api, id)) {
        snap.WebsiteName = site->Name;
        snap.WebsiteDomain = site->Domain;
        snap.Err.clear();
    } else if (snap.Err.empty()) {
        // An Err that came in is kept, and errKind then stays "other". A caller that tries again
        // must therefore empty Err first, or a second refusal here goes unreported.
        snap.Err = "website: " + site.errorText();
        errKind = site.error().kind;
    }

    // With an end of 09:30 on 10 May in Shanghai, today starts at 00:00 on 10 May, the 24 hours at
    // 09:30 on 9 May and the 7 days (168 hours) at 09:30 on 3 May.
    struct Period {
        umamiPeriodStats* target;
        Time start;
    } periods[] = {
        {&snap.Today, startOfDay(end, shanghai())},
        {&snap.Last24h, addDuration(end, -24h)},
        {&snap.Last7d, addDuration(end, -168h)},
    };
    std::optional<Error> statsErr;
    for (const auto& p : periods) {
        if (auto stats = umamiGetStats(client, api, id, p.start, end))
            *p.target = *stats;
        else
            statsErr = stats.error();  // the last failure is the one reported
    }
    // The pass stops only when a period failed and none has page views. If the 7 days fail but
    // today has 12 views, it goes on and that failure is not put in Err.
    if (statsErr && snap.Today.Pageviews == 0 && snap.Last24h.Pageviews == 0 &&
        snap.Last7d.Pageviews == 0) {
        snap.Err = "stats: " + statsErr->text;
        return {std::move(snap), statsErr->kind};
    }

    // From here on a failed call leaves its field as it came in and changes neither Err nor
    // errKind.
    if (auto active = umamiGetActive(client, api, id)) snap.Active = *active;
    const Time weekAgo = addDuration(end, -168h);
    if (auto pages = umamiGetMetrics(client, api, id, kTopPages, weekAgo, end, {"path", "url"}))
        snap.TopPages = std::move(*pages);
    if (auto daily = umamiGetDaily(client, api, id, end)) snap.Daily = std::move(*daily);
    if (auto refs = umamiGetMetrics(client, api, id, kTopReferrers, weekAgo, end, {"referrer"}))
        snap.TopReferrers = std::move(*refs);
    if (snap.WebsiteName.empty() && snap.WebsiteDomain.empty())
        snap.WebsiteName = kDefaultWebsiteName;
    return {std::move(snap), errKind};
}

namespace {

// Several websites: the calls paced, each poll's part of them; a refused sign-in token once
// signed in again, as for one website.
umamiSnapshot fetchSeveral(const http::Client& client, const umamiConfig& cfg,
                           const umamiWebsites& which, umamiSitesState& state, umamiSnapshot snap,
                           umamiToken token) {
    auto pass = [&](const umamiToken& t) {
        umamiPass p{snap, ErrorKind::other};
        umamiAPI api = umamiAPIFor(cfg, t);
        api.pace = [&state] { state.pacer.beforeCall(); };
        p.snapshot.AuthSource = t.source;
        p.errKind = fetchUmamiSites(client, api, which, state, p.snapshot);
        p.snapshot.CredentialsRefused = p.errKind == ErrorKind::unauthorized;
        return p;
    };
    umamiPass first = pass(token);
    if (retryable(first.errKind, cfg)) {  // once, never twice
        umamiClearCachedToken();
        state.pacer.beforeCall();  // the sign-in is a call too
        if (auto again = umamiResolveToken(client, cfg)) return pass(*again).snapshot;
    }
    return std::move(first.snapshot);
}

// One reading with the configuration given.
umamiSnapshot readUmami(umamiSnapshot snap, const umamiConfig& cfg,
                        std::chrono::milliseconds requestLimit, umamiSitesState* sites) {
    snap.BaseURL = cfg.BaseURL;
    snap.WebsiteID = cfg.WebsiteID;
    snap.FileWarning = cfg.FileWarning;
    snap.CredentialsFrom = cfg.AuthSource;
    if (!hasAuth(cfg)) {
        snap.MissingAuth = true;
        snap.KeyringNote = cfg.KeyringNote;
        snap.Err = std::string(kUmamiNotConfiguredText);
        return snap;
    }
    const umamiWebsites which = parseWebsites(cfg.WebsiteID);
    // An id that names no website is said before anything is asked, the sign-in included.
    for (const std::string& id : which.ids)
        if (std::string problem = umamiWebsiteIDProblem(id); !problem.empty()) {
            snap.Err = std::move(problem);
            snap.Several = which.several();
            return snap;
        }
    http::Client client(requestLimit);
    umamiSitesState once;  // a fetch of its own (a check): everything read now
    umamiSitesState& state = sites ? *sites : once;
    if (which.several()) state.pacer.beforeCall();  // a sign-in is a call
    auto resolved = umamiResolveToken(client, cfg);
    if (!resolved) {
        snap.Err = "auth: " + resolved.errorText();
        snap.CredentialsRefused = resolved.error().kind == ErrorKind::unauthorized;
        snap.AuthSource = cfg.AuthSource;
        snap.Several = which.several();
        return snap;
    }
    snap.AuthSource = resolved->source;
    if (which.several()) return fetchSeveral(client, cfg, which, state, std::move(snap), *resolved);
    umamiPass pass = fetchUmamiWithToken(client, umamiAPIFor(cfg, *resolved), cfg, std::move(snap));

    if (retryable(pass.errKind, cfg)) {  // once, never twice
        umamiClearCachedToken();
        if (auto again = umamiResolveToken(client, cfg)) {
            pass.snapshot.Err.clear();
            pass.snapshot.AuthSource = again->source;
            pass = fetchUmamiWithToken(client, umamiAPIFor(cfg, *again), cfg,
                                       std::move(pass.snapshot));
        }
    }
    pass.snapshot.CredentialsRefused = pass.errKind == ErrorKind::unauthorized;
    return std::move(pass.snapshot);
}

}  // namespace

umamiSnapshot fetchUmamiWithLimit(const credentialChain& credentials,
                                  std::chrono::milliseconds requestLimit,
                                  umamiSitesState* sites) {
    umamiSnapshot snap;
    snap.FetchedAt = now();
    const umamiConfig cfg = loadUmamiConfig(credentials);
    snap = readUmami(std::move(snap), cfg, requestLimit, sites);
    // The server's words may quote back what the requests carried (an error page, a proxy
    // echoing the sign-in): masked here, where the credentials are known, before anything
    // shows, logs or exports them.
    const std::string signedIn = umamiCachedSignIn(cfg);
    auto mask = [&](std::string& text) {
        text = maskSecrets(text, {cfg.Password, cfg.APIKey, cfg.APIToken, signedIn});
    };
    mask(snap.Err);
    for (umamiSiteReading& site : snap.Sites) mask(site.Err);
    return snap;
}

umamiSnapshot fetchUmami(const credentialChain& credentials, umamiSitesState* sites) {
    return fetchUmamiWithLimit(credentials, kUmamiRequestLimit, sites);
}

}  // namespace meshdeck

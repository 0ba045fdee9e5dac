/*
 * Polls several analytics websites into one snapshot. fetchUmamiSites renews the listing when it
 * is due, reads the websites left unread the longest, builds rows and sums from the readings kept
 * in umamiSitesState, and last adds the detail of the open website. The state has to live from one
 * poll to the next, as the turn-taking and the reuse of the listing rest on it. Its mutex guards
 * the opened id alone, so polls that share a state must not overlap.
 */
#include "umami/sites.h"

#include <algorithm>

#include "platform/text.h"
#include "umami/card.h"
#include "umami/countries.h"
#include "umami/fetch.h"

namespace meshdeck {

using namespace std::chrono_literals;

// Only a lone "*" asks for every website; inside a list it is taken as an id. " a, b,,a" gives the
// ids a and b in that order, and an empty setting gives none.
umamiWebsites parseWebsites(std::string_view setting) {
    umamiWebsites w;
    setting = trimSpace(setting);
    if (setting == "*") {
        w.all = true;
        return w;
    }
    while (!setting.empty()) {
        const auto comma = setting.find(',');
        const std::string_view id = trimSpace(setting.substr(0, comma));
        // A repeated id would be listed twice, and its figures would enter the sums twice.
        if (!id.empty() && std::find(w.ids.begin(), w.ids.end(), id) == w.ids.end())
            w.ids.emplace_back(id);
        setting = comma == setting.npos ? std::string_view{} : setting.substr(comma + 1);
    }
    return w;
}

umamiCallPacer::umamiCallPacer(int limit, clock::duration window, seams s)
    : limit_(limit), window_(window), seams_(std::move(s)) {}

// The lock is held through the sleep, so other callers queue behind the one that waits. With 45
// calls allowed in 15 s and all of them made at once, a call 4 s later sleeps 11 s, then reads the
// clock again before it takes its place.
void umamiCallPacer::beforeCall() {
    std::lock_guard lock(mu_);
    while (true) {
        const auto at = seams_.now();
        while (!calls_.empty() && at - calls_.front() >= window_) calls_.pop_front();
        if (static_cast<int>(calls_.size()) < limit_) {
            calls_.push_back(at);
            return;
        }
        // The deque is full here, so front() exists as long as the limit is at least one. The wait
        // is above zero because calls as old as the window were dropped just before.
        seams_.sleep(calls_.front() + window_ - at);  // until the oldest leaves the window
    }
}

void umamiSitesState::open(std::string id) {
    std::lock_guard lock(mu_);
    open_ = std::move(id);
}

// Returns a copy, so the poll's value stays as it was when the window's thread opens another
// website.
std::string umamiSitesState::opened() const {
    std::lock_guard lock(mu_);
    return open_;
}

namespace {

constexpr std::int64_t kTopPages = 8, kTopFive = 5;

// The calls a poll may spend: what the pacer allows over the period, less the listing's, the
// sign-in's and the open website's.
int sitesPerPoll() {
    // With a period of 60 s this is 45 × 4 = 180 calls; less 10, and at 3 a website, that leaves
    // 56 websites a poll.
    const auto calls = kUmamiCallLimit * (kUmamiPeriod / kUmamiCallWindow);
    return static_cast<int>((calls - 10) / kUmamiCallsPerSite);
}

// The websites the setting names, with the names and domains the listing gives; read again
// every 10 minutes. A list of ids asks each one's website; "*" lists them all.
std::optional<Error> listWebsites(const http::Client& client, const umamiAPI& api,
                                        const umamiWebsites& which, const std::string& setting,
                                        umamiSitesState& state, const Time& at) {
    // The setting is compared too, so a changed one is listed at once. A failed "*" listing
    // returns before listedAt is set, which keeps the old listing and tries again at the next
    // poll.
    if (state.listedFor == setting && !state.listedAt.isZero() &&
        elapsed(state.listedAt, at) < kUmamiListEvery)
        return std::nullopt;
    std::vector<umamiSite> sites;
    if (which.all) {
        auto all = umamiListAllWebsites(client, api);
        if (!all) return Error{"websites: " + all.errorText(), all.error().kind};
        sites = std::move(*all);
    } else {
        for (const std::string& id : which.ids) {
            // An id whose website call fails stays in the listing with a blank name and domain, so
            // its figures are still read.
            umamiSite s{id, "", ""};
            if (auto site = umamiGetWebsite(client, api, id)) {
                s.Name = site->Name;
                s.Domain = site->Domain;
            } else {
                state.readings[id].Err = "website: " + site.errorText();
            }
            sites.push_back(std::move(s));
        }
    }
    state.listed = std::move(sites);
    state.listedAt = at;
    state.listedFor = setting;
    return std::nullopt;
}

// Answers the kind of the failure that left the website without its figures, if one did.
std::optional<ErrorKind> readSite(const http::Client& client, const umamiAPI& api,
                                  const umamiSite& site, umamiSiteReading& r, const Time& end) {
    r.ID = site.ID;
    r.Name = site.Name;
    r.Domain = site.Domain;
    r.Err.clear();
    // The three fetches in this function are what kUmamiCallsPerSite counts; adding one means
    // raising it, or a poll outspends its share. Today's figures decide success, and when they
    // fail the earlier ones stay in the row.
    if (auto today = umamiGetStats(client, api, site.ID, startOfDay(end, shanghai()), end)) {
        r.Today = *today;
    } else {
        r.Err = "stats: " + today.errorText();
        // Stamped on failure as well, so a failing website goes to the back of the queue and can't
        // keep the others from their turn.
        r.UpdatedAt = end;
        return today.error().kind;
    }
    if (auto week = umamiGetComparedStats(client, api, site.ID, addDuration(end, -168h), end)) {
        r.Last7d = week->now;
        // Reset when the server gives no comparison, so an old week isn't set against new figures.
        r.Prev7d = week->before ? std::optional(week->before->Pageviews) : std::nullopt;
    }
    if (auto active = umamiGetActive(client, api, site.ID)) r.Active = *active;
    r.UpdatedAt = end;
    return std::nullopt;
}

// What the open website's screen shows beyond its row: its week and the week before, top
// pages, days, referrers and countries.
void readOpenSite(const http::Client& client, const umamiAPI& api, const std::string& id,
                  umamiSnapshot& snap) {
    const Time end = snap.FetchedAt;
    const Time weekAgo = addDuration(end, -168h);
    snap.OpenSite = id;
    // Each list here is optional: a failed call leaves its part of the snapshot as it was and
    // doesn't fail the poll.
    if (auto pages = umamiGetMetrics(client, api, id, kTopPages, weekAgo, end, {"path", "url"}))
        snap.TopPages = std::move(*pages);
    if (auto daily = umamiGetDaily(client, api, id, end)) snap.Daily = std::move(*daily);
    if (auto refs = umamiGetMetrics(client, api, id, kTopFive, weekAgo, end, {"referrer"})) {
        for (auto& m : *refs)
            if (m.Label == "(none)") m.Label = "(direct)";  // no referrer: typed or bookmarked
        snap.TopReferrers = std::move(*refs);
    }
    if (auto countries = umamiGetMetrics(client, api, id, kTopFive, weekAgo, end, {"country"})) {
        for (auto& m : *countries) m.Label = countryName(m.Label == "(none)" ? "" : m.Label);
        snap.TopCountries = std::move(*countries);
    }
}

}  // namespace

ErrorKind fetchUmamiSites(const http::Client& client, const umamiAPI& api,
                          const umamiWebsites& which, umamiSitesState& state, umamiSnapshot& snap) {
    snap.Several = true;
    const Time at = snap.FetchedAt;
    // The setting's text decides whether the listing is reused, so `which` must be parsed from
    // this same WebsiteID. A failed listing ends the poll only when no earlier one is there to go
    // on with.
    if (auto err = listWebsites(client, api, which, snap.WebsiteID, state, at);
        err && state.listed.empty()) {
        snap.Err = err->text;
        return err->kind;
    }
    // The longest unread first, as many as the period allows; those not read this time keep
    // their last reading.
    std::vector<const umamiSite*> due;
    // These pointers reach into state.listed, which must not change until the reading loop is
    // done.
    for (const umamiSite& s : state.listed) due.push_back(&s);
    std::stable_sort(due.begin(), due.end(), [&](const umamiSite* a, const umamiSite* b) {
        // Positive when a was read before b. Equal times keep the listing's order, as the sort is
        // stable.
        return elapsed(state.readings[a->ID].UpdatedAt, state.readings[b->ID].UpdatedAt).count() > 0;
    });
    const std::size_t perPoll = static_cast<std::size_t>(sitesPerPoll());
    snap.PartlyRefreshed = due.size() > perPoll;
    // With 56 a poll and 100 listed, 56 are read now and the other 44 lead the next poll.
    if (due.size() > perPoll) due.resize(perPoll);
    std::size_t failed = 0;
    std::string firstErr;
    ErrorKind firstKind = ErrorKind::other;
    for (const umamiSite* s : due) {
        umamiSiteReading& r = state.readings[s->ID];
        // `failed` rises only when a kind came back, and the first failure's text and kind are the
        // ones kept for the snapshot.
        if (auto kind = readSite(client, api, *s, r, at); kind && ++failed == 1) {
            firstErr = r.Err;
            firstKind = *kind;
        }
    }
    // Websites no longer listed are forgotten.
    std::erase_if(state.readings, [&](const auto& kv) {
        return std::none_of(state.listed.begin(), state.listed.end(),
                            [&](const umamiSite& s) { return s.ID == kv.first; });
    });
    // The sums take in every listed website, including those not read this time, whose last
    // figures stand in.
    for (const umamiSite& s : state.listed) {
        const umamiSiteReading& r = state.readings[s.ID];
        snap.Sites.push_back(r);
        addStats(snap.Today, r.Today);
        addStats(snap.Last7d, r.Last7d);
        snap.Active = addCounts(snap.Active, r.Active);
    }
    std::stable_sort(snap.Sites.begin(), snap.Sites.end(),
                     [](const umamiSiteReading& a, const umamiSiteReading& b) {
                         return a.Today.Pageviews > b.Today.Pageviews;
                     });
    // The API itself failed when not one website answered.
    if (!due.empty() && failed == due.size()) {
        // One website that answers is enough for the poll to succeed. When none does, the rows and
        // sums are already filled from earlier readings, so the snapshot carries them beside the
        // error.
        snap.Err = firstErr;
        return firstKind;
    }
    const std::string open = state.opened();
    if (!open.empty())
        for (const umamiSiteReading& r : snap.Sites)
            if (r.ID == open) {
                // Reached only when the open website is among the rows. readOpenSite must leave
                // snap.Sites alone, because r refers into it and is read afterwards.
                readOpenSite(client, api, open, snap);
                snap.Prev7d = r.Prev7d;
            }
    // The kind alone doesn't tell success from failure; both failing returns above fill snap.Err
    // first.
    return ErrorKind::other;
}

}  // namespace meshdeck

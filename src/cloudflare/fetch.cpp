#include "cloudflare/fetch.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>
#include <thread>

#include "cloudflare/card.h"
#include "cloudflare/client.h"
#include "config/envfile.h"
#include "config/secrets.h"
#include "config/settings.h"
#include "platform/text.h"

namespace meshdeck {

bool cfSavedFromWindow() { return readSettings()[kCFTokenSaved] == kInKeyring; }

cfToken loadCloudflareToken(const credentialChain& credentials) {
    for (std::string_view name : kCloudflareTokenVariables) {
        const char* v = std::getenv(std::string(name).c_str());
        std::string_view token = trimSpace(v ? v : "");
        if (!token.empty()) return {std::string(token), std::string(name), ""};
    }
    std::string path = cloudflareConfigPath();
    auto token = readTokenFromEnvFile(path);
    if (token && !token->empty()) return {*token, path, ""};
    // A missing or unreadable file is no token: then the one saved from the window, if
    // one was (the keyring is not asked, nor its library loaded, for nothing).
    if (cfSavedFromWindow()) {
        auto saved = credentials.saved(std::string(kCFTokenKey));
        if (saved.status == SecretStore::Status::found && !trimSpace(saved.value).empty())
            return {std::string(trimSpace(saved.value)), std::string(kKeyringSource), ""};
        return {"", "", credentialChain::unavailableNote(saved)};
    }
    return {};
}

namespace {

// Requests in a window at most, `every` apart: ⌈window / every⌉.
std::int64_t inWindow(std::chrono::seconds every) {
    return (cfPacing::kWindow.count() + every.count() - 1) / every.count();
}

// What the window's budget leaves for zone pages beside the calls of each poll.
std::int64_t forPages(std::chrono::seconds period) {
    return cfPacing::kBudget -
           (cfPacing::kCallsEachPoll + cfPacing::kCertificatesEachPoll +
            cfPacing::kTunnelPagesEachPoll + cfPacing::kConnectorsEachPoll +
            cfPacing::kRoutesEachPoll) *
               inWindow(period);
}

// ⌈n / each⌉, at least 1.
int pollsFor(int n, int each) {
    return std::max(1, (n + each - 1) / each);
}

}  // namespace

std::chrono::seconds cfPacing::zoneEvery(int pages, std::chrono::seconds period) {
    pages = std::max(pages, 1);
    if (pages > forPages(period)) {  // spread out: as long as the listing takes, in polls
        const auto takes = std::chrono::duration_cast<std::chrono::seconds>(
            pageGap(pages, period) * pages);
        return ((takes + period - std::chrono::seconds(1)) / period) * period;
    }
    std::chrono::seconds every = period;
    while (pages * inWindow(every) > forPages(period)) every += period;
    return every;
}

std::chrono::seconds cfPacing::tunnelEvery(int tunnels, int pages, std::chrono::seconds period) {
    return period * std::max(pollsFor(tunnels, kConnectorsEachPoll),
                             pollsFor(pages, kTunnelPagesEachPoll));
}

std::chrono::milliseconds cfPacing::pageGap(int pages, std::chrono::seconds period) {
    if (pages <= forPages(period)) return std::chrono::milliseconds{0};
    return std::chrono::duration_cast<std::chrono::milliseconds>(kWindow) / forPages(period) +
           std::chrono::milliseconds{1};
}

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kFirstWait = 60s, kLongestWait = 3600s;

// A rate-limited answer: the last reading stays, with when the next try is. It keeps its
// own time, so that its age shows and it turns stale as any reading does.
cfSnapshot waitedOut(cfSnapshot s, const Time& until) {
    s.RateLimitedUntil = until;
    return s;
}

// The API refused the token, or the token may not read this.
bool refusedToken(const Error& e) {
    return e.kind == ErrorKind::unauthorized || e.kind == ErrorKind::forbidden;
}

}  // namespace

cfSnapshot fetchCloudflareAt(const credentialChain& credentials, std::string_view apiBase,
                             std::string_view statusBase, std::chrono::milliseconds requestLimit,
                             cfPacing* pacing) {
    cfSnapshot s;
    s.FetchedAt = now();
    const cfToken found = loadCloudflareToken(credentials);
    const std::string& token = found.token;  // a reference the reading's lambda can take
    if (token.empty()) {
        s.MissingToken = true;
        s.Err = std::string(kCFNotConfiguredText);
        s.KeyringNote = found.keyringNote;
        return s;
    }
    s.TokenSource = found.source;
    if (found.source == cloudflareConfigPath()) s.FileWarning = exposedFileWarning(found.source);
    if (hasControlChar(token)) {  // it would break the header line it goes into
        s.Err = "Cloudflare API: " + controlCharText(found.source);
        s.TokenRefused = true;
        return s;
    }
    // The servers' words may quote the token back (an error page, a proxy that echoes the
    // request): masked here, where the token is known, before anything shows, logs or
    // exports them.
    auto read = [&]() -> cfSnapshot {
        // Asked to wait: nothing is sent until then.
        if (pacing && pacing->last_ && elapsed(s.FetchedAt, pacing->waitUntil_).count() > 0)
            return waitedOut(*pacing->last_, pacing->waitUntil_);
        http::Client client(requestLimit);  // one connection for the fetch's requests
        // A 429 anywhere: the wait it asks for, and the last reading (none yet: the error).
        auto rateLimited = [&](const Error& e, std::string stage) -> std::optional<cfSnapshot> {
            if (e.kind != ErrorKind::rateLimited || !pacing) return std::nullopt;
            std::chrono::seconds wait{e.retryAfter};  // as asked, else 60 s doubling on repeats
            if (e.retryAfter <= 0)
                wait = pacing->wait_ = pacing->wait_.count() == 0
                                           ? kFirstWait
                                           : std::min(kLongestWait, 2 * pacing->wait_);
            pacing->waitUntil_ = addDuration(s.FetchedAt, wait);
            if (!pacing->last_) {
                s.Err = stage + e.text;
                s.RateLimitedUntil = pacing->waitUntil_;
                return s;
            }
            return waitedOut(*pacing->last_, pacing->waitUntil_);
        };

        if (auto user = cfGetUser(client, token, apiBase)) {  // a failure here is silent
            s.UserEmail = user->Email;
            s.UserID = user->ID;
        } else if (auto waited = rateLimited(user.error(), "Cloudflare API: ")) {
            return *waited;
        }
        if (auto accounts = cfListAccounts(client, token, apiBase); !accounts) {
            if (auto waited = rateLimited(accounts.error(), "Cloudflare API: ")) return *waited;
            s.Err = "Cloudflare API: " + accounts.errorText();
            s.TokenRefused = refusedToken(accounts.error());
        } else {
            s.Accounts = std::move(*accounts);
            const bool due = !pacing || !pacing->last_ || pacing->last_->ZonesListedAt.isZero() ||
                             elapsed(pacing->nextListing_, s.FetchedAt).count() >= 0;
            if (!due) {  // the last listing, until the next is due
                s.Zones = pacing->last_->Zones;
                s.ZonePages = pacing->last_->ZonePages;
                s.ZonesListedAt = pacing->last_->ZonesListedAt;
            } else if (auto zones =
                           cfListZonesAt(client, token, apiBase, &s.ZonePages, [](int total) {
                               // A listing larger than the budget allows at once is spread out.
                               std::this_thread::sleep_for(cfPacing::pageGap(total, kCFPeriod));
                           })) {
                s.Zones = std::move(*zones);
                s.ZonesListedAt = s.FetchedAt;
            } else if (auto waited = rateLimited(zones.error(), "zones: ")) {
                return *waited;
            } else {
                s.Err = "zones: " + zones.errorText();
                s.TokenRefused = refusedToken(zones.error());
            }
            if (!s.Accounts.empty()) {
                auto workers = cfListWorkers(client, token, s.Accounts.front().ID, apiBase);
                if (workers) {
                    s.Workers = std::move(workers->IDs);
                    s.WorkerCount = workers->Count;
                } else if (auto waited = rateLimited(workers.error(), "workers: ")) {
                    return *waited;
                } else if (s.Err.empty()) {
                    s.Err = "workers: " + workers.errorText() + " (need Workers Scripts Read)";
                }
            }
        }
        if (!s.Accounts.empty()) readExpiries(client, token, apiBase, s, pacing);
        if (!s.Accounts.empty()) readTunnels(client, token, apiBase, s, pacing);
        auto platform = cfFetchPlatformStatus(client, statusBase);
        s.StatusInd = std::move(platform.Indicator);
        s.StatusDesc = std::move(platform.Description);
        if (pacing) {
            const auto every = cfPacing::zoneEvery(s.ZonePages, kCFPeriod);
            s.ZoneEvery = every > kCFPeriod ? every : std::chrono::seconds{0};
            if (s.ZonesListedAt == s.FetchedAt)
                // A little early, so that a poll a moment short of the period still lists.
                pacing->nextListing_ = addDuration(s.FetchedAt, every - 2s);
            pacing->wait_ = std::chrono::seconds{0};  // answered: a later limit starts afresh
            if (s.Err.empty()) pacing->last_ = s;
        }
        return s;
    };
    cfSnapshot out = read();
    out.Err = maskSecrets(out.Err, {token});
    return out;
}

namespace {

// Whether something due at `dueAt` (zero: at once) is due at `at`.
bool isDue(const Time& dueAt, const Time& at) {
    return dueAt.isZero() || elapsed(dueAt, at).count() >= 0;
}

std::string counted(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The registrar's line: what the token may not read, and the rows left out.
std::string registrarNote(bool denied, std::int64_t skipped) {
    std::string note = denied ? std::string(kCFRegistrarDenied) : "";
    if (skipped <= 0) return note;
    return (note.empty() ? "" : note + " · ") +
           "registrations: " + counted(static_cast<std::size_t>(skipped), "row", "rows") +
           " not read (malformed, or dated outside 1970–9999)";
}

// One line for every date left out as implausible, said once however many polls read it.
std::string datesNote(bool token, std::size_t certificates) {
    std::string what = token ? "the API token's expiry" : "";
    if (certificates > 0)
        what += (what.empty() ? "" : ", ") + counted(certificates, "certificate", "certificates");
    return what.empty() ? "" : std::string(kCFDatesLeftOut) + what;
}

}  // namespace

void readExpiries(const http::Client& client, const std::string& token, std::string_view apiBase,
                  cfSnapshot& s, cfPacing* pacing) {
    cfPacing once;  // without a poller's pacing, everything is read now
    cfPacing& p = pacing ? *pacing : once;
    const Time at = s.FetchedAt;
    if (isDue(p.tokenDueAt_, at))
        if (auto info = cfVerifyToken(client, token, apiBase)) {  // else: at the next poll
            // Year 0 is no expiry anything could have: left out, and said.
            p.tokenOutOfRange_ = !info->ExpiresOn.isZero() && !plausibleTime(info->ExpiresOn);
            p.tokenExpiresOn_ = p.tokenOutOfRange_ ? Time{} : info->ExpiresOn;
            p.tokenDueAt_ = addDuration(at, kCFTokenEvery);
        }
    if (isDue(p.registrarDueAt_, at)) {
        std::vector<cfRegistration> all;
        bool denied = false, failed = false;
        std::int64_t skipped = 0;
        for (const cfAccount& account : s.Accounts) {
            auto domains = cfListRegistrations(client, token, account.ID, apiBase);
            if (domains) {
                std::move(domains->Domains.begin(), domains->Domains.end(),
                          std::back_inserter(all));
                skipped += domains->Skipped;
            } else if (domains.error().kind == ErrorKind::forbidden) {
                denied = true;
            } else {
                failed = true;
                break;
            }
        }
        if (failed) {  // kept as it was
            p.registrarDueAt_ = addDuration(at, kCFRetryAfterFailure);
        } else {
            p.registrations_ = std::move(all);
            p.registrarNote_ = registrarNote(denied, skipped);
            p.registrarDueAt_ = addDuration(at, kCFRegistrarEvery);
        }
    }
    s.TokenExpiresOn = p.tokenExpiresOn_;
    s.Registrations = p.registrations_;
    s.RegistrarNote = p.registrarNote_;
    s.DatesNote = datesNote(p.tokenOutOfRange_, 0);
    if (pacing) readCertificates(client, token, apiBase, s, *pacing);
}

namespace {

// The active zones due for a read of their certificates, those never read first, then the
// longest unread; at most a poll's worth.
std::vector<const cfZone*> certificatesDue(const cfSnapshot& s,
                                           const std::map<std::string, keptExpiry>& known) {
    std::vector<std::pair<Time, const cfZone*>> due;
    for (const cfZone& z : s.Zones) {
        if (z.Status != "active" || z.Paused || z.ID.empty()) continue;
        auto read = known.find(z.ID);
        if (read == known.end()) {
            due.emplace_back(Time{}, &z);
        } else if (isDue(read->second.dueAt, s.FetchedAt)) {
            due.emplace_back(read->second.readAt, &z);
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return elapsed(a.first, b.first).count() > 0;
    });
    std::vector<const cfZone*> out;
    for (const auto& [readAt, zone] : due) {
        if (out.size() == cfPacing::kCertificatesEachPoll) break;
        out.push_back(zone);
    }
    return out;
}

}  // namespace

void readCertificates(const http::Client& client, const std::string& token,
                      std::string_view apiBase, cfSnapshot& s, cfPacing& p) {
    const Time at = s.FetchedAt;
    const auto& source = p.certificateSource_;
    if (!p.certificatesLoaded_) {  // what an earlier run read, once the keeper is ready
        auto kept = source.kept ? source.kept->kept(expiryKind::certificate)
                                : std::optional<std::vector<keptExpiry>>(std::vector<keptExpiry>{});
        if (kept) {
            for (keptExpiry& read : *kept) p.certificates_[read.key] = std::move(read);
            p.certificatesLoaded_ = true;
        }
    }
    if (p.certificatesLoaded_ && source.readsLive && isDue(p.certificatesDeniedUntil_, at)) {
        p.certificatesDeniedUntil_ = {};
        p.certificatesNote_.clear();
        bool first = true;
        for (const cfZone* zone : certificatesDue(s, p.certificates_)) {
            if (!first) std::this_thread::sleep_for(p.certificateGap);  // one a second
            first = false;
            int outOfRange = 0;
            auto expires = cfCertificateExpiry(client, token, zone->ID, apiBase, &outOfRange);
            if (!expires && expires.error().kind == ErrorKind::forbidden) {
                p.certificatesDeniedUntil_ = addDuration(at, kCFCertificatesEvery);
                p.certificatesNote_ = std::string(kCFCertificatesDenied);
                break;
            }
            keptExpiry& read = p.certificates_[zone->ID];
            read.key = zone->ID;
            read.name = zone->Name;
            if (expires) {
                if (outOfRange > 0)
                    p.certificatesOutOfRange_.insert(zone->ID);
                else
                    p.certificatesOutOfRange_.erase(zone->ID);
                read.at = *expires;
                read.readAt = at;
                read.dueAt = addDuration(at, kCFCertificatesEvery);
            } else {
                read.dueAt = addDuration(at, kCFRetryAfterFailure);
            }
            if (source.kept) source.kept->keep(expiryKind::certificate, read);
        }
    }
    // Zones no longer listed are forgotten, when a listing has just said so (not while it
    // fails, nor between listings).
    if (p.certificatesLoaded_ && s.ZonesListedAt == at && !at.isZero()) {
        std::set<std::string_view> listed;
        for (const cfZone& z : s.Zones) listed.insert(z.ID);
        std::vector<std::string> gone;
        for (const auto& [id, read] : p.certificates_)
            if (!listed.contains(id)) gone.push_back(id);
        for (const std::string& id : gone) {
            p.certificates_.erase(id);
            p.certificatesOutOfRange_.erase(id);
        }
        if (!gone.empty() && source.kept) source.kept->forget(expiryKind::certificate, gone);
    }
    s.CertificatesNote = p.certificatesNote_;
    s.DatesNote = datesNote(p.tokenOutOfRange_, p.certificatesOutOfRange_.size());
    for (const auto& [id, read] : p.certificates_)
        if (!read.at.isZero()) s.Certificates.push_back({id, read.name, read.at});
}

cfSnapshot fetchCloudflare(const credentialChain& credentials, cfPacing* pacing) {
    return fetchCloudflareAt(credentials, kCFAPIBase, kCFStatusBase, kCFRequestLimit, pacing);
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

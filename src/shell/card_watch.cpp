#include "shell/card_watch.h"

#include "cloudflare/card.h"
#include "platform/text.h"
#include "tailscale/serve.h"
#include "verdict/freshness.h"
#include "views/history.h"

namespace meshdeck {

using namespace std::chrono_literals;

namespace {

// Failed, attention or stale: what a recovery ends.
bool inTrouble(const serviceStatus& card) {
    return isIncident(card.tone) || isDown(card);
}

// Keeps when the card went from healthy or unknown into trouble; when it comes back
// healthy, its notice says how long that lasted ("back after 2 min 15 s").
void noteTrouble(std::optional<Time>& since, const std::optional<serviceStatus>& before,
                 const serviceStatus& after, std::optional<notice>& message, const Time& at) {
    const bool was = before && inTrouble(*before), is = inTrouble(after);
    if (is && !was) since = at;
    if (!is && was && since && after.tone == toneOK && message) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed(*since, at));
        message->body += (message->body.empty() ? "" : "\n") + std::string("back after ") +
                         spanText(std::max<Millis>(ms.count(), 1000));
    }
    if (!is) since.reset();
}

}  // namespace

void cardWatch::review(ui::WindowHost* window) {
    const Time at = now();
    if (mutedUntil_ && !muted(at)) mute(std::nullopt);  // the mute has run out
    std::vector<std::shared_ptr<const verdict>> latest;
    cardStatuses cards;
    for (monitor* m : services_.all()) {
        latest.push_back(m->latest());
        cards.push_back(statusOf(*latest.back(), at, since_));
    }
    reviewWatched(services_.tailscale.snapshot());
    reviewServing(services_.tailscale.snapshot());
    reviewTunnels(services_.cloudflare.snapshot());
    bool changed = false;
    for (std::size_t i = 0; i < latest.size(); ++i) {
        const Service service = latest[i]->service;
        if (latest[i]->fetchedAt.isZero()) continue;  // nothing stored yet: nothing to tell
        changed |= seen_[i] != cards[i];
        auto message = noticeFor(moduleOf(service).name, seen_[i], cards[i]);
        noteTrouble(troubleSince_[i], seen_[i], cards[i], message, at);
        seen_[i] = cards[i];
        if (message && desktop_.notify && !muted(at)) desktop_.notify(service, *message);
        remind(service, cards[i], at);
    }
    cards_ = cards;
    if (changed && desktop_.showCards) desktop_.showCards(cards);
    reviewExpiries(latest, at);
    reviewWays(latest, at);
    if (!window) return;
    // No per-second ticking: the window wakes when the next reading turns stale, or the
    // mute runs out.
    std::vector<std::pair<Time, std::chrono::seconds>> ageing;  // a live stream's never stales
    for (const auto& v : latest)
        if (!v->live) ageing.emplace_back(v->fetchedAt, v->period);
    auto next = nextStaleDeadline(ageing, at, since_);
    if (mutedUntil_ && (!next || elapsed(*mutedUntil_, *next).count() > 0)) next = mutedUntil_;
    const auto delay = next ? std::chrono::ceil<std::chrono::milliseconds>(elapsed(at, *next)) + 1ms
                            : std::chrono::milliseconds(-1);
    window->wakeAfter(delay, [this, window] {
        review(window);
        window->contentChanged();
    });
}

void cardWatch::remind(Service service, const serviceStatus& card, const Time& at) {
    const std::size_t i = indexOf(service);
    if (!isDown(card)) {
        failedSince_[i].reset();
        remindedAt_[i].reset();
        return;
    }
    if (!failedSince_[i]) {  // the change's own notice tells it first
        failedSince_[i] = remindedAt_[i] = at;
        return;
    }
    if (elapsed(*remindedAt_[i], at) < kReminderEvery) return;
    remindedAt_[i] = at;
    if (desktop_.notify && !muted(at))
        desktop_.notify(service,
                        reminderNotice(moduleOf(service).name, card, *failedSince_[i], at));
}

bool cardWatch::muted(const Time& at) const {
    return mutedUntil_ && elapsed(at, *mutedUntil_).count() > 0;
}

void cardWatch::mute(std::optional<Time> until) {
    const bool was = mutedUntil_.has_value();
    mutedUntil_ = until;
    if (!mutePath_.empty()) {
        if (until)
            files_.write(mutePath_, formatRFC3339(*until) + "\n");
        else
            files_.remove(mutePath_);
    }
    tellMuted();
    if (!was || until || !desktop_.notify) return;
    // Resumed: each card that is not healthy tells where it stands, once.
    for (std::size_t i = 0; i < seen_.size(); ++i) {
        const serviceModule& m = *services_.listedServices()[i].module;
        if (seen_[i] && isIncident(cards_[i].tone))
            desktop_.notify(m.id, stateNotice(m.name, cards_[i]));
    }
}

void cardWatch::tellMuted() {
    if (desktop_.showMuted) desktop_.showMuted(mutedUntil_ ? mutedLine(*mutedUntil_) : "");
}

std::optional<std::string> cardWatch::loadMute(std::string path) {
    mutePath_ = std::move(path);
    mutedUntil_.reset();
    if (mutePath_.empty()) return std::nullopt;
    auto until = loadStateFile(mutePath_, 256, [](std::string_view line) {
        auto at = parseRFC3339(trimSpace(line));
        return at ? std::optional(*at) : std::nullopt;
    });
    if (!until) return until.error().text;
    // A past one is over.
    if (!until->empty() && elapsed(now(), until->front()).count() > 0) mutedUntil_ = until->front();
    tellMuted();
    return std::nullopt;
}

void cardWatch::reviewExpiries(const std::vector<std::shared_ptr<const verdict>>& latest,
                               const Time& at) {
    // While muted nothing is told, nor taken as told: the step is told after.
    if (!desktop_.notifyExpiry || muted(at)) return;
    // Only what is within 30 days is owed a notice: a prefix of each verdict's items.
    std::vector<expiryItem> items;
    for (const auto& v : latest) {
        const auto due = duePrefix(v->expiries, at);
        items.insert(items.end(), due.begin(), due.end());
    }
    const auto peers = watchedKeyExpiries(*services_.tailscale.snapshot(), watch_);
    items.insert(items.end(), peers.begin(), peers.end());
    for (const auto& [item, message] : expiries_.due(items, at))
        desktop_.notifyExpiry(item, message);
}

std::optional<std::string> cardWatch::loadExpiryNotices(std::string path) {
    expiries_ = path.empty() ? expiryNotices() : expiryNotices(std::move(path), &files_);
    return expiries_.load();
}

std::optional<std::string> cardWatch::loadWatched(std::string path) {
    watch_ = path.empty() ? WatchList() : WatchList(std::move(path), &files_);
    return watch_.load();
}

std::optional<std::string> cardWatch::toggleWatch(const peerInfo& p, stateWriter::failure failed) {
    auto err = watch_.toggle(p, std::move(failed));
    countWatchedOffline();  // at once, not at the next poll
    return err;
}

void cardWatch::reviewWatched(const std::shared_ptr<const statusSnapshot>& ts) {
    if (!listsPeers(*ts) || ts == lastPeers_) return;
    // The first reading only sets what the next is compared with: nothing at start-up.
    if (lastPeers_ && desktop_.notifyPeer && !muted(now()))
        for (const peerEvent& e : watchEvents(*lastPeers_, *ts, watch_.peers()))
            desktop_.notifyPeer(e);
    lastPeers_ = ts;
    countWatchedOffline();
}

void cardWatch::reviewServing(const std::shared_ptr<const statusSnapshot>& ts) {
    if (!readsServing(*ts) || ts == lastServing_) return;
    // As with watched peers, the first reading only sets what the next is compared with:
    // an address public at start-up did not become so.
    if (lastServing_ && desktop_.notifyFunnel && !muted(now()))
        for (const notice& n : funnelNotices(lastServing_->Serving, ts->Serving))
            desktop_.notifyFunnel(n);
    lastServing_ = ts;
}

void cardWatch::reviewWays(const std::vector<std::shared_ptr<const verdict>>& latest,
                           const Time& at) {
    const auto map = services_.ways.latest();
    if (!map || map == lastWays_) return;
    // Before every service has answered, a map lacks links that are not broken but unread:
    // what it shows then did not break.
    for (const auto& v : latest)
        if (v->fetchedAt.isZero()) return;
    // While muted nothing is told, nor taken as told: a break still there is told after.
    const bool baseline = !waysSettled_;
    if (!baseline && muted(at)) return;
    waysSettled_ = true;
    lastWays_ = map;
    for (const wayNotice& n : ways_.review(*map, baseline))
        if (desktop_.notifyWay) desktop_.notifyWay(n);
}

std::optional<std::string> cardWatch::loadWatchedTunnels(std::string path) {
    tunnels_ = path.empty() ? WatchList()
                            : WatchList(std::move(path), &files_,
                                        "watched tunnels: tunnel id, a tab, the name it had");
    return tunnels_.load();
}

std::optional<std::string> cardWatch::toggleTunnelWatch(const cfTunnel& t,
                                                        stateWriter::failure failed) {
    // The list keeps a key and a name a line: a tunnel's id and name, as a peer's are kept.
    peerInfo as;
    as.ID = t.ID;
    as.Hostname = t.Name;
    return tunnels_.toggle(as, std::move(failed));
}

void cardWatch::reviewTunnels(const std::shared_ptr<const cfSnapshot>& cf) {
    if (!cf || cfFailed(*cf) || cf->Tunnels.empty() || cf == lastTunnels_) return;
    // As with watched peers, the first reading only sets what the next is compared with.
    if (lastTunnels_ && desktop_.notifyTunnel && !muted(now()))
        for (const tunnelEvent& e : tunnelEvents(
                 *lastTunnels_, *cf, [this](std::string_view id) { return watchesTunnel(id); },
                 now()))
            desktop_.notifyTunnel(e);
    lastTunnels_ = cf;
}

void cardWatch::countWatchedOffline() {
    const int offline = lastPeers_ ? watchedOffline(*lastPeers_, watch_) : 0;
    if (offline != std::exchange(watchedOffline_, offline) && desktop_.showWatched)
        desktop_.showWatched(offline);
}

}  // namespace meshdeck

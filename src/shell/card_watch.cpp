#include "shell/card_watch.h"

#include "verdict/freshness.h"
#include "views/history.h"

namespace meshdeck {

using namespace std::chrono_literals;

namespace {

// Keeps when the card went from healthy or unknown into failed or attention; when it
// comes back healthy, its notice says how long that lasted ("back after 2 min 15 s").
void noteTrouble(std::optional<Time>& since, const std::optional<serviceStatus>& before,
                 const serviceStatus& after, std::optional<notice>& message, const Time& at) {
    const bool was = before && isIncident(before->tone), is = isIncident(after.tone);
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
    std::array<std::shared_ptr<const verdict>, 3> latest;
    cardStatuses cards;
    for (Service service : kServices) {
        const std::size_t i = indexOf(service);
        latest[i] = services_.of(service).latest();
        cards[i] = statusOf(*latest[i], at, since_);
    }
    reviewWatched(services_.tailscale.snapshot());
    bool changed = false;
    for (Service service : kServices) {
        const std::size_t i = indexOf(service);
        if (latest[i]->fetchedAt.isZero()) continue;  // nothing stored yet: nothing to tell
        changed |= seen_[i] != cards[i];
        auto message = noticeFor(service, seen_[i], cards[i]);
        noteTrouble(troubleSince_[i], seen_[i], cards[i], message, at);
        seen_[i] = cards[i];
        if (message && desktop_.notify) desktop_.notify(service, *message);
    }
    if (changed && desktop_.showCards) desktop_.showCards(cards);
    reviewExpiries(latest, at);
    if (!window) return;
    // No per-second ticking: the window wakes when the next reading turns stale.
    const auto next = nextStaleDeadline({{latest[0]->fetchedAt, latest[0]->period},
                                         {latest[1]->fetchedAt, latest[1]->period},
                                         {latest[2]->fetchedAt, latest[2]->period}},
                                        at, since_);
    const auto delay = next ? std::chrono::ceil<std::chrono::milliseconds>(elapsed(at, *next)) + 1ms
                            : std::chrono::milliseconds(-1);
    window->wakeAfter(delay, [this, window] {
        review(window);
        window->contentChanged();
    });
}

void cardWatch::reviewExpiries(const std::array<std::shared_ptr<const verdict>, 3>& latest,
                               const Time& at) {
    if (!desktop_.notifyExpiry) return;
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
    expiries_ = expiryNotices(std::move(path));
    return expiries_.load();
}

std::optional<std::string> cardWatch::loadWatched(std::string path) {
    watch_ = path.empty() ? WatchList() : WatchList(std::move(path));
    return watch_.load();
}

std::optional<std::string> cardWatch::toggleWatch(const peerInfo& p) {
    auto err = watch_.toggle(p);
    countWatchedOffline();  // at once, not at the next poll
    return err;
}

void cardWatch::reviewWatched(const std::shared_ptr<const statusSnapshot>& ts) {
    if (!listsPeers(*ts) || ts == lastPeers_) return;
    // The first reading only sets what the next is compared with: nothing at start-up.
    if (lastPeers_ && desktop_.notifyPeer)
        for (const peerEvent& e : watchEvents(*lastPeers_, *ts, watch_.peers()))
            desktop_.notifyPeer(e);
    lastPeers_ = ts;
    countWatchedOffline();
}

void cardWatch::countWatchedOffline() {
    const int offline = lastPeers_ ? watchedOffline(*lastPeers_, watch_) : 0;
    if (offline != std::exchange(watchedOffline_, offline) && desktop_.showWatched)
        desktop_.showWatched(offline);
}

}  // namespace meshdeck

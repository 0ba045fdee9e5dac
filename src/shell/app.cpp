#include "shell/app.h"

#include <malloc.h>

#include <exception>
#include <thread>
#include <type_traits>

#include "cloudflare/fetch.h"
#include "shell/poller.h"
#include "status/fetch.h"
#include "umami/fetch.h"
#include "views/freshness.h"

namespace meshdeck {

using namespace std::chrono_literals;

app::app() : fetchTS(fetchStatus), fetchCF(fetchCloudflare), fetchUm(fetchUmami) {}
app::~app() = default;

std::shared_ptr<const statusSnapshot> app::snapshotTS() {
    std::lock_guard lock(mu);
    return status;
}
std::shared_ptr<const cfSnapshot> app::snapshotCF() {
    std::lock_guard lock(mu);
    return cf;
}
std::shared_ptr<const umamiSnapshot> app::snapshotUmami() {
    std::lock_guard lock(mu);
    return umami;
}

namespace {

// Swaps in the new snapshot under the lock; the old one is freed outside it.
template <class Snapshot>
void replace(std::mutex& mu, std::shared_ptr<const Snapshot>& slot, Snapshot s) {
    auto fresh = std::make_shared<const Snapshot>(std::move(s));
    {
        std::lock_guard lock(mu);
        slot.swap(fresh);
    }
}

}  // namespace

void app::setStatus(statusSnapshot s) {
    replace(mu, status, std::move(s));
}
void app::setCF(cfSnapshot s) {
    replace(mu, cf, std::move(s));
}
void app::setUmami(umamiSnapshot s) {
    replace(mu, umami, std::move(s));
}

template <class Snapshot>
void app::store(Snapshot snap, void (app::*set)(Snapshot)) {
    {
        // Held while posting, so that the window cannot go away in between.
        std::lock_guard lock(winMu_);
        if (win) {
            win->post([this, set, snap = std::move(snap)]() mutable {
                (this->*set)(std::move(snap));
                reviewCards();
                win->contentChanged();
            });
            return;
        }
    }
    (this->*set)(std::move(snap));
}

void app::detachWindow() {
    std::lock_guard lock(winMu_);
    win = nullptr;
    notify = nullptr;
    showCards = nullptr;
}

namespace {

// Under AddressSanitizer glibc's allocator is not the one in use; trimming its unused
// arenas from several threads at once crashes there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kTrimHeap = false;
#else
constexpr bool kTrimHeap = true;
#endif

// Fetches fold every failure into their snapshot; should one throw all the same, the
// exception becomes that snapshot's error instead of ending the program.
template <class Snapshot>
Snapshot guarded(const std::function<Snapshot()>& fetch) {
    std::string what;
    try {
        Snapshot s = fetch();
        // The fetch's bodies and decoder buffers were freed on this thread: hand the
        // memory back instead of keeping it in this thread's allocator arena.
        if (kTrimHeap) malloc_trim(0);
        return s;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "unknown exception";
    }
    Snapshot s;
    s.FetchedAt = now();
    s.Err = "fetch failed: " + what;
    if constexpr (std::is_same_v<Snapshot, statusSnapshot>) s.BackendState = "FetchError";
    return s;
}

}  // namespace

void app::refreshTS() {
    store(guarded(fetchTS), &app::setStatus);
}
void app::refreshCF() {
    store(guarded(fetchCF), &app::setCF);
}
void app::refreshUmami() {
    store(guarded(fetchUm), &app::setUmami);
}

void app::refreshInBackground(void (app::*refresh)()) {
    const int service = refresh == &app::refreshTS ? 0 : refresh == &app::refreshCF ? 1 : 2;
    // A burst of presses would start a process or a dozen requests each (Umami Cloud
    // allows 50 calls in 15 s); two at once still give the latest answer.
    auto counts = pressedRefreshes_;
    std::atomic<int>& running = (*counts)[static_cast<std::size_t>(service)];
    if (running.fetch_add(1) >= kMaxPressedRefreshes) {
        running.fetch_sub(1);
        return;
    }
    std::thread([this, refresh, counts, &running] {
        (this->*refresh)();
        running.fetch_sub(1);
    }).detach();
}

void app::command(ui::Command cmd) {
    switch (cmd) {
        case ui::Command::Back:
            screen = 0;
            break;
        case ui::Command::Open1:
        case ui::Command::Open2:
        case ui::Command::Open3:
            screen = 1 + static_cast<int>(cmd) - static_cast<int>(ui::Command::Open1);
            break;
        case ui::Command::Refresh:
            if (screen == 0 || screen == 1) refreshInBackground(&app::refreshTS);
            if (screen == 0 || screen == 2) refreshInBackground(&app::refreshCF);
            if (screen == 0 || screen == 3) refreshInBackground(&app::refreshUmami);
            break;
    }
}

void app::startPolling() {
    if (started) return;
    started = true;
    pollers_.push_back(std::make_unique<Poller>(kTSPeriod, [this] { refreshTS(); }));
    pollers_.push_back(std::make_unique<Poller>(kCFPeriod, [this] { refreshCF(); }));
    pollers_.push_back(std::make_unique<Poller>(kUmamiPeriod, [this] { refreshUmami(); }));
}

void app::detachPollers() {
    for (auto& p : pollers_) p->detach();
}

void app::view(ui::Ctx& c) {
    const ui::Theme& t = c.theme();
    c.column({.fill = true, .gap = 12, .padding = 16}, [&] {
        switch (screen) {
            case 1:
                tailscaleDetail(c, t);
                break;
            case 2:
                cloudflareDetail(c, t);
                break;
            case 3:
                umamiDetail(c, t);
                break;
            default:
                overview(c, t);
                break;
        }
    });
}

void app::reviewCards() {
    const Time at = now();
    const auto ts = snapshotTS();
    const auto cfs = snapshotCF();
    const auto um = snapshotUmami();
    const Time* fetchedAt[3] = {&ts->FetchedAt, &cfs->FetchedAt, &um->FetchedAt};
    cardStatuses cards{statusOf(*ts, at, startedAt), statusOf(*cfs, at, startedAt),
                       statusOf(*um, at, startedAt)};
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        if (fetchedAt[i]->isZero()) continue;  // nothing stored yet: nothing to tell
        changed |= seen_[i] != cards[i];
        auto message = noticeFor(kServiceNames[i], seen_[i], cards[i]);
        seen_[i] = cards[i];
        if (message && notify) notify(i, *message);
    }
    if (changed && showCards) showCards(cards);
    if (win)
        wakeAt(nextStaleDeadline({{ts->FetchedAt, kTSPeriod},
                                  {cfs->FetchedAt, kCFPeriod},
                                  {um->FetchedAt, kUmamiPeriod}},
                                 at, startedAt),
               at);
}

void app::wakeAt(const std::optional<Time>& next, const Time& at) {
    // No per-second ticking: the window wakes when the next snapshot turns stale.
    auto delay = next ? std::chrono::ceil<std::chrono::milliseconds>(elapsed(at, *next)) + 1ms
                      : std::chrono::milliseconds(-1);
    win->wakeAfter(delay, [this] {
        reviewCards();
        win->contentChanged();
    });
}

}  // namespace meshdeck

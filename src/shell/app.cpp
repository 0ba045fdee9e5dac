#include "shell/screen.h"
#include "shell/app.h"

#include <malloc.h>

#include <exception>
#include <thread>

#include "cloudflare/card.h"
#include "cloudflare/fetch.h"
#include "cloudflare/screen.h"
#include "config/envfile.h"
#include "config/settings.h"
#include "platform/json.h"
#include "platform/poller.h"
#include "platform/text.h"
#include "shell/overview.h"
#include "tailscale/card.h"
#include "tailscale/fetch.h"
#include "tailscale/screen.h"
#include "umami/card.h"
#include "umami/config.h"
#include "umami/fetch.h"
#include "umami/screen.h"
#include "verdict/freshness.h"
#include "views/history.h"

namespace meshdeck {

using namespace std::chrono_literals;

namespace {

std::chrono::seconds periodOf(Service service) {
    switch (service) {
        case Service::tailscale:
            return kTSPeriod;
        case Service::cloudflare:
            return kCFPeriod;
        case Service::umami:
            return kUmamiPeriod;
    }
    return kTSPeriod;
}

bool inTrouble(healthTone tone) {
    return tone == toneBad || tone == toneWarn;
}

// Keeps when the card went from healthy or unknown into failed or attention; when it
// comes back healthy, its notice says how long that lasted ("back after 2 min 15 s").
void noteTrouble(std::optional<Time>& since, const std::optional<serviceStatus>& before,
                 const serviceStatus& after, std::optional<notice>& message, const Time& at) {
    const bool was = before && inTrouble(before->tone), is = inTrouble(after.tone);
    if (is && !was) since = at;
    if (!is && was && since && after.tone == toneOK && message) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed(*since, at));
        message->body += (message->body.empty() ? "" : "\n") + std::string("back after ") +
                         spanText(std::max<Millis>(ms.count(), 1000));
    }
    if (!is) since.reset();
}

}  // namespace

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
    notifyPeer = nullptr;
    showWatched = nullptr;
}

namespace {

// Under AddressSanitizer and ThreadSanitizer glibc's allocator is not the one in use;
// trimming its unused arenas from several threads at once crashes there (under TSan a
// glibc assertion at thread exit, seen once in the refresh tests).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kTrimHeap = false;
#else
constexpr bool kTrimHeap = true;
#endif

// A reading that failed with `err`, as each service records one.
template <class Snapshot>
Snapshot failedWith(std::string err) {
    Snapshot s;
    s.FetchedAt = now();
    s.Err = std::move(err);
    return s;
}
template <>
statusSnapshot failedWith<statusSnapshot>(std::string err) {
    return failedSnapshot(now(), std::move(err));
}

// Fetches fold every failure into their snapshot; should one throw all the same, the
// exception becomes that snapshot's error instead of ending the program.
template <class Snapshot>
Snapshot guarded(const std::function<Snapshot()>& fetch) {
    std::string what;
    try {
        Snapshot s = [&] {
            json::sharedParser pages;  // one decoder's buffers for all of the fetch's pages
            return fetch();
        }();
        // The fetch's bodies and decoder buffers were freed on this thread: hand the
        // memory back instead of keeping it in this thread's allocator arena.
        if (kTrimHeap) malloc_trim(0);
        return s;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "unknown exception";
    }
    return failedWith<Snapshot>("fetch failed: " + what);
}

}  // namespace

void app::refreshTS() {
    const auto started = std::chrono::steady_clock::now();
    statusSnapshot s = guarded(fetchTS);
    observe(Service::tailscale, statusOf(s, s.FetchedAt, startedAt), s.Err, started);
    store(std::move(s), &app::setStatus);
}
void app::refreshCF() {
    const auto started = std::chrono::steady_clock::now();
    cfSnapshot s = guarded(fetchCF);
    observe(Service::cloudflare, statusOf(s, s.FetchedAt, startedAt), s.Err, started);
    store(std::move(s), &app::setCF);
}
void app::refreshUmami() {
    const auto started = std::chrono::steady_clock::now();
    umamiSnapshot s = guarded(fetchUm);
    observe(Service::umami, statusOf(s, s.FetchedAt, startedAt), s.Err, started);
    store(std::move(s), &app::setUmami);
}

void app::startHistory(std::shared_ptr<HistoryRecorder> recorder) {
    std::lock_guard lock(historyMu_);
    history_ = std::move(recorder);
}

void app::contentChangedSoon() {
    std::lock_guard lock(winMu_);
    if (win)
        win->post([this] {
            if (win) win->contentChanged();
        });
}

std::shared_ptr<HistoryRecorder> app::history() {
    std::lock_guard lock(historyMu_);
    return history_;
}

void app::observe(Service service, const serviceStatus& shown, const std::string& err,
                  std::chrono::steady_clock::time_point started) {
    auto recorder = history();
    if (!recorder) return;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    // The reason a run is kept with: the error when there is one, else the card's summary.
    recorder->record({static_cast<int>(indexOf(service)), shown.tone, shown.label,
                      err.empty() ? shown.summary : err, unixMillis(now()), took.count()});
}

void app::refresh(Service service) {
    switch (service) {
        case Service::tailscale:
            return refreshTS();
        case Service::cloudflare:
            return refreshCF();
        case Service::umami:
            return refreshUmami();
    }
}

void app::refreshInBackground(Service service) {
    // A burst of presses would start a process or a dozen requests each (Umami Cloud
    // allows 50 calls in 15 s); two at once still give the latest answer.
    auto counts = pressedRefreshes_;
    std::atomic<int>& running = (*counts)[indexOf(service)];
    if (running.fetch_add(1) >= kMaxPressedRefreshes) {
        running.fetch_sub(1);
        return;
    }
    std::thread([this, service, counts, &running] {
        refresh(service);
        running.fetch_sub(1);
    }).detach();
}

void app::command(ui::Command cmd) {
    switch (cmd) {
        case ui::Command::Back:
            screen = Screen::overview;
            break;
        case ui::Command::Dismiss:
            // An open form or a filter set on the screen goes first, wherever the focus
            // is; then the screen.
            if (screen == Screen::cloudflare && cfSetup.open) {
                setUpCloudflare(SetupAction::cancel);
            } else if (screen == Screen::umami && umSetup.open) {
                setUpUmami(SetupAction::cancel);
            } else if (screen == Screen::tailscale && peerFilter.active()) {
                peerFilter.text.clear();
                peerList.scrollToTop();
            } else if (screen == Screen::cloudflare && zoneFilter.active()) {
                zoneFilter.text.clear();
                zoneList.scrollToTop();
            } else {
                screen = Screen::overview;
            }
            break;
        case ui::Command::Find:
            if (screen == Screen::tailscale) peerFilter.requestFocus();
            if (screen == Screen::cloudflare) zoneFilter.requestFocus();
            break;
        case ui::Command::Settings:
            if (screen == Screen::cloudflare) cfSetup.show();
            if (screen == Screen::umami) umSetup.show();
            break;
        case ui::Command::Open1:
            screen = Screen::tailscale;
            break;
        case ui::Command::Open2:
            screen = Screen::cloudflare;
            break;
        case ui::Command::Open3:
            screen = Screen::umami;
            break;
        case ui::Command::Refresh:
            for (Service service : kServices)  // the overview refreshes all three
                if (screen == Screen::overview || screen == screenOf(service))
                    refreshInBackground(service);
            break;
    }
}

void app::startPolling() {
    if (started) return;
    started = true;
    for (Service service : kServices)  // in card order: Tailscale, Cloudflare, Umami
        pollers_.push_back(
            std::make_unique<Poller>(periodOf(service), [this, service] { refresh(service); }));
}

void app::detachPollers() {
    for (auto& p : pollers_) p->detach();
}

void app::view(ui::Ctx& c) {
    const ui::Theme& t = c.theme();
    // One summary for the whole build, read from memory: no query while a frame is built.
    const auto recorder = history();
    const auto past = recorder ? recorder->view() : nullptr;
    const Millis at = unixMillis(now());
    auto panel = [&](Service service) {
        const std::size_t i = indexOf(service);
        return past ? historyPanel{past, i, &incidentLists[i], at} : historyPanel{};
    };
    auto act = [&](Service service, ScreenAction action) {
        if (action == ScreenAction::back) screen = Screen::overview;
        if (action == ScreenAction::refresh) refreshInBackground(service);
    };
    c.column({.fill = true, .gap = 12, .padding = 16}, [&] {
        switch (screen) {
            case Screen::tailscale: {
                PeerScreen extras{&peerFilter,
                                  {&watch, [this](const peerInfo& p) { toggleWatch(p); }},
                                  note,
                                  panel(Service::tailscale)};
                act(Service::tailscale,
                    tailscaleScreen(c, t, snapshotTS(), peerList, startedAt, extras));
                break;
            }
            case Screen::cloudflare: {
                if (!cfSaved_) cfSaved_ = readSettings()[kCFTokenSaved] == kInKeyring;
                SetupAction asked = SetupAction::none;
                act(Service::cloudflare, cloudflareScreen(c, t, snapshotCF(), zoneList, startedAt,
                                                          {&zoneFilter, note, &cfSetup, *cfSaved_,
                                                           &asked, panel(Service::cloudflare)}));
                setUpCloudflare(asked);
                break;
            }
            case Screen::umami: {
                if (!umSaved_) umSaved_ = umamiSavedFromWindow();
                SetupAction asked = SetupAction::none;
                act(Service::umami,
                    umamiScreen(c, t, snapshotUmami(), pageList, startedAt,
                                {&umSetup, *umSaved_, &asked, note, panel(Service::umami)}));
                setUpUmami(asked);
                break;
            }
            case Screen::overview:
                if (auto opened = overviewScreen(
                        c, t, *snapshotTS(), *snapshotCF(), *snapshotUmami(), now(), startedAt,
                        [this](Service service) {
                            screen = screenOf(service);
                            command(ui::Command::Settings);
                        },
                        past.get()))
                    screen = screenOf(*opened);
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
    reviewWatched(ts);
    bool changed = false;
    for (Service service : kServices) {
        const std::size_t i = indexOf(service);
        if (fetchedAt[i]->isZero()) continue;  // nothing stored yet: nothing to tell
        changed |= seen_[i] != cards[i];
        auto message = noticeFor(service, seen_[i], cards[i]);
        noteTrouble(troubleSince_[i], seen_[i], cards[i], message, at);
        seen_[i] = cards[i];
        if (message && notify) notify(service, *message);
    }
    if (changed && showCards) showCards(cards);
    if (win)
        wakeAt(nextStaleDeadline({{ts->FetchedAt, periodOf(Service::tailscale)},
                                  {cfs->FetchedAt, periodOf(Service::cloudflare)},
                                  {um->FetchedAt, periodOf(Service::umami)}},
                                 at, startedAt),
               at);
}

void app::reviewWatched(const std::shared_ptr<const statusSnapshot>& ts) {
    if (!listsPeers(*ts) || ts == lastPeers_) return;
    // The first reading only sets what the next is compared with: nothing at start-up.
    if (lastPeers_ && notifyPeer)
        for (const peerEvent& e : watchEvents(*lastPeers_, *ts, watch.peers())) notifyPeer(e);
    lastPeers_ = ts;
    countWatchedOffline();
}

void app::countWatchedOffline() {
    const int offline = lastPeers_ ? watchedOffline(*lastPeers_, watch.peers()) : 0;
    if (offline != std::exchange(watchedOffline_, offline) && showWatched) showWatched(offline);
}

void app::flash(std::string line, std::chrono::milliseconds shownFor) {
    note = std::move(line);
    if (!win) return;
    // One single-shot timer, replaced by the next line: nothing ticks meanwhile.
    win->expireAfter(shownFor, [this] {
        note.clear();
        if (win) win->contentChanged();
    });
    win->contentChanged();
}

void app::copied(const std::string& text) {
    std::string shown;
    for (char ch : text) shown += ch == '\n' ? std::string(", ") : std::string(1, ch);
    flash("Copied " + shown, 2s);
}

void app::toggleWatch(const peerInfo& p) {
    if (auto err = watch.toggle(p)) flash("Watched peers not saved: " + clipError(*err), 10s);
    countWatchedOffline();  // at once, not at the next poll
}

void app::showPeer(const std::string& name) {
    screen = Screen::tailscale;
    peerFilter.text = name;
    peerList.scrollToTop();
}

void app::inBackground(std::function<std::function<void()>()> work) {
    std::thread([this, work = std::move(work)] {
        auto then = work();
        std::lock_guard lock(winMu_);
        if (!win) return then();
        win->post([this, then = std::move(then)] {
            then();
            if (win) win->contentChanged();
        });
    }).detach();
}

// What one service's set-up form does, for the flow both forms share.
struct app::setupSteps {
    Service service;
    setupState* form;
    std::function<void()> reset;  // closes the form and forgets what was typed
    // Off the UI thread; answers what shows the result on the form.
    std::function<std::function<void()>()> check;
    // Off the UI thread: saves what was typed (or, asked with false, removes it), then
    // where the credential in use comes from.
    std::function<std::optional<setupFailure>(bool save)> save;
    std::function<std::string()> sourceInUse;
    std::function<std::optional<std::string>(bool replace)> writeFile;
    std::string filePath;
    std::optional<bool>* saved;
    std::string what;  // "token", "credentials"
};

void app::setUp(SetupAction action, const setupSteps& steps) {
    setupState& form = *steps.form;
    switch (action) {
        case SetupAction::none:
            return;
        case SetupAction::cancel:
            steps.reset();  // what was typed goes with the form
            return;
        case SetupAction::check:
            form.busy = true;
            form.message = "Checking…";
            form.messageBad = false;
            inBackground([steps] {
                auto show = steps.check();
                return std::function<void()>([steps, show] {
                    steps.form->busy = false;
                    show();
                });
            });
            return;
        case SetupAction::writeFile:
        case SetupAction::replaceFile: {
            // Only offered when no keyring took the save; the file is private and whole.
            if (auto failed = steps.writeFile(action == SetupAction::replaceFile)) {
                form.message = *failed;
                form.messageBad = true;
                form.fileExists = action == SetupAction::writeFile;
                return;
            }
            steps.reset();
            refreshInBackground(steps.service);
            return;
        }
        case SetupAction::save:
        case SetupAction::remove: {
            form.busy = true;
            const bool save = action == SetupAction::save;
            inBackground([this, steps, save] {
                auto failed = steps.save(save);
                // A variable or a file still comes first: the save says so.
                const std::string first = failed ? "" : steps.sourceInUse();
                return std::function<void()>([this, steps, save, failed, first] {
                    setupState& form = *steps.form;
                    form.busy = false;
                    if (failed) {  // the form stays, with what went wrong
                        form.message = failed->text;
                        form.messageBad = true;
                        form.offerFile = save && failed->noKeyring;
                        if (form.offerFile)
                            form.message += "; write it to " + steps.filePath + " instead?";
                        return;
                    }
                    steps.reset();
                    *steps.saved = save;
                    if (save && !first.empty() && first != kKeyringSource)
                        flash("Saved; " + sourceLine(steps.what, first) + " is used first", 10s);
                    refreshInBackground(steps.service);
                });
            });
            return;
        }
    }
}

void app::setUpCloudflare(SetupAction action) {
    if (action == SetupAction::none) return;  // asked after every build
    const std::string token(trimSpace(cfSetup.token));
    setUp(action,
          {.service = Service::cloudflare,
           .form = &cfSetup,
           .reset = [this] { cfSetup = cfSetupForm{}; },
           .check =
               [this, token] {
                   cfTokenCheck check = checkCloudflareToken(token);
                   return std::function<void()>([this, check] {
                       cfSetup.message = check.text;
                       cfSetup.messageBad = !check.ok;
                   });
               },
           .save = [token](bool save) { return saveCloudflareToken(save ? token : ""); },
           .sourceInUse = [] { return loadCloudflareToken().second; },
           .writeFile = [token](bool replace) { return writeCloudflareEnvFile(token, replace); },
           .filePath = cloudflareConfigPath(),
           .saved = &cfSaved_,
           .what = "token"});
}

void app::setUpUmami(SetupAction action) {
    if (action == SetupAction::none) return;
    const umamiCredentials typed = umSetup.credentials();
    setUp(action, {.service = Service::umami,
                   .form = &umSetup,
                   .reset = [this] { umSetup = umamiSetupForm{}; },
                   .check =
                       [this, typed] {
                           umamiCheck check = checkUmami(typed);
                           return std::function<void()>([this, check] {
                               umSetup.message = check.text;
                               umSetup.messageBad = !check.ok;
                               if (!check.ok) return;
                               umSetup.websites = check.websites;
                               if (umSetup.websiteID.empty() && check.websites.size() == 1)
                                   umSetup.websiteID =
                                       check.websites.front().ID;  // the only choice
                           });
                       },
                   .save =
                       [typed](bool save) {
                           return saveUmamiCredentials(save ? std::optional(typed) : std::nullopt);
                       },
                   .sourceInUse = [] { return loadUmamiConfig().AuthSource; },
                   .writeFile = [typed](bool replace) { return writeUmamiEnvFile(typed, replace); },
                   .filePath = umamiConfigPath(),
                   .saved = &umSaved_,
                   .what = "credentials"});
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

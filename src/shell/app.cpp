/*
 * Carries readings from the monitors' threads to the history and the window, and carries the
 * user's commands back to the services. A monitor's store calls in on its own thread: the verdict
 * goes to the recorder, then a call is posted that reviews the cards and builds the screen again
 * on the UI thread. Each build takes the latest readings from memory and acts on what the screen
 * asked for once it is built. Slow work runs on detached threads and hands its answer back through
 * the same posting. The window pointer is shared between threads under one mutex, the recorder
 * under another, and the window must be detached before it is destroyed.
 */
#include "shell/app.h"

#include <thread>

#include "cloudflare/card.h"
#include "cloudflare/module.h"
#include "platform/text.h"
#include "umami/module.h"

namespace meshdeck {

using namespace std::chrono_literals;

app::app(monitors& services, std::shared_ptr<const credentialChain> credentials,
         std::shared_ptr<historyKeeper> kept)
    : services_(services),
      credentials_(std::move(credentials)),
      watch_(services, startedAt),
      setup_({.inBackground = [this](auto work) { inBackground(std::move(work)); },
              .refresh = [this](Service s) { services_.of(s).refreshInBackground(); },
              .flash = [this](std::string line) { flash(std::move(line), 10s); }}),
      tailnet_({.inBackground = [this](auto work) { inBackground(std::move(work)); },
                .refresh = [this] { services_.tailscale.refreshInBackground(); },
                .liveAllowLAN = [this]() -> std::optional<bool> {
                    const auto s = services_.tailscale.snapshot();
                    // A reading from the tool answers "not known" rather than false, so the caller
                    // can tell a missing answer from a setting that is off.
                    if (!s || s->Source == tailscaleSource::tool) return std::nullopt;
                    return s->AllowLAN;
                }}),
      kept_(std::move(kept)) {
    // Subscribed in the body, after the members are built, because a callback uses the recorder,
    // the window and both mutexes.
    for (monitor* m : services_.all()) m->subscribe([this](const verdict& v) { stored(v); });
}

app::~app() {
    // A file's write that fails tells the window: before the window's lock goes.
    watch_.flushFiles();
    // Work started in the background answers this record: it goes after the last one ends
    // (the program never destroys it; tests and tools do).
    while (background_->load() > 0) std::this_thread::sleep_for(1ms);
}

void app::attachWindow(ui::WindowHost* window) {
    std::lock_guard lock(winMu_);
    window_ = window;
}

void app::detachWindow() {
    {
        // Taking the lock waits out a thread that is in the middle of posting; those that come
        // after find null and post nothing.
        std::lock_guard lock(winMu_);
        window_ = nullptr;
    }
    watch_.stopTelling();
}

void app::stored(const verdict& v) {
    // The local share keeps the recorder alive through both calls, even if another one is set
    // meanwhile.
    if (auto recorder = history()) {
        recorder->record({static_cast<int>(indexOf(v.service)), historyTone(v), v.label, v.reason,
                          unixMillis(now()), static_cast<Millis>(v.seconds * 1000)});
        if (v.service == Service::cloudflare) recordTunnels(*recorder);
    }
    // Held while posting, so that the window cannot go away in between.
    std::lock_guard lock(winMu_);
    if (window_)
        window_->post([this] {
            // The window may have been detached between the post and this call. The review takes
            // null: it still compares the cards but arms no wake-up.
            watch_.review(window_);
            if (window_) window_->contentChanged();
        });
}

void app::recordTunnels(HistoryRecorder& recorder) {
    const auto s = services_.cloudflare.snapshot();
    if (!s || cfFailed(*s) || s->Tunnels.empty()) return;  // nothing said of any tunnel
    std::vector<tunnelObservation> seen;
    seen.reserve(s->Tunnels.size());
    for (const cfTunnel& t : s->Tunnels) {
        // Runs are kept by tunnel id, so one without an id has nothing to be filed under.
        if (t.ID.empty()) continue;
        const healthTone tone = cfTunnelTone(t);
        seen.push_back({t.ID, tone, withHealthMark(tone, t.Status.empty() ? "unknown" : t.Status)});
    }
    // Stamped with the time of the fetch, or with the present when the snapshot carries none.
    recorder.recordTunnels(std::move(seen),
                           unixMillis(s->FetchedAt.isZero() ? now() : s->FetchedAt));
}

void app::startHistory(std::shared_ptr<HistoryRecorder> recorder) {
    // Passed on as a copy first, since the move below leaves `recorder` empty.
    if (kept_) kept_->attach(recorder);
    std::lock_guard lock(historyMu_);
    history_ = std::move(recorder);
}

std::shared_ptr<HistoryRecorder> app::history() const {
    std::lock_guard lock(historyMu_);
    return history_;
}

void app::contentChangedSoon() {
    std::lock_guard lock(winMu_);
    if (window_)
        window_->post([this] {
            if (window_) window_->contentChanged();
        });
}

void app::startPolling() {
    for (monitor* m : services_.all()) m->startPolling();  // in card order
}

void app::detachPollers() {
    for (monitor* m : services_.all()) m->detachPoller();
}

void app::view(ui::Ctx& c) {
    // One summary for the whole build, read from memory: no query while a frame is built.
    const auto recorder = history();
    screenInputs in{.history = recorder ? recorder->view() : nullptr,
                    .showHistory =
                        [recorder](std::size_t service, historyRange range, bool expanded) {
                            if (recorder)
                                recorder->show(static_cast<int>(service), range, expanded);
                        },
                    .ways = services_.ways.latest(),
                    .now = c.now(),
                    .since = startedAt};
    // Each reading with its own verdict, though a fetch may store between two of them.
    for (const monitors::listed& l : services_.listedServices()) in.readings.push_back(l.reading());
    // Whether credentials were saved is read from the settings when a form's screen is
    // first shown.
    if (const serviceModule* m = screens_.openModule(); m && !m->setUpLabel.empty())
        in.saved = setup_.saved(m->id);
    auto& peers = screens_.state<tailscaleScreenState>();
    peers.watch = {&watch_.watched(), [this](const peerInfo& p) {
                       // A toggle can fail twice over: at once, in the value returned here, or
                       // later on the writer's thread, which must go through onUiThread before it
                       // touches the screen's note.
                       auto err = watch_.toggleWatch(p, [this](std::string why) {
                           onUiThread([this, why] { notSaved(why); });
                       });
                       if (err) notSaved(*err);
                   }};
    auto& tunnels = screens_.state<cloudflareScreenState>();
    tunnels.watch = {[this](std::string_view id) { return watch_.watchesTunnel(id); },
                     [this](const cfTunnel& t) {
                         // Hides the member of the same name, whose text speaks of peers. It is
                         // captured by value below because a failed write may report after this
                         // build has returned.
                         auto notSaved = [this](const std::string& why) {
                             flash("Watched tunnels not saved: " + clipError(why), 10s);
                         };
                         auto err = watch_.toggleTunnelWatch(t, [this, notSaved](std::string why) {
                             onUiThread([notSaved, why] { notSaved(why); });
                         });
                         if (err) notSaved(*err);
                     }};
    tunnels.tunnelHistory = [recorder, view = in.history](
                                const std::string& id,
                                historyRange range) -> std::shared_ptr<const historyView> {
        if (!recorder) return nullptr;
        // Asks for this tunnel's summary, then answers from the one taken at the start of the
        // build. After a switch from tunnel A to B the view still holds A, so the answer is null
        // until a later build finds B's.
        recorder->showTunnel(id, range);
        if (id.empty() || !view || view->tunnel != id || !view->tunnelHistory) return nullptr;
        // The tunnel's runs are wrapped as a history of one service, at index 0.
        auto one = std::make_shared<historyView>(historyView::of(1));
        one->services[0] = *view->tunnelHistory;
        one->notice = view->notice;
        return one;
    };
    // What the tailnet's controls offer is read as the Tailscale screen opens in a window
    // (its answer comes back through the window).
    if (screens_.current() == Screen::tailscale && lastBuilt_ != Screen::tailscale && window_)
        tailnet_.screenOpened();
    // Set after the comparison above, so that further builds of the same screen do not count as
    // opening it again.
    lastBuilt_ = screens_.current();
    peers.controls = tailnet_.controls();
    in.mute = {watch_.mutedUntil(), [this](std::optional<Time> until) {
                   watch_.mute(until);
                   if (window_) window_->contentChanged();
               }};
    const screenRequests asked = screens_.build(c, in);
    // Of several Umami websites, the one whose screen is open gets its detail: read at once.
    const std::string site =
        screens_.current() == Screen::umami ? screens_.state<umamiScreenState>().umamiSite() : "";
    // Acts on a change only: a refresh ends in a stored reading and so in another build, which
    // would otherwise refresh without end. Leaving the site clears it and fetches nothing.
    if (site != services_.umamiSites->opened()) {
        services_.umamiSites->open(site);
        if (!site.empty()) services_.umami.refreshInBackground();
    }
    if (asked.refresh) services_.of(*asked.refresh).refreshInBackground();
    if (asked.setUp) setUp(*asked.setUp, asked.setupAction);
}

void app::setUp(Service service, SetupAction action) {
    if (action == SetupAction::none) return;
    if (auto steps = screens_.stateOf(service).setupStepsFor(credentials_))
        setup_.run(action, *steps);
}

void app::command(ui::Command cmd) {
    switch (cmd) {
        case ui::Command::Back:
            screens_.open(Screen::overview);
            break;
        case ui::Command::Dismiss:
            screens_.dismiss();
            break;
        case ui::Command::Find:
            screens_.find();
            break;
        case ui::Command::Settings:
            if (const serviceModule* m = screens_.openModule()) screens_.setUp(m->id);
            break;
        case ui::Command::Open1:
        case ui::Command::Open2:
        case ui::Command::Open3:  // the services in the registry's order, then the map
        case ui::Command::Open4:
            // The offset from Open1 is the index, so Open3 gives 2; the Open commands must stay
            // consecutive in the enumeration.
            screens_.openNth(static_cast<std::size_t>(cmd) -
                             static_cast<std::size_t>(ui::Command::Open1));
            break;
        case ui::Command::Refresh:
            for (monitor* m : services_.all())  // the overview and the map refresh them all
                if (screens_.current() == Screen::overview || screens_.current() == Screen::map ||
                    screens_.current() == screenOf(m->service()))
                    m->refreshInBackground();
            break;
    }
}

// For the UI thread, as it reads the window without the lock. With no window the note is set, but
// no timer is started to clear it.
void app::flash(std::string line, std::chrono::milliseconds shownFor) {
    screens_.setNote(std::move(line));
    if (!window_) return;
    // One single-shot timer, replaced by the next line: nothing ticks meanwhile.
    window_->expireAfter(shownFor, [this] {
        screens_.setNote("");
        if (window_) window_->contentChanged();
    });
    window_->contentChanged();
}

void app::copied(const std::string& text) {
    std::string shown;
    // The foot shows one line, so "a" and "b" on two lines read "Copied a, b".
    for (char ch : text) shown += ch == '\n' ? std::string(", ") : std::string(1, ch);
    flash("Copied " + shown, 2s);
}

void app::inBackground(std::function<std::function<void()>()> work) {
    // Counted before the thread starts, so the destructor cannot find zero while work is about to
    // begin. The thread holds its own share of the counter, which stays valid for the last
    // decrement once the destructor stops waiting.
    ++*background_;
    std::thread([this, work = std::move(work), running = background_] {
        onUiThread(work());
        --*running;
    }).detach();
}

void app::showTunnel(const std::string& id) {
    screens_.open(Screen::cloudflare);
    screens_.state<cloudflareScreenState>().showTunnel(id);
}

void app::notSaved(const std::string& why) {
    flash("Watched peers not saved: " + clipError(why), 10s);
}

void app::onUiThread(std::function<void()> then) {
    std::lock_guard lock(winMu_);
    if (!window_) {
        // Runs with winMu_ held, and the mutex is not recursive: `then` must not call onUiThread,
        // contentChangedSoon or anything else that locks it.
        then();
    } else {
        window_->post([this, then = std::move(then)] {
            then();
            // Checked again because the window may have been detached while the call was queued.
            if (window_) window_->contentChanged();
        });
    }
}

}  // namespace meshdeck

/*
 * Keeps the history of verdicts on a thread of its own: the public calls post tasks to a queue,
 * and run() carries them out one at a time once load() has read the last day from the file. The
 * store, the runs in memory and the notice are used on that thread alone and take no lock; the
 * mutex guards the queue, the flags, what was asked to be shown and the pointer to the current
 * view. A new summary goes into a copy of the view, which then replaces it, and changed_ is called
 * from that thread when the difference would show.
 */
#include "history/recorder.h"

#include <algorithm>
#include <cmath>
#include <future>

#include "history/store.h"
#include "platform/clock.h"

namespace meshdeck {

namespace {

// What memory holds of each service: the last day, and the half hour before it that its
// first segment may start in.
constexpr Millis kKeptMs = kDayMs + kBucketMs + kHistoryJoinMs;
// A longer range is summarised again at most this often while it is shown.
constexpr Millis kResummariseMs = 60 * 1000;

Millis nowMillis() {
    return unixMillis(now());
}

}  // namespace

// The view starts empty but never null, so that view() can be called before load() ends. The
// vectors have one slot per service, and a service's number is its index in them.
HistoryRecorder::HistoryRecorder(std::string path, std::size_t services,
                                 std::function<void()> changed)
    : path_(std::move(path)),
      changed_(std::move(changed)),
      view_(std::make_shared<const historyView>(historyView::of(services))),
      asked_(services),
      runs_(services),
      summarisedAt_(services, 0),
      thread_([this] { run(); }) {}

// Tasks already queued still run, since run() looks at stop_ only once the queue is empty. The
// join can thus wait for the disk, and changed_ can still be called during it: what it captures
// must outlive the recorder.
HistoryRecorder::~HistoryRecorder() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// busy_ is raised under the same lock as the push, so a flush() just after a post() cannot find
// the recorder idle. Once it is stopping, the task is dropped and false returned; a caller waiting
// for an answer must check this, or it would wait forever.
bool HistoryRecorder::post(std::function<void()> task) {
    {
        std::lock_guard lock(mu_);
        if (stop_) return false;
        queue_.push_back(std::move(task));
        busy_ = true;
    }
    wake_.notify_one();
    return true;
}

void HistoryRecorder::record(observation o) {
    post([this, o = std::move(o)] { apply(o); });
}

// Blocks until the recorder's thread answers, so a keep() or forget() posted earlier by the caller
// is already applied. Not to be called from that thread, changed_ included: it would wait for
// itself. Gives nullopt while the file is still being loaded, and an empty list when history is
// off, the read fails or the recorder is stopping.
std::optional<std::vector<keptExpiry>> HistoryRecorder::kept(expiryKind kind) {
    {
        std::lock_guard lock(mu_);
        if (!loaded_) return std::nullopt;
    }
    auto answer = std::make_shared<std::promise<std::vector<keptExpiry>>>();
    auto read = answer->get_future();
    if (!post([this, kind, answer] {
            std::vector<keptExpiry> out;
            sqliteError err;
            if (store_ && !store_->keptExpiries(kind, out, err)) out.clear();  // none: read anew
            answer->set_value(std::move(out));
        }))
        return std::vector<keptExpiry>{};
    return read.get();
}

// Waits and answers as kept() does, with the same rule against calling it from the recorder's
// thread.
std::optional<std::vector<keptZoneRecords>> HistoryRecorder::keptRecords() {
    {
        std::lock_guard lock(mu_);
        if (!loaded_) return std::nullopt;
    }
    auto answer = std::make_shared<std::promise<std::vector<keptZoneRecords>>>();
    auto read = answer->get_future();
    if (!post([this, answer] {
            std::vector<keptZoneRecords> out;
            sqliteError err;
            if (store_ && !store_->keptTunnelRecords(out, err)) out.clear();  // none: read anew
            answer->set_value(std::move(out));
        }))
        return std::vector<keptZoneRecords>{};
    return read.get();
}

// A failed write turns history off, whereas a failed read in keptRecords() only gives an empty
// list. The same holds for the three methods below.
void HistoryRecorder::keepRecords(keptZoneRecords read) {
    post([this, read = std::move(read)] {
        sqliteError err;
        if (store_ && !store_->keepTunnelRecords(read, err)) turnOff(err.text);
    });
}

void HistoryRecorder::forgetRecords(std::vector<std::string> zones) {
    post([this, zones = std::move(zones)] {
        sqliteError err;
        if (store_ && !store_->forgetTunnelRecords(zones, err)) turnOff(err.text);
    });
}

void HistoryRecorder::keep(expiryKind kind, keptExpiry read) {
    post([this, kind, read = std::move(read)] {
        sqliteError err;
        if (store_ && !store_->keepExpiry(kind, read, err)) turnOff(err.text);
    });
}

void HistoryRecorder::forget(expiryKind kind, std::vector<std::string> keys) {
    post([this, kind, keys = std::move(keys)] {
        sqliteError err;
        if (store_ && !store_->forgetExpiries(kind, keys, err)) turnOff(err.text);
    });
}

// A view is not altered once published, so a caller can go on reading the one it holds while newer
// ones replace it.
std::shared_ptr<const historyView> HistoryRecorder::view() const {
    std::lock_guard lock(mu_);
    return view_;
}

// Returns once the queue is empty and the last task has ended. From within a task it would never
// return, as busy_ falls only when run() comes back to an empty queue.
void HistoryRecorder::flush() {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [this] { return !busy_; });
}

void HistoryRecorder::run() {
    load(nowMillis());
    std::unique_lock lock(mu_);
    // Set only after the load, so that kept() answers nullopt in the meantime instead of holding
    // its caller up behind the reading of the file.
    loaded_ = true;
    while (true) {
        if (queue_.empty()) {
            busy_ = false;
            idle_.notify_all();
            if (stop_) return;
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            continue;
        }
        auto task = std::move(queue_.front());
        queue_.pop_front();
        // Tasks run unlocked: they take the mutex themselves, through view() for one, and posting
        // threads need not wait for the disk.
        lock.unlock();
        task();
        task = nullptr;  // what it held goes before the lock is taken again
        lock.lock();
    }
}

namespace {

// Whether two summaries look the same at a glance: the strip's colours, the share to a
// tenth of a percent, the incidents. Only then is the window told: it repaints after
// every fetch anyway, and a tip's minutes can wait for that.
bool looksTheSame(const serviceHistory& a, const serviceHistory& b) {
    // Shares are fractions: 0.9991 and 0.9994 both round to 999 and look the same, while 0.9996
    // gives 1000. No share at all differs from a share of 0.
    auto tenths = [](const std::optional<double>& v) {
        return v ? std::optional<long>(std::lround(*v * 1000)) : std::nullopt;
    };
    // The sizes are compared here, which lets the loops below index both lists with one k.
    if (a.range != b.range || a.stripStart != b.stripStart || tenths(a.share) != tenths(b.share) ||
        tenths(a.warned) != tenths(b.warned) || a.incidentCount != b.incidentCount ||
        a.incidents.size() != b.incidents.size() || a.buckets.size() != b.buckets.size())
        return false;
    for (std::size_t k = 0; k < a.buckets.size(); ++k)
        if (a.buckets[k].worst != b.buckets[k].worst) return false;
    for (std::size_t k = 0; k < a.incidents.size(); ++k)
        if (a.incidents[k].first != b.incidents[k].first ||
            a.incidents[k].open != b.incidents[k].open)
            return false;
    return true;
}

bool looksTheSame(const std::optional<serviceHistory>& a, const std::optional<serviceHistory>& b) {
    return a.has_value() == b.has_value() && (!a || looksTheSame(*a, *b));
}

}  // namespace

// Runs before any task. A read that fails turns history off and ends the first loop, but every
// service is still published, with the runs read so far and the notice.
void HistoryRecorder::load(Millis now) {
    auto opened = HistoryStore::open(path_, now);
    store_ = std::move(opened.store);
    notice_ = opened.notice;
    prunedAt_ = now;
    sqliteError err;
    const int services = static_cast<int>(runs_.size());
    for (int s = 0; s < services && store_; ++s)
        if (!store_->runsSince(s, now - kKeptMs, now, runs_[static_cast<std::size_t>(s)], err))
            turnOff(err.text);
    for (int s = 0; s < services; ++s) publish(s, now);
}

// Asking again for what is shown posts nothing. The task carries only the service and reads the
// request when it runs, so after two quick changes both tasks summarise the latest one.
void HistoryRecorder::show(int service, historyRange range, bool expanded) {
    if (service < 0 || static_cast<std::size_t>(service) >= asked_.size()) return;
    {
        std::lock_guard lock(mu_);
        asked& a = asked_[static_cast<std::size_t>(service)];
        if (a == asked{range, expanded}) return;
        a = {range, expanded};
    }
    post([this, service] { summariseAsked(service, nowMillis()); });
}

// The day's usual summary is made by publish(), so a day that is not expanded leaves this slot
// empty. An expanded day comes from memory, a longer range from the file, as memory holds little
// more than a day.
void HistoryRecorder::summariseAsked(int service, Millis now) {
    const auto i = static_cast<std::size_t>(service);
    asked a;
    {
        std::lock_guard lock(mu_);
        a = asked_[i];
    }
    std::optional<serviceHistory> summary;
    const std::size_t keep = a.expanded ? kIncidentsExpanded : kIncidentsShown;
    if (a.range == historyRange::day) {
        if (a.expanded) summary = summarise(runs_[i], now, a.range, keep);
    } else if (store_) {  // read from the file a run at a time, into the range's segments
        rangeFolder folder(a.range, now, keep);
        sqliteError err;
        if (store_->eachRunSince(service, rangeStart(a.range, now) - kHistoryJoinMs, now,
                                 [&](historyRun&& r) { folder.add(std::move(r)); }, err))
            summary = folder.finish();
        else
            turnOff(err.text);
    } else {
        summary = summarise(runs_[i], now, a.range, keep);  // history off: what memory has
    }
    summarisedAt_[i] = now;
    // No other thread replaces the view, so nothing is lost between this copy and the swap below.
    const auto shown = view();
    const bool same = looksTheSame(shown->ranges[i], summary);
    auto next = std::make_shared<historyView>(*shown);
    next->ranges[i] = std::move(summary);
    {
        std::lock_guard lock(mu_);
        view_ = std::move(next);
    }
    // Called without the lock, so that the callback can call view().
    if (!same && changed_) changed_();
}

// Only the latest run can change: it grows while extendsRun() accepts the observation, else a new
// one follows it. Saving that one run is therefore enough to bring the file up to date.
void HistoryRecorder::apply(const observation& o) {
    if (o.service < 0 || static_cast<std::size_t>(o.service) >= runs_.size()) return;
    const auto i = static_cast<std::size_t>(o.service);
    auto& runs = runs_[i];
    if (!runs.empty() && extendsRun(runs.back(), o)) {
        historyRun& open = runs.back();
        open.last = o.at;
        ++open.polls;
        open.reason = cutReason(o.reason);  // the latest words for the same verdict
    } else {
        runs.push_back(runFrom(o));
    }
    sqliteError err;
    if (store_ &&
        (!store_->save(runs.back(), err) || !store_->addFetch(o.service, o.at, o.tookMs, err)))
        turnOff(err.text);
    // What no longer reaches into the last day leaves memory (not the file).
    const Millis horizon = o.at - kKeptMs;
    auto gone = std::find_if(runs.begin(), runs.end(),
                             [&](const historyRun& r) { return r.last >= horizon; });
    // Up to 63 stale runs stay in place; at 64 they go in one erase, which spares moving the rest
    // of the vector at each poll.
    if (gone - runs.begin() >= 64) runs.erase(runs.begin(), gone);  // in batches
    if (store_ && o.at - prunedAt_ >= kDayMs) {  // once a day while it runs
        prunedAt_ = o.at;
        if (!store_->prune(o.at, err)) turnOff(err.text);
    }
    asked a;
    {
        std::lock_guard lock(mu_);
        a = asked_[i];
    }
    // The range asked for follows: the day's expanded list at once, a longer range at most
    // once a minute.
    if (a.expanded && a.range == historyRange::day)
        summariseAsked(o.service, o.at);
    else if (a.range != historyRange::day && o.at - summarisedAt_[i] >= kResummariseMs)
        summariseAsked(o.service, o.at);
    // Comes last, so that a notice set by a failure above is shown in the same pass.
    publish(o.service, o.at);
}

// Works from memory alone, so the day's summary goes on being updated when history is off.
void HistoryRecorder::publish(int service, Millis now) {
    const auto i = static_cast<std::size_t>(service);
    const auto shown = view();
    auto next = std::make_shared<historyView>(*shown);
    next->services[i] = summarise(runs_[i], now);
    next->notice = notice_;
    const bool same =
        next->notice == shown->notice && looksTheSame(next->services[i], shown->services[i]);
    {
        std::lock_guard lock(mu_);
        view_ = std::move(next);
    }
    if (!same && changed_) changed_();
}

void HistoryRecorder::recordTunnels(std::vector<tunnelObservation> seen, Millis at) {
    post([this, seen = std::move(seen), at] { applyTunnels(seen, at); });
}

// Extends or starts the run of each tunnel seen, then saves them together and renews the summary
// of the tunnel shown.
void HistoryRecorder::applyTunnels(const std::vector<tunnelObservation>& seen, Millis at) {
    if (!store_) return;  // kept only in the file: nothing to show without it
    std::vector<std::pair<std::string, historyRun*>> changed;
    changed.reserve(seen.size());
    sqliteError err;
    for (const tunnelObservation& t : seen) {
        auto open = tunnelRuns_.find(t.tunnel);
        if (open == tunnelRuns_.end()) {  // its last run before a restart, to extend
            historyRun last;
            if (!store_->eachTunnelRunSince(
                    t.tunnel, at - kHistoryJoinMs, at, [&](historyRun&& r) { last = std::move(r); },
                    err))
                return turnOff(err.text);
            open = tunnelRuns_.emplace(t.tunnel, std::move(last)).first;
        }
        // Tunnel runs are kept by the tunnel's name, so the service number is only a filler, as
        // are the empty reason and the zero duration.
        const observation o{0, t.tone, t.label, "", at, 0};
        historyRun& run = open->second;
        // An id of 0 marks a tunnel for which the file gave no recent run: there is nothing to
        // extend, and a run is started.
        if (run.id != 0 && extendsRun(run, o)) {
            run.last = at;
            ++run.polls;
        } else {
            run = runFrom(o);
        }
        changed.emplace_back(t.tunnel, &run);
    }
    if (!store_->saveTunnelRuns(changed, err)) return turnOff(err.text);
    summariseTunnel(at);
}

void HistoryRecorder::showTunnel(std::string tunnel, historyRange range) {
    {
        std::lock_guard lock(mu_);
        if (askedTunnel_ == tunnel && tunnelRange_ == range) return;
        askedTunnel_ = std::move(tunnel);
        tunnelRange_ = range;
    }
    post([this] { summariseTunnel(nowMillis()); });
}

// With no tunnel asked for, or history off, the summary is empty and clears what was shown before.
void HistoryRecorder::summariseTunnel(Millis now) {
    std::string tunnel;
    historyRange range;
    {
        std::lock_guard lock(mu_);
        tunnel = askedTunnel_;
        range = tunnelRange_;
    }
    std::optional<serviceHistory> summary;
    if (!tunnel.empty() && store_) {
        rangeFolder folder(range, now, kIncidentsShown);
        sqliteError err;
        if (store_->eachTunnelRunSince(
                tunnel, rangeStart(range, now) - kHistoryJoinMs, now,
                [&](historyRun&& r) { folder.add(std::move(r)); }, err))
            summary = folder.finish();
        else
            turnOff(err.text);
    }
    const auto shown = view();
    auto next = std::make_shared<historyView>(*shown);
    next->tunnel = std::move(tunnel);
    next->tunnelHistory = std::move(summary);
    next->notice = notice_;
    const bool same =
        next->tunnel == shown->tunnel && looksTheSame(next->tunnelHistory, shown->tunnelHistory);
    {
        std::lock_guard lock(mu_);
        view_ = std::move(next);
    }
    if (!same && changed_) changed_();
}

// Later tasks test store_ and skip the file. The notice reaches the window when publish() or
// summariseTunnel() next copies it into a view.
void HistoryRecorder::turnOff(const std::string& why) {
    // A read-only or full disk: the window goes on without writing until the next start.
    store_.reset();
    notice_ = "History is off until the next start: " + why;
}

}  // namespace meshdeck

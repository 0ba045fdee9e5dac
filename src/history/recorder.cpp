#include "history/recorder.h"

#include <algorithm>
#include <cmath>
#include <future>

#include "history/store.h"
#include "platform/clock.h"

namespace meshdeck {

namespace {

constexpr Millis kSummarisedMs = 30 * kDayMs;

Millis nowMillis() {
    return unixMillis(now());
}

}  // namespace

HistoryRecorder::HistoryRecorder(std::string path, std::function<void()> changed)
    : path_(std::move(path)), changed_(std::move(changed)), thread_([this] { run(); }) {}

HistoryRecorder::~HistoryRecorder() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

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

std::shared_ptr<const historyView> HistoryRecorder::view() const {
    std::lock_guard lock(mu_);
    return view_;
}

void HistoryRecorder::flush() {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [this] { return !busy_; });
}

void HistoryRecorder::run() {
    load(nowMillis());
    std::unique_lock lock(mu_);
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
        lock.unlock();
        task();
        task = nullptr;  // what it held goes before the lock is taken again
        lock.lock();
    }
}

void HistoryRecorder::load(Millis now) {
    auto opened = HistoryStore::open(path_, now);
    store_ = std::move(opened.store);
    notice_ = opened.notice;
    prunedAt_ = now;
    sqliteError err;
    for (int s = 0; s < 3 && store_; ++s) {
        auto& runs = runs_[static_cast<std::size_t>(s)];
        if (!store_->runsSince(s, now - kSummarisedMs, now, runs, err) ||
            !store_->incidentsBefore(s, runs.empty() ? now : runs.front().first, kIncidentsShown,
                                     older_[static_cast<std::size_t>(s)], err))
            turnOff(err.text);
    }
    for (int s = 0; s < 3; ++s) publish(s, now);
}

void HistoryRecorder::apply(const observation& o) {
    if (o.service < 0 || o.service >= 3) return;
    auto& runs = runs_[static_cast<std::size_t>(o.service)];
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
    // What no longer reaches into the summarised days leaves memory (not the file).
    const Millis horizon = o.at - kSummarisedMs;
    auto gone = std::find_if(runs.begin(), runs.end(),
                             [&](const historyRun& r) { return r.last >= horizon; });
    if (gone - runs.begin() >= 64) {  // in batches, not at every reading
        auto& older = older_[static_cast<std::size_t>(o.service)];
        for (auto r = runs.begin(); r != gone; ++r)
            if (isIncident(r->tone)) older.insert(older.begin(), incidentOf(*r, &*(r + 1)));
        if (older.size() > kIncidentsShown) older.resize(kIncidentsShown);
        runs.erase(runs.begin(), gone);
    }
    if (store_ && o.at - prunedAt_ >= kDayMs) {  // once a day while it runs
        prunedAt_ = o.at;
        if (!store_->prune(o.at, err)) turnOff(err.text);
    }
    publish(o.service, o.at);
}

namespace {

// Whether two summaries look the same at a glance: the strip's colours, the shares to a
// tenth of a percent, the incidents. Only then is the window told: it repaints after
// every fetch anyway, and a tip's minutes can wait for that.
bool looksTheSame(const serviceHistory& a, const serviceHistory& b) {
    auto tenths = [](const std::optional<double>& v) {
        return v ? std::optional<long>(std::lround(*v * 1000)) : std::nullopt;
    };
    if (a.stripStart != b.stripStart || tenths(a.share24h) != tenths(b.share24h) ||
        tenths(a.share30d) != tenths(b.share30d) || a.incidents24h != b.incidents24h ||
        a.incidents.size() != b.incidents.size())
        return false;
    for (std::size_t k = 0; k < a.buckets.size(); ++k)
        if (a.buckets[k].worst != b.buckets[k].worst) return false;
    for (std::size_t k = 0; k < a.incidents.size(); ++k)
        if (a.incidents[k].first != b.incidents[k].first ||
            a.incidents[k].open != b.incidents[k].open)
            return false;
    return true;
}

}  // namespace

void HistoryRecorder::publish(int service, Millis now) {
    const auto shown = view();
    auto next = std::make_shared<historyView>(*shown);
    const auto i = static_cast<std::size_t>(service);
    next->services[i] = summarise(runs_[i], older_[i], now);
    next->notice = notice_;
    const bool same =
        next->notice == shown->notice && looksTheSame(next->services[i], shown->services[i]);
    {
        std::lock_guard lock(mu_);
        view_ = std::move(next);
    }
    if (!same && changed_) changed_();
}

void HistoryRecorder::turnOff(const std::string& why) {
    // A read-only or full disk: the window goes on without writing until the next start.
    store_.reset();
    notice_ = "History is off until the next start: " + why;
}

}  // namespace meshdeck

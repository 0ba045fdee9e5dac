#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/poller.h"
#include "verdict/verdict.h"

namespace meshdeck {

// One service's monitor: the one place its fetches run, through one guard (a decoder's
// buffers shared by the fetch's pages and handed back after it, a fetch that throws taken
// as a failed reading), whether from its poller, a "Refresh" press or a check; its latest
// reading with the verdict judged once when it was stored; and the sinks told of each
// reading. The window, the history, the exporter and the check read the same verdict.
class monitor {
  public:
    // Called on the fetching thread with each stored reading's verdict.
    using sink = std::function<void(const verdict&)>;

    virtual ~monitor();
    monitor(const monitor&) = delete;
    monitor& operator=(const monitor&) = delete;

    Service service() const { return service_; }
    std::chrono::seconds period() const { return period_; }

    // The latest verdict (before the first reading, one of no tone, time or figures).
    std::shared_ptr<const verdict> latest() const;
    // Fetches on the calling thread (after a fetch of the service under way, if any),
    // stores the reading and tells the sinks; answers the verdict.
    std::shared_ptr<const verdict> refresh() { return refresh(false); }
    // A "Refresh" press: the same on a short-lived thread of its own. At most
    // kMaxPressedRefreshes run at once; a press beyond that is dropped (false).
    bool refreshInBackground();
    static constexpr int kMaxPressedRefreshes = 2;

    // Polls at once and then every period, for as long as the monitor lives (once).
    void startPolling();
    bool polling() const { return poller_ != nullptr; }
    // Lets the process end without waiting for a fetch under way.
    void detachPoller();

    // Adds a sink; before polling starts.
    void subscribe(sink s);

    // Waits for the press-started refreshes under way: they use the typed monitor's record
    // and snapshot (the window's process never destroys its monitors; tests and tools do,
    // and tests wait so for what a press stored).
    void waitForPresses() const;

  protected:
    monitor(Service service, std::chrono::seconds period);
    // Runs `fetch` (which stores what it read) through the guard; answers the error text of
    // a fetch that threw.
    static std::optional<std::string> guarded(const std::function<void()>& fetch);
    // One fetch, stored; the verdict stored with it.
    virtual std::shared_ptr<const verdict> fetchAndStore() = 0;
    // The service's stream, posting its readings as they come; none for a polled one.
    virtual std::function<void(std::stop_token)> streamer() { return {}; }
    // Before a press's fetch: the record is told (it reads again what it reads less often).
    virtual void pressed() {}
    // Tells every sink of a stored reading.
    void tell(const verdict& v) const;

  private:
    std::shared_ptr<const verdict> refresh(bool pressed);

    const Service service_;
    const std::chrono::seconds period_;
    mutable std::mutex mu_;  // guards latest_ (and the typed monitor's snapshot)
    // Held for a whole fetch: one of a service never starts while another runs (a press
    // during a poll waits for it), so that a fetch's pacing and requests never double.
    std::mutex fetching_;
    std::shared_ptr<const verdict> latest_;
    std::vector<sink> sinks_;
    // Press-started refreshes under way; shared with their threads, which count themselves
    // out after the monitor may be gone.
    std::shared_ptr<std::atomic<int>> pressed_ = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<Poller> poller_;

    template <class Snapshot>
    friend class serviceMonitor;
};

// A service's monitor over its own snapshot record.
template <class Snapshot>
class serviceMonitor final : public monitor {
  public:
    explicit serviceMonitor(serviceRecord<Snapshot> record)
        : monitor(record.service, record.period), record_(std::move(record)) {
        store(Snapshot{}, 0);
    }
    // The poller goes first: a poll under way finishes while what it uses is still there.
    ~serviceMonitor() override {
        poller_.reset();
        waitForPresses();
    }

    // The latest reading (a zero one before the first), shared, never copied.
    std::shared_ptr<const Snapshot> snapshot() const {
        std::lock_guard lock(mu_);
        return snapshot_;
    }
    // The latest reading with its verdict, taken together: a screen shows the one beside
    // the other's badge.
    std::pair<std::shared_ptr<const Snapshot>, std::shared_ptr<const verdict>> reading() const {
        std::lock_guard lock(mu_);
        return {snapshot_, latest_};
    }
    // Replaces the fetch (and a stream), before polling starts (tests, tools, benchmarks).
    void setFetch(std::function<Snapshot()> fetch) {
        record_.fetch = std::move(fetch);
        record_.fetchAfter = nullptr;
        record_.stream = nullptr;  // polled by that fetch instead
        record_.pressed = nullptr;
    }
    // Stores a reading as a fetch that took `seconds` would, and tells the sinks (tests,
    // tools).
    void set(Snapshot s, double seconds = 0) { tell(*store(std::move(s), seconds)); }

  private:
    std::function<void(std::stop_token)> streamer() override {
        if (!record_.stream) return {};
        return [this](std::stop_token stop) {
            record_.stream(stop, [this](Snapshot s) {
                std::lock_guard one(fetching_);  // a reading comes as a poll's would
                tell(*store(std::move(s), 0));
            });
        };
    }

    void pressed() override {
        if (record_.pressed) record_.pressed();
    }
    std::shared_ptr<const verdict> fetchAndStore() override {
        const auto started = std::chrono::steady_clock::now();
        Snapshot s;
        // Held through the fetch, which may take from it, whatever replaces it meanwhile.
        const std::shared_ptr<const Snapshot> last = snapshot();
        if (auto thrown = guarded(
                [&] { s = record_.fetchAfter ? record_.fetchAfter(*last) : record_.fetch(); }))
            s = record_.failed(now(), "fetch failed: " + *thrown);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        return store(std::move(s), took.count());
    }

    // Judges the reading and swaps it in with its verdict; the old ones are freed outside
    // the lock.
    std::shared_ptr<const verdict> store(Snapshot s, double seconds) {
        verdict v = record_.judge(s);
        // Nearest first, so that what is due soon is a prefix: readers stop at the first
        // item beyond their horizon (a large account dates thousands of certificates).
        sortByDate(v.expiries);
        v.service = record_.service;
        v.period = record_.period;
        v.fetchedAt = s.FetchedAt;
        v.seconds = seconds;
        auto judged = std::make_shared<const verdict>(std::move(v));
        auto fresh = std::make_shared<const Snapshot>(std::move(s));
        {
            std::lock_guard lock(mu_);
            snapshot_.swap(fresh);
            latest_ = judged;
        }
        return judged;
    }

    serviceRecord<Snapshot> record_;
    std::shared_ptr<const Snapshot> snapshot_;
};

}  // namespace meshdeck

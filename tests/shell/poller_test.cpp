/*
 * Checks the timing of a background poller, then how an app's service readings are fetched,
 * stored, announced to its window and turned into notices. The poller tests use real sleeps, so
 * their bounds leave tens of milliseconds of slack. The app tests that fetch supply their own
 * fetch functions and call refresh() directly or from a thread, waiting on atomic counters; a fake
 * window holds posted work until a test releases it. Where staleness matters, a ScopedNow fixes
 * the clock. Counters and flags captured by reference have to outlive the thread or app that runs
 * the fetch.
 */
#include "platform/poller.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "shell/app.h"
#include "support/app_fixture.h"
#include "support/fake_text.h"
#include "support/wait.h"
#include "ui/frame.h"

namespace meshdeck {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Records when each refresh started and ended; refresh n sleeps durations[n].
struct Recorder {
    // An index past the end means no sleep, so {0ms, 350ms} makes only the second run slow.
    std::vector<std::chrono::milliseconds> durations;
    std::mutex mu;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> runs;
    // Atomic because running goes up before mu is taken: a refresh that overlapped another is
    // counted even while it waits for the lock.
    std::atomic<int> running{0}, maxRunning{0};

    void refresh() {
        int now = ++running;
        maxRunning = std::max(maxRunning.load(), now);
        auto start = Clock::now();
        std::size_t n;
        {
            // The slot is claimed under the lock but the sleep comes after its release, so
            // snapshot() is not held up for a whole run.
            std::lock_guard lock(mu);
            n = runs.size();
            // Start and end begin equal, so an unfinished run reads as having no length.
            runs.push_back({start, start});
        }
        if (n < durations.size()) std::this_thread::sleep_for(durations[n]);
        std::lock_guard lock(mu);
        // Indexed afresh instead of through a kept reference, since a push_back in between may
        // move the vector's elements.
        runs[n].second = Clock::now();
        --running;
    }
    std::vector<std::pair<Clock::time_point, Clock::time_point>> snapshot() {
        std::lock_guard lock(mu);
        return runs;
    }
};

// Keeps the fraction; a cast to whole milliseconds would make 30.4 compare as 30.
double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

TEST(Poller, TickerStartsAfterTheFirstRefresh) {
    Recorder r;
    r.durations = {150ms};
    auto t0 = Clock::now();
    {
        // With a 150 ms first refresh the runs start at about 0 and 250 ms; a third is due at 350
        // ms, after the poller has gone at 320 ms. A ticker started together with the refresh
        // would have a tick waiting at 150 ms, and the 80 ms gap check would fail.
        Poller p(100ms, [&] { r.refresh(); });
        std::this_thread::sleep_for(320ms);
    }
    auto runs = r.snapshot();
    ASSERT_GE(runs.size(), 2u);
    EXPECT_LT(ms(runs[0].first - t0), 30);              // at once
    EXPECT_GT(ms(runs[1].first - runs[0].second), 80);  // one period after it ended
    EXPECT_EQ(r.maxRunning, 1);
}

TEST(Poller, AnOverrunIsFollowedByOneCatchUpNotABurst) {
    Recorder r;
    r.durations = {0ms, 350ms};  // the first tick's refresh spans three more ticks
    {
        // Runs begin at about 0, 100, 450 and 500 ms. The second lasts until 450 ms, past the
        // ticks at 200, 300 and 400 ms, and these collapse into one run. The next tick is due at
        // 600 ms, after the poller is destroyed at 550 ms, so a burst would show as more than four
        // runs.
        Poller p(100ms, [&] { r.refresh(); });
        std::this_thread::sleep_for(550ms);
    }
    auto runs = r.snapshot();
    ASSERT_GE(runs.size(), 4u);
    EXPECT_LT(ms(runs[2].first - runs[1].second), 30);  // the held tick runs at once
    EXPECT_GT(ms(runs[3].first - runs[2].second), 20);  // then the ticker's own pace
    EXPECT_EQ(runs.size(), 4u);
    EXPECT_EQ(r.maxRunning, 1);  // never overlapping
}

// A window stand-in that keeps posted tasks until the test runs them.
struct FakeWindow : ui::WindowHost {
    std::mutex mu;
    std::vector<std::function<void()>> tasks;
    int changes = 0;
    void post(std::function<void()> task) override {
        std::lock_guard lock(mu);
        tasks.push_back(std::move(task));
    }
    void contentChanged() override { ++changes; }
    void wakeAfter(std::chrono::milliseconds delay, std::function<void()> task) override {
        // Nothing is timed here: the delay is kept for comparison, and the newest task replaces
        // the one before it, to be run by hand.
        wakes.push_back(delay);
        wakeTask = std::move(task);
    }
    std::vector<std::chrono::milliseconds> wakes;
    std::function<void()> wakeTask;
    void runPosted() {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard lock(mu);
            // Swapped out and run without the lock, since a task that posts again would otherwise
            // lock a mutex its own thread holds. What it posts waits for the next runPosted().
            now.swap(tasks);
        }
        for (auto& t : now) t();
    }
};

statusSnapshot named(const std::string& host) {
    statusSnapshot s;
    s.Hostname = host;
    return s;
}

TEST(App, AReadingIsToldToTheWindowThroughTheUIThread) {
    testing::testApp a;
    a.services().tailscale.setFetch([] { return named("first"); });
    // Read before a window is attached, so the single change counted at the end belongs to the
    // second reading alone.
    a.services().tailscale.refresh();
    EXPECT_EQ(a.services().tailscale.snapshot()->Hostname, "first");

    FakeWindow w;
    a.attachWindow(&w);
    a.services().tailscale.setFetch([] { return named("second"); });
    a.services().tailscale.refresh();
    EXPECT_EQ(a.services().tailscale.snapshot()->Hostname, "second");
    EXPECT_EQ(w.changes, 0);  // not yet: the window hears of it on the UI thread
    w.runPosted();
    EXPECT_EQ(w.changes, 1);
}

TEST(App, FetchesThatOutliveTheWindowStoreWithoutIt) {
    testing::testApp a;
    FakeWindow w;
    a.attachWindow(&w);
    std::atomic<bool> stop{false};
    std::atomic<int> fetches{0};
    // The counter goes up as a fetch begins, before its result is stored. One thread runs these
    // refreshes in turn, so seeing the next fetch begin proves that the refresh before it has
    // returned.
    a.services().tailscale.setFetch([&] {
        ++fetches;
        return named("late");
    });
    // A poll finishing while the window goes: it posts to the window or stores without it,
    // never to a window that is gone.
    std::thread poll([&] {
        while (!stop) a.services().tailscale.refresh();
    });
    ASSERT_TRUE(testing::waitUntil([&] { return fetches >= 2; }));  // stored with the window
    a.detachWindow();
    const std::size_t posted = [&] {
        std::lock_guard lock(w.mu);
        return w.tasks.size();
    }();
    // One more fetch would not be enough, as it may be counted before it is stored. The start of
    // the second shows that the first ran to its end with no window attached.
    const int before = fetches;
    EXPECT_TRUE(testing::waitUntil([&] { return fetches >= before + 2; }));  // and without
    stop = true;
    poll.join();
    std::lock_guard lock(w.mu);
    EXPECT_EQ(w.tasks.size(), posted);
    EXPECT_EQ(a.services().tailscale.snapshot()->Hostname, "late");
}

TEST(App, EachReviewArmsOneWakeUpForTheNextStaleness) {
    // Set before the app is made, so that the app's start time comes from the fixed clock too.
    ScopedNow clock([] { return *parseRFC3339("2024-11-02T06:05:00Z"); });
    testing::testApp a;  // started at 06:05:00
    FakeWindow w;
    a.cards().review(&w);
    EXPECT_EQ(w.wakes.back(), 35001ms);  // nothing stored: the first answer is due by 06:05:35
    statusSnapshot ts;
    ts.FetchedAt = *parseRFC3339("2024-11-02T06:04:50Z");  // stale at 06:05:25
    cfSnapshot cf;
    cf.FetchedAt = *parseRFC3339("2024-11-02T06:04:00Z");  // stale at 06:06:35
    a.services().tailscale.set(ts);
    a.services().cloudflare.set(cf);
    a.cards().review(&w);
    // The nearest limit wins: Tailscale's is 25 s ahead and Cloudflare's 95 s. The extra
    // millisecond puts the wake-up just past the limit instead of on it.
    EXPECT_EQ(w.wakes.back(), 25001ms);
    w.wakeTask();  // the wake-up reviews again and asks for a build
    EXPECT_EQ(w.wakes.size(), 3u);
    EXPECT_EQ(w.changes, 1);
}

TEST(App, CardChangesAreToldOncePerChangeNeverAtStartUp) {
    testing::testApp a;
    std::vector<std::pair<Service, notice>> told;
    std::vector<cardStatuses> shown;
    a.cards().tell({.notify = [&](Service service, const notice& n) { told.emplace_back(service, n); },
                    .showCards = [&](const cardStatuses& cards) { shown.push_back(cards); }});
    Time clock = *parseRFC3339("2024-11-02T06:03:27Z");
    // The lambda reads clock by reference, so assigning to the variable moves the app's time.
    ScopedNow fixed([&] { return clock; });
    auto store = [&](const char* state) {
        statusSnapshot s;
        s.BackendState = state;
        s.Hostname = "ops-laptop";
        s.FetchedAt = clock;
        a.services().tailscale.set(s);
        a.cards().review(nullptr);
    };
    a.cards().review(nullptr);  // nothing stored
    EXPECT_TRUE(shown.empty());
    store("Running");  // the first snapshot: shown, not told
    EXPECT_TRUE(told.empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0][0].label, "✓ Connected");
    store("Running");
    a.cards().review(nullptr);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(shown.size(), 1u);
    store("Stopped");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, Service::tailscale);
    EXPECT_EQ(told[0].second.summary, "Tailscale: × Stopped");
    EXPECT_EQ(told[0].second.body, "backend state Stopped");  // why, not the peers' count
    EXPECT_TRUE(told[0].second.critical);
    EXPECT_EQ(shown.size(), 2u);
    // A Tailscale reading turns stale 35 s after it was fetched, so 36 s is just past the limit.
    clock = addDuration(clock, 36s);  // no new snapshot: it turns stale, the same episode
    a.cards().review(nullptr);
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(shown.back()[0].staleLine, "stale · updated 14:03:27");
    a.cards().review(nullptr);
    EXPECT_EQ(told.size(), 1u);
}

TEST(App, AFetchThatThrowsBecomesThatSnapshotsError) {
    testing::testApp a;
    // The return type is spelled out because a lambda that only throws would deduce void.
    a.services().tailscale.setFetch([]() -> statusSnapshot { throw std::runtime_error("zone file unreadable"); });
    // An int is not a std::exception and has no what(), so the error gets a fixed text.
    a.services().cloudflare.setFetch([]() -> cfSnapshot { throw 42; });
    a.services().umami.setFetch([]() -> umamiSnapshot { throw std::bad_alloc(); });
    a.services().tailscale.refresh();
    a.services().cloudflare.refresh();
    a.services().umami.refresh();
    EXPECT_EQ(a.services().tailscale.snapshot()->Err, "fetch failed: zone file unreadable");
    EXPECT_EQ(a.services().tailscale.snapshot()->BackendState, "FetchError");
    EXPECT_FALSE(a.services().tailscale.snapshot()->FetchedAt.isZero());
    EXPECT_EQ(a.services().cloudflare.snapshot()->Err, "fetch failed: unknown exception");
    // Compares only the prefix, as the text of std::bad_alloc's what() depends on the standard
    // library; rfind from position 0 can match only at the start.
    EXPECT_EQ(a.services().umami.snapshot()->Err.rfind("fetch failed: ", 0), 0u);
}

TEST(App, StartPollingOnceFetchesEachServiceAtOnce) {
    // Declared outside the app's scope, so they outlive the polling that increments them and can
    // be read once the app is gone.
    std::atomic<int> ts{0}, cf{0}, um{0};
    {
        testing::testApp a;
        a.services().tailscale.setFetch([&] {
            ++ts;
            return statusSnapshot{};
        });
        a.services().cloudflare.setFetch([&] {
            ++cf;
            return cfSnapshot{};
        });
        a.services().umami.setFetch([&] {
            ++um;
            return umamiSnapshot{};
        });
        a.startPolling();
        // A second set of pollers would also fetch at once and leave counts of 2.
        a.startPolling();
        EXPECT_TRUE(a.services().tailscale.polling());
        EXPECT_TRUE(testing::waitUntil([&] { return ts >= 1 && cf >= 1 && um >= 1; }));
    }
    EXPECT_EQ(ts, 1);
    EXPECT_EQ(cf, 1);
    EXPECT_EQ(um, 1);
}

TEST(App, APressDuringAPollWaitsForItThenFetches) {
    testing::testApp a;
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> calls{0}, running{0}, most{0};
    a.services().tailscale.setFetch([&] {
        most = std::max(most.load(), ++running);
        const int n = ++calls;
        if (n == 1) {  // the poller's slow fetch
            std::unique_lock lock(mu);
            // The predicate covers a release set before the wait begins as well as spurious
            // wake-ups.
            cv.wait(lock, [&] { return release; });
        }
        --running;
        return named(n == 1 ? "slow" : "fast");
    });
    std::thread poller([&] { a.services().tailscale.refresh(); });
    while (calls < 1) std::this_thread::yield();
    EXPECT_TRUE(a.services().tailscale.refreshInBackground());  // a "Refresh" press meanwhile
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls, 1);  // it has not started beside the poll
    {
        std::lock_guard lock(mu);
        release = true;
    }
    cv.notify_all();
    poller.join();
    // The press's fetch can still be running after the poller thread has ended, so it is waited
    // for before the snapshot and counts are read.
    a.services().tailscale.waitForPresses();
    EXPECT_EQ(a.services().tailscale.snapshot()->Hostname, "fast");  // stored after the poll
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(most, 1);
}

// A "Refresh" press tells the record before its fetch (what is read less often is read
// again); a poll does not.
TEST(Monitor, APressTellsTheRecordBeforeItsFetchAndAPollDoesNot) {
    std::vector<std::string> order;
    std::mutex mu;
    auto note = [&](std::string what) {
        std::lock_guard lock(mu);
        order.push_back(std::move(what));
    };
    serviceMonitor<cfSnapshot> m(
        serviceRecord<cfSnapshot>{.service = Service::cloudflare,
                                  .period = 45s,
                                  .fetch =
                                      [&] {
                                          note("fetch");
                                          return cfSnapshot{};
                                      },
                                  .failed = [](const Time&, std::string) { return cfSnapshot{}; },
                                  .judge = [](const cfSnapshot&) { return verdict{}; },
                                  .pressed = [&] { note("pressed"); }});
    // refresh() returns after its fetch, so this "fetch" is noted before the press can add
    // anything.
    m.refresh();  // as the poller does
    EXPECT_TRUE(m.refreshInBackground());
    m.waitForPresses();
    std::lock_guard lock(mu);
    EXPECT_EQ(order, (std::vector<std::string>{"fetch", "pressed", "fetch"}));
}

}  // namespace
}  // namespace meshdeck

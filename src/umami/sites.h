#pragma once

// Several websites at once: which the setting names, a pacer that keeps the calls within
// Umami Cloud's rate (50 in any 15 seconds), and what one poller's fetches keep from one
// to the next.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "umami/client.h"
#include "umami/config.h"
#include "umami/snapshot.h"

namespace meshdeck {

// What UMAMI_WEBSITE_ID names: one id (as it always could), a comma-separated list of ids,
// or "*", every website the account can see.
struct umamiWebsites {
    bool all = false;
    std::vector<std::string> ids;
    bool several() const { return all || ids.size() > 1; }
};
umamiWebsites parseWebsites(std::string_view setting);

// Umami Cloud allows 50 calls in any 15 seconds; the program keeps below, for the clocks of
// two machines, and a poll of several websites spends at most what its period allows.
inline constexpr int kUmamiCallLimit = 45;
inline constexpr std::chrono::seconds kUmamiCallWindow{15};
inline constexpr int kUmamiCallsPerSite = 3;  // today's figures, the week's with the one before, active

// The pacer's clock and wait: the steady clock and a sleep, or a test's fake clock that the
// wait moves on.
struct umamiPacerSeams {
    using clock = std::chrono::steady_clock;
    std::function<clock::time_point()> now = [] { return clock::now(); };
    std::function<void(clock::duration)> sleep = [](clock::duration d) {
        std::this_thread::sleep_for(d);
    };
};

// Holds each call until it keeps the window within the limit.
class umamiCallPacer {
  public:
    using clock = std::chrono::steady_clock;
    using seams = umamiPacerSeams;
    explicit umamiCallPacer(int limit = kUmamiCallLimit,
                            clock::duration window = kUmamiCallWindow, seams s = {});
    void beforeCall();

  private:
    int limit_;
    clock::duration window_;
    seams seams_;
    std::mutex mu_;
    std::deque<clock::time_point> calls_;  // within the last window
};

// What a poller's fetches of several websites keep from one to the next: the websites'
// last readings (a long list is refreshed a part at each poll, the longest unread first),
// the listing (read again every 10 minutes), the pacer, and the website whose screen is
// open, which alone gets its top pages, referrers, countries and days.
class umamiSitesState {
  public:
    explicit umamiSitesState(umamiPacerSeams seams = {})
        : pacer(kUmamiCallLimit, kUmamiCallWindow, std::move(seams)) {}
    // From the window's thread: the website whose screen is open (empty: none).
    void open(std::string id);
    std::string opened() const;

    umamiCallPacer pacer;
    std::vector<umamiSite> listed;
    Time listedAt;
    std::string listedFor;  // the setting the listing is of
    std::map<std::string, umamiSiteReading> readings;  // by id

  private:
    mutable std::mutex mu_;
    std::string open_;
};

inline constexpr std::chrono::minutes kUmamiListEvery{10};

// One poll of several websites into `snap` (its sums, its sites, the open website's
// detail): the listing when due, then as many websites as the period's calls allow. Answers
// the kind of the error that failed the poll (`other` when none did).
ErrorKind fetchUmamiSites(const http::Client& client, const umamiAPI& api, const umamiWebsites& which,
                     umamiSitesState& state, umamiSnapshot& snap);

}  // namespace meshdeck

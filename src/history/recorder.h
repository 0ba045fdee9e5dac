#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "history/runs.h"
#include "verdict/expiry.h"
#include "verdict/tone.h"

namespace meshdeck {

class HistoryStore;

// What the window shows of history: each service's last 24 hours (always current), the
// range a detail screen asked for beyond that (or the day's incidents expanded) once it
// has been summarised, and a line to say when the file was set aside or history is off.
// By the service's place in the registry's list.
struct historyView {
    std::vector<serviceHistory> services;
    std::vector<std::optional<serviceHistory>> ranges;
    std::string notice;
    // The Cloudflare tunnel whose screen asked (empty: none), and its range's summary once
    // made.
    std::string tunnel;
    std::optional<serviceHistory> tunnelHistory;

    // Nothing yet of `count` services.
    static historyView of(std::size_t count) {
        return {std::vector<serviceHistory>(count),
                std::vector<std::optional<serviceHistory>>(count),
                {},
                {},
                std::nullopt};
    }
};

// What one reading showed of one Cloudflare tunnel: its id, its tone and badge.
struct tunnelObservation {
    std::string tunnel;
    healthTone tone = toneNeutral;
    std::string label;  // "× down"
};

// Records what the services showed, on a thread of its own that owns the store: a
// reading is queued without waiting and written there, and the summary the window reads
// is kept current from memory, never from a query while a frame is built. It also keeps
// the dates read now and then (zones' certificates) and the zones' tunnel records for
// the next start.
class HistoryRecorder final : public expiryKeeper {
  public:
    // Opens the store at `path` on the writer thread, for `services` services (the
    // registry's list: an observation's service is its place there); `changed` is called
    // from that thread whenever the view changed (the window then repaints).
    HistoryRecorder(std::string path, std::size_t services, std::function<void()> changed);
    // Writes what is queued, then closes the store.
    ~HistoryRecorder() override;
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    void record(observation o);
    // What one reading of the account showed of each tunnel, at `at`: each tunnel's runs
    // are kept as a service's are, by its id.
    void recordTunnels(std::vector<tunnelObservation> seen, Millis at);
    // A tunnel's screen shows `range` of it (none: no tunnel's screen): summarised from the
    // file on the writer thread, and again at each reading of the tunnels while asked.
    void showTunnel(std::string tunnel, historyRange range);
    std::shared_ptr<const historyView> view() const;
    // A detail screen shows `range` of a service (its incidents all, when `expanded`): it is
    // summarised on the writer thread, from the file beyond what memory holds, and kept
    // current (at most once a minute) while it is the one asked for.
    void show(int service, historyRange range, bool expanded);

    // None until the file is open (then asked of the writer thread, and waited for); with
    // history off, nothing kept.
    std::optional<std::vector<keptExpiry>> kept(expiryKind kind) override;
    void keep(expiryKind kind, keptExpiry read) override;
    void forget(expiryKind kind, std::vector<std::string> keys) override;
    // The zones' tunnel records, alike.
    std::optional<std::vector<keptZoneRecords>> keptRecords() override;
    void keepRecords(keptZoneRecords read) override;
    void forgetRecords(std::vector<std::string> zones) override;
    // Waits until everything queued so far is written and summarised (tests, shutdown).
    void flush();

  private:
    // Queues work for the writer thread; false once it is stopping (nothing then runs).
    bool post(std::function<void()> task);
    void run();
    void load(Millis now);
    void apply(const observation& o);
    void publish(int service, Millis now);
    // Summarises the range asked for of a service, when one beyond the plain day is.
    void summariseAsked(int service, Millis now);
    void turnOff(const std::string& why);
    void applyTunnels(const std::vector<tunnelObservation>& seen, Millis at);
    void summariseTunnel(Millis now);

    struct asked {
        historyRange range = historyRange::day;
        bool expanded = false;
        bool operator==(const asked&) const = default;
    };

    const std::string path_;
    const std::function<void()> changed_;

    mutable std::mutex mu_;  // guards queue_, stop_, busy_, loaded_, view_, asked_
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false, busy_ = true, loaded_ = false;
    std::shared_ptr<const historyView> view_;
    std::vector<asked> asked_;
    std::string askedTunnel_;  // the tunnel whose screen is shown, and its range
    historyRange tunnelRange_ = historyRange::day;

    // The writer thread's own.
    std::unique_ptr<HistoryStore> store_;
    std::string notice_;
    std::vector<std::vector<historyRun>> runs_;  // the last day, oldest first
    std::vector<Millis> summarisedAt_;           // when the range asked for last was
    Millis prunedAt_ = 0;
    std::map<std::string, historyRun> tunnelRuns_;  // each tunnel's last run, by its id

    std::thread thread_;
};

}  // namespace meshdeck

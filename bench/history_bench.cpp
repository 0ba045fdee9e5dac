// The history file at its worst: 400 days of a service that flaps at every 5-s poll for
// an hour a day (720 runs a day) and is steady the rest of the day. Measures the file's
// size, the time to open it and summarise what the window shows, and what one reading
// costs the writer thread.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "history/recorder.h"
#include "history/store.h"
#include "platform/clock.h"

namespace {

using namespace meshdeck;

constexpr Millis kPollMs = 5000;
constexpr int kDays = 400;

const std::string& flappingFile() {
    static const std::string path = [] {
        char dir[] = "/tmp/meshdeck-history-bench-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        const std::string file = std::string(dir) + "/history.db";
        auto opened = HistoryStore::open(file, unixMillis(now()));
        if (!opened.store) std::abort();
        sqliteError err;
        const Millis end = unixMillis(now());
        const Millis start = end - kDays * kDayMs;
        for (Millis day = start; day < end; day += kDayMs) {
            historyRun steady{0,
                              0,
                              toneOK,
                              "✓ Connected",
                              "3 online · 5 peers",
                              day,
                              day + kDayMs - 3600 * 1000 - kPollMs,
                              16560};
            opened.store->save(steady, err);
            for (int i = 0; i < 720; ++i) {  // the last hour: a new verdict at every poll
                const Millis at = day + kDayMs - 3600 * 1000 + i * kPollMs;
                const bool bad = i % 2 == 0;
                historyRun run{0,
                               0,
                               bad ? toneBad : toneOK,
                               bad ? "× Error" : "✓ Connected",
                               bad ? "failed to connect to local tailscaled" : "3 online · 5 peers",
                               at,
                               at,
                               1};
                opened.store->save(run, err);
            }
        }
        return file;
    }();
    return path;
}

void BM_OpenAndSummarise(benchmark::State& state) {
    const std::string& file = flappingFile();
    for (auto _ : state) {
        HistoryRecorder rec(file, nullptr);
        rec.flush();
        benchmark::DoNotOptimize(rec.view());
    }
    struct stat st {};
    stat(file.c_str(), &st);
    state.counters["file_MiB"] = static_cast<double>(st.st_size) / (1024 * 1024);
}
BENCHMARK(BM_OpenAndSummarise)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OneReading(benchmark::State& state) {
    HistoryRecorder rec(flappingFile(), nullptr);
    rec.flush();
    Millis at = unixMillis(now());
    int i = 0;
    for (auto _ : state) {
        const bool bad = ++i % 2 == 0;  // a new run every time: the dearer case
        rec.record({0, bad ? toneBad : toneOK, bad ? "× Error" : "✓ Connected", "reason",
                    at += kPollMs, 40});
        rec.flush();
    }
}
BENCHMARK(BM_OneReading)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();

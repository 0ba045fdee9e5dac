// The history file at its worst: 400 days of a service that flaps at every 5-s poll for
// an hour a day (720 runs a day) and is steady the rest of the day. Measures the file's
// size, the time to open it and summarise what the window shows, what memory holds with
// the 90 days shown, how long the 90 days take to answer, and what one reading costs the
// writer thread.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "history/recorder.h"
#include "history/store.h"
#include "platform/clock.h"
#include "verdict/service.h"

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
        HistoryRecorder rec(file, kServices.size(), nullptr);
        rec.flush();
        benchmark::DoNotOptimize(rec.view());
    }
    struct stat st {};
    stat(file.c_str(), &st);
    state.counters["file_MiB"] = static_cast<double>(st.st_size) / (1024 * 1024);
}
BENCHMARK(BM_OpenAndSummarise)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the history holds in memory once the file is open and the 90 days are shown: its
// heap (glibc's count of bytes in use), beside SQLite's own page cache.
void BM_MemoryWith90dShown(benchmark::State& state) {
    const std::string& file = flappingFile();
    double held = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        {
            HistoryRecorder rec(file, kServices.size(), nullptr);
            rec.flush();
            rec.show(0, historyRange::quarter, false);
            rec.flush();
            held = static_cast<double>(mallinfo2().uordblks - before);
            benchmark::DoNotOptimize(rec.view());
        }
    }
    state.counters["held_KiB"] = held / 1024;
}
BENCHMARK(BM_MemoryWith90dShown)->Unit(benchmark::kMillisecond)->Iterations(3);

// The answer to "90d" on the worst file: asked on the UI thread, summarised by the writer
// from the file a run at a time (about 65,000 of them), published.
void BM_Answer90d(benchmark::State& state) {
    HistoryRecorder rec(flappingFile(), kServices.size(), nullptr);
    rec.flush();
    for (auto _ : state) {
        rec.show(0, historyRange::quarter, false);
        rec.flush();
        benchmark::DoNotOptimize(rec.view()->ranges[0]->incidentCount);
        state.PauseTiming();  // back to the day, so that the next asks anew
        rec.show(0, historyRange::day, false);
        rec.flush();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Answer90d)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OneReading(benchmark::State& state) {
    HistoryRecorder rec(flappingFile(), kServices.size(), nullptr);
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

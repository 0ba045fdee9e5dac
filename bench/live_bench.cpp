// The daemon read live against the tool's polls, at 10,000 peers: what a poll's decode of
// the whole status costs, against folding the stream's patches into a reading (200 peers
// patched in 5 s; 1,000 patches a second, folded four times a second) and a silent
// stream's beat (the reading posted again). The status is bench/big_status.py's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "resources.h"
#include "tailscale/fetch.h"
#include "tailscale/notify.h"
#include "tailscale/record.h"

namespace {

using namespace meshdeck;

// bench/big_status.py's document of `peers` peers.
std::string statusOf(int peers) {
    const std::string path = "/tmp/meshdeck-live-bench-status-" + std::to_string(peers) + ".json";
    const std::string cmd =
        "python3 " MESHDECK_BENCH_DIR "/big_status.py " + path + " " + std::to_string(peers);
    if (std::system(cmd.c_str()) != 0) std::abort();
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

const std::string& bigStatus() {
    static const std::string doc = statusOf(10000);
    return doc;
}

const statusSnapshot& bigReading() {
    static const statusSnapshot s = *parseStatusJSON(bigStatus());
    return s;
}

// `count` patches, one a message, of peers spread over the tailnet.
std::vector<std::string> patchLines(int count, int round) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        const int node = 100000 + (i * 47 + round) % 10000;
        lines.push_back(R"({"PeerChangedPatch":[{"NodeID":)" + std::to_string(node) +
                        R"(,"Online":)" + ((i + round) % 2 ? "true" : "false") +
                        R"(,"LastSeen":"2026-12-01T10:00:00Z"}]})");
    }
    return lines;
}

// A poll through the tool or the socket: the whole document decoded after the last.
void BM_WholeStatusAfterTheLast(benchmark::State& state) {
    std::string doc = bigStatus();
    for (auto _ : state) {
        auto s = parseStatusDocument(doc, statusParser(), bigReading());
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_WholeStatusAfterTheLast)->Unit(benchmark::kMillisecond);

// The parser's buffers kept between two reads of the whole status (`range(1)` 1), or made
// anew for each (0), as the stream reads the status only at connect and when a message
// asks: at `range(0)` peers, the first read (nothing to take from) and its page faults.
void BM_StatusParserKeptOrNot(benchmark::State& state) {
    std::string doc = statusOf(static_cast<int>(state.range(0)));
    const bool kept = state.range(1) != 0;
    simdjson::ondemand::parser keptParser;
    meshdeck::bench::resources counted(state);
    for (auto _ : state) {
        simdjson::ondemand::parser fresh;
        auto s = parseStatusDocument(doc, kept ? keptParser : fresh, statusSnapshot{});
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_StatusParserKeptOrNot)
    ->Args({500, 1})
    ->Args({500, 0})
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond);

// The stream: `range(0)` messages decoded and folded into `range(1)` readings, each judged
// as the monitor stores it.
void BM_FoldPatches(benchmark::State& state) {
    const auto lines = patchLines(static_cast<int>(state.range(0)), 0);
    const auto readings = static_cast<std::size_t>(state.range(1));
    for (auto _ : state) {
        json::sharedParser messages;  // as the stream's reader keeps one
        statusSnapshot cur = bigReading();
        nodePlaces places;
        std::vector<std::size_t> moved;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (auto n = decodeNotify(lines[i])) {
                auto o = applyNotify(cur, *n, {}, places);
                moved.insert(moved.end(), o.moved.begin(), o.moved.end());
            }
            if ((i + 1) % (lines.size() / readings) == 0) {
                if (!moved.empty()) places.sortMoved(cur.Peers, std::exchange(moved, {}));
                statusSnapshot posted = cur;
                benchmark::DoNotOptimize(judgeTailscale(posted));
            }
        }
    }
}
BENCHMARK(BM_FoldPatches)
    ->Args({200, 1})
    ->Args({200, 20})
    ->Args({1000, 4})
    ->Unit(benchmark::kMillisecond);

// A silent stream's beat every 5 s: the reading copied and judged again.
void BM_SilentBeat(benchmark::State& state) {
    for (auto _ : state) {
        statusSnapshot posted = bigReading();
        benchmark::DoNotOptimize(judgeTailscale(posted));
    }
}
BENCHMARK(BM_SilentBeat)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

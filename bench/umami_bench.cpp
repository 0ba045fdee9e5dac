// Decoding of realistic statistics and metrics bodies, and one whole Umami fetch against
// a local fake server: sign-in, website, three periods, active visitors, pages (the
// "path" type refused, then "url") and referrers: nine requests.
#include <benchmark/benchmark.h>

#include "umami/client.h"
#include "umami/config.h"
#include "umami/fake_umami.h"
#include "umami/fetch.h"

namespace {

using namespace meshdeck;

void BM_ParseUmamiStats(benchmark::State& state) {
    const std::string body =
        R"({"pageviews":{"value":4200,"prev":3880},"visitors":{"value":1800,"prev":1700},"visits":{"value":2100,"prev":2000},"bounces":{"value":950,"prev":900},"totaltime":{"value":201000,"prev":190000}})";
    for (auto _ : state) {
        auto s = parseUmamiStats(body);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_ParseUmamiStats)->Unit(benchmark::kMicrosecond);

void BM_ParseUmamiMetrics(benchmark::State& state) {
    std::string body = "[";
    // A hundred rows with distinct paths and falling counts, from 1000 for row 0 to 901 for row
    // 99.
    for (int i = 0; i < 100; ++i)
        body += (i ? "," : "") + std::string(R"({"x":"/posts/2024/some-long-article-slug-)") +
                std::to_string(i) + R"(","y":)" + std::to_string(1000 - i) + "}";
    body += "]";
    for (auto _ : state) {
        auto rows = parseUmamiMetrics(body);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ParseUmamiMetrics)->Unit(benchmark::kMicrosecond);

void BM_FetchUmami(benchmark::State& state) {
    testing::FakeUmami fake;
    // This refusal is what sends the fetch on to its second request for pages, with the older type
    // name.
    fake.metrics["path"] = {400, R"({"error":{"message":"Invalid type"}})"};
    // The final 1 replaces a value already in the environment, so the run talks to the fake
    // whatever the shell had set.
    setenv("UMAMI_BASE_URL", fake.url().c_str(), 1);
    setenv("UMAMI_USERNAME", "admin", 1);
    setenv("UMAMI_PASSWORD", "bench", 1);
    // Points the per-user configuration folder at a path that doesn't exist, to keep settings on
    // the machine out of the measurement.
    setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    for (auto _ : state) {
        // Dropping the token makes every iteration sign in again; with it kept, later fetches
        // could skip that request and cost less than the first.
        umamiClearCachedToken();
        auto s = fetchUmami({});
        if (!s.Err.empty()) state.SkipWithError(s.Err.c_str());
        benchmark::DoNotOptimize(s);
    }
    // The fake's list grows over the whole run, so it is divided by the iterations: 180 requests
    // over 20 fetches give 9.
    state.counters["requests"] =
        static_cast<double>(fake.seen.size()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FetchUmami)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();

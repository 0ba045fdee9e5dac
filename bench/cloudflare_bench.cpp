// Zone-page decoding, and a whole Cloudflare fetch against a local fake API that lists
// 40 or 200 pages of 50 zones (on one connection, as the API keeps it open).
#include <benchmark/benchmark.h>

#include "cloudflare/client.h"
#include "cloudflare/fake_api.h"
#include "cloudflare/fetch.h"
#include "platform/json.h"
#include "resources.h"

namespace {

using namespace meshdeck;

void BM_ParseCFZones(benchmark::State& state) {
    // The result member of a realistic page.
    std::string page = testing::cfZonePage(1, 50, 1);
    std::string result = page.substr(10, page.find(R"(,"result_info")") - 10);
    for (auto _ : state) {
        auto zones = parseCFZones(result);
        benchmark::DoNotOptimize(zones);
    }
}
BENCHMARK(BM_ParseCFZones)->Unit(benchmark::kMicrosecond);

void BM_FetchCloudflarePages(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    testing::FakeCloudflare fake;
    fake.server.keepAlive();
    for (int p = 1; p <= pages; ++p)
        fake.zonePages.push_back({200, testing::cfZonePage(p, 50, pages)});
    setenv("CLOUDFLARE_API_TOKEN", "bench-token", 1);
    meshdeck::bench::resources measured(state);
    for (auto _ : state) {
        json::sharedParser shared;  // as the window's fetches decode
        auto s = fetchCloudflareAt({}, fake.api(), fake.statusBase(), std::chrono::seconds(20));
        if (s.Zones.size() != static_cast<std::size_t>(pages) * 50)
            state.SkipWithError(("zones: " + s.Err).c_str());
        benchmark::DoNotOptimize(s);
    }
    state.counters["connections"] = static_cast<double>(fake.connections());
}
BENCHMARK(BM_FetchCloudflarePages)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

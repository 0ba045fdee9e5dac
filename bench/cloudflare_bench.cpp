// Zone-page decoding, and a whole Cloudflare fetch against a local fake API that lists
// 40 pages of 50 zones.
#include <benchmark/benchmark.h>

#include "cloudflare/client.h"
#include "cloudflare/fake_api.h"
#include "cloudflare/fetch.h"
#include "platform/json.h"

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

void BM_FetchCloudflare40Pages(benchmark::State& state) {
    testing::FakeCloudflare fake;
    for (int p = 1; p <= 40; ++p) fake.zonePages.push_back({200, testing::cfZonePage(p, 50, 40)});
    setenv("CLOUDFLARE_API_TOKEN", "bench-token", 1);
    for (auto _ : state) {
        json::sharedParser pages;  // as the window's fetches decode
        auto s = fetchCloudflareAt({}, fake.api(), fake.statusBase(), std::chrono::seconds(20));
        if (s.Zones.size() != 2000) state.SkipWithError(("zones: " + s.Err).c_str());
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_FetchCloudflare40Pages)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();

// Zone-page decoding, and a whole Cloudflare fetch against a local fake API that lists
// 40 or 200 pages of 50 zones (on one connection, as the API keeps it open); a tunnel
// page's decoding, and a poll of an account with 1,000 tunnels beside 10,000 zones.
#include <benchmark/benchmark.h>

#include "cloudflare/client.h"
#include "cloudflare/fake_api.h"
#include "cloudflare/fetch.h"
#include "cloudflare/record.h"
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

void BM_ParseCFTunnels(benchmark::State& state) {
    std::string page = testing::cfTunnelPage(1, 50, 1);
    std::string result = page.substr(10, page.find(R"(,"result_info")") - 10);
    for (auto _ : state) {
        auto tunnels = parseCFTunnels(result, "a1");
        benchmark::DoNotOptimize(tunnels);
    }
}
BENCHMARK(BM_ParseCFTunnels)->Unit(benchmark::kMicrosecond);

// The polls of a window: the first lists everything, the next read 20 tunnels' connectors
// and four routes each; requests_per_5min counts what seven polls asked.
void BM_PollCloudflareTunnels(benchmark::State& state) {
    testing::FakeCloudflare fake;
    fake.server.keepAlive();
    fake.zonePages = {{200, testing::cfZonePage(1, 50, 200)}};
    for (int page = 1; page <= 20; ++page)
        fake.tunnels["01a7362d577a6c3019a474fd6f485823"].push_back(
            {200, testing::cfTunnelPage(page, 50, 20)});
    setenv("CLOUDFLARE_API_TOKEN", "bench-token", 1);
    meshdeck::bench::resources measured(state);
    std::size_t requests = 0;
    for (auto _ : state) {
        const std::size_t before = fake.paths().size();
        cfPacing pacing;
        pacing.certificateGap = std::chrono::milliseconds{0};
        for (int poll = 0; poll < 7; ++poll) {
            auto s = fetchCloudflareAt({}, fake.api(), fake.statusBase(),
                                       std::chrono::seconds(20), &pacing);
            if (s.Tunnels.size() != 1000) state.SkipWithError(("tunnels: " + s.TunnelsNote).c_str());
            benchmark::DoNotOptimize(judgeCloudflare(s));
        }
        requests = fake.paths().size() - before;
    }
    state.counters["requests_per_5min"] = static_cast<double>(requests);
}
BENCHMARK(BM_PollCloudflareTunnels)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

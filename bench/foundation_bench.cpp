// Decoding a large tailnet's status document and reading a long credential file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "config/envfile.h"
#include "resources.h"
#include "tailscale/fetch.h"

namespace {

// `round` moves the traffic counters of every fifth peer, as between two polls of a busy node.
std::string statusDocument(int peers, int round = 0) {
    std::string doc =
        R"({"Version":"1.76.6","BackendState":"Running","TailscaleIPs":["100.101.22.7","fd7a:115c:a1e0::ad01:1607"],
      "Self":{"ID":"nSelf","HostName":"ops-laptop","DNSName":"ops-laptop.tail4c2d9.ts.net.","OS":"linux","Online":true,
      "TailscaleIPs":["100.101.22.7"],"Capabilities":["https://tailscale.com/cap/ssh"],"KeyExpiry":"2025-08-10T08:42:17Z"},
      "Health":null,"MagicDNSSuffix":"tail4c2d9.ts.net","CurrentTailnet":{"Name":"ops@example.com","MagicDNSSuffix":"tail4c2d9.ts.net"},
      "Peer":{)";
    for (int i = 0; i < peers; ++i) {
        std::string n = std::to_string(i);
        // The comma goes before each peer but the first, so the list has no trailing comma and
        // zero peers still give a valid empty object.
        if (i) doc += ",";
        doc += "\"nodekey:" + std::string(56, 'a') + n + "\":{\"ID\":\"n" + n +
               "\",\"PublicKey\":\"nodekey:" + std::string(56, 'a') + n +
               "\",\"HostName\":\"host-" + n + "\",\"DNSName\":\"host-" + n +
               ".tail4c2d9.ts.net.\",\"OS\":\"linux\",\"UserID\":8123456789012345," +
               "\"TailscaleIPs\":[\"100.64." + std::to_string(i / 250) + "." +
               std::to_string(i % 250) + "\",\"fd7a:115c:a1e0::" + n +
               "\"],\"AllowedIPs\":[\"100.64.0.1/32\"],\"Addrs\":[\"192.0.2.1:41641\"]," +
               "\"CurAddr\":\"\",\"Relay\":\"fra\",\"RxBytes\":" +
               std::to_string(48213776 + (i % 5 == 0 ? round : 0)) + ",\"TxBytes\":9921344," +
               "\"Created\":\"2023-09-30T11:02:44.118Z\",\"LastWrite\":\"2024-11-02T09:15:40."
               "77881234Z\"," +
               "\"LastSeen\":\"2024-11-02T09:15:43.123456789Z\",\"LastHandshake\":\"2024-11-02T09:"
               "14:58.01Z\"," +
               "\"Online\":" + (i % 2 ? "true" : "false") +
               ",\"ExitNode\":false,\"ExitNodeOption\":false,\"Active\":true,\"KeyExpiry\":\"2025-"
               "03-29T11:02:44Z\"}";
    }
    // Closes the Peer object, then the document itself.
    return doc + "}}";
}

// The tool's output as a poll has it: read into room with the fast path's padding.
std::string withPadding(const std::string& doc) {
    std::string output;
    // Reserving comes before the copy because simdjson may read up to SIMDJSON_PADDING bytes past
    // the end of the text. A plain copy of doc might have no capacity to spare, while assign fills
    // the room already reserved.
    output.reserve(doc.size() + simdjson::SIMDJSON_PADDING);
    output.assign(doc);
    return output;
}

// As a poll decodes the tool's output: a document of its own each time, the parser kept.
void BM_ParseStatusJSON(benchmark::State& state) {
    const std::string doc = statusDocument(static_cast<int>(state.range(0)));
    // Built after doc, so the page faults of generating the document stay out of the counter.
    // PauseTiming does not stop this count: faults from the copy in the loop are included.
    meshdeck::bench::resources measured(state);
    for (auto _ : state) {
        // The clock stops while the fresh copy is made, leaving only the decoding in the reported
        // time.
        state.PauseTiming();
        std::string output = withPadding(doc);
        state.ResumeTiming();
        auto s = meshdeck::parseStatusDocument(output, meshdeck::statusParser());
        benchmark::DoNotOptimize(s);
    }
    // Throughput counts the document's own bytes, without the padding.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ParseStatusJSON)->Arg(500)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// As a poll decodes it after the last reading, a fifth of the peers changed since.
void BM_ParseStatusAfter(benchmark::State& state) {
    const int peers = static_cast<int>(state.range(0));
    std::string first = statusDocument(peers);
    // The earlier reading is decoded once, ahead of the measurement. value() throws if that
    // decoding failed, so the loop can't run against a missing baseline.
    const auto last = meshdeck::parseStatusDocument(first, meshdeck::statusParser()).value();
    // The second argument is the round: 0 reproduces the first document exactly, so no peer
    // differs, while 1 raises RxBytes from 48213776 to 48213777 for every fifth peer, 2,000 of
    // 10,000.
    const std::string doc = statusDocument(peers, state.range(1));
    meshdeck::bench::resources measured(state);
    for (auto _ : state) {
        state.PauseTiming();
        std::string output = withPadding(doc);
        state.ResumeTiming();
        // Each iteration compares with the same baseline rather than with the result before it, so
        // the share of changed peers stays constant.
        auto s = meshdeck::parseStatusDocument(output, meshdeck::statusParser(), last);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ParseStatusAfter)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);

void BM_ReadEnvFile(benchmark::State& state) {
    // mkstemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/meshdeck-bench-XXXXXX";
    int fd = mkstemp(path);
    // Only the unique name is wanted; the stream below opens the file again by its path.
    close(fd);
    {
        // The inner scope closes the stream, which flushes the last lines to disk before the
        // readers open the file.
        std::ofstream out(path);
        // For 1000 this writes 1000 keys with a comment line ahead of every tenth one, 100 in all;
        // with the token line the file has 1101 lines.
        for (int i = 0; i < state.range(0); ++i)
            out << (i % 10 == 0 ? "# comment line\n" : "") << "KEY_" << i << " = \"value-" << i
                << "\"\n";
        // The token comes last, so a search from the top has every other line to pass first.
        out << "token=the-token\n";
    }
    // One iteration reads the file twice, once for the token and once for the whole map; the
    // reported time is the sum of both.
    for (auto _ : state) {
        auto t = meshdeck::readTokenFromEnvFile(path);
        auto m = meshdeck::readEnvFileMap(path);
        benchmark::DoNotOptimize(t);
        benchmark::DoNotOptimize(m);
    }
    std::remove(path);
}
BENCHMARK(BM_ReadEnvFile)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

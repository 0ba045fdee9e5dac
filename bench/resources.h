#pragma once

// What a benchmark's iterations cost beside time: minor page faults per iteration and the
// process's resident peak, reported as the benchmark's counters.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace meshdeck::bench {

class resources {
  public:
    explicit resources(benchmark::State& state) : state_(state), start_(usage()) {}
    ~resources() {
        const rusage end = usage();
        const auto iterations = static_cast<double>(state_.iterations());
        state_.counters["faults"] = static_cast<double>(end.ru_minflt - start_.ru_minflt) /
                                    (iterations > 0 ? iterations : 1);
        state_.counters["peak_MiB"] = static_cast<double>(end.ru_maxrss) / 1024;
    }

  private:
    static rusage usage() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u;
    }
    benchmark::State& state_;
    rusage start_;
};

}  // namespace meshdeck::bench

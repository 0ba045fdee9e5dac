// Replays the fuzzing seeds and every input a fuzzer once crashed on through the same
// targets, so that the normal and sanitizer test runs keep them fixed.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../fuzz/targets.h"
#include "support/scratch.h"

namespace meshdeck {
namespace {

TEST(FuzzCorpus, EveryKeptInputRunsCleanly) {
    const std::filesystem::path root = std::filesystem::path(MESHDECK_TEST_DATA) / ".." / "fuzz";
    struct Target {
        const char* name;
        int (*run)(const std::uint8_t*, std::size_t);
    } targets[] = {{"envfile", fuzz::envFile},
                   {"status", fuzz::status},
                   {"cloudflare", fuzz::cloudflare},
                   {"umami", fuzz::umami},
                   {"json", fuzz::json},
                   {"tailnet", fuzz::tailnet},
                   {"serve", fuzz::serve}};
    int inputs = 0;
    for (const auto& t : targets) {
        for (const char* kind : {"corpus", "regressions"}) {
            auto dir = root / kind / t.name;
            if (!std::filesystem::exists(dir)) continue;
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                std::string data = testing::readFile(entry.path().string());
                EXPECT_EQ(t.run(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), 0)
                    << entry.path();
                ++inputs;
            }
        }
    }
    EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace meshdeck

// One verdict whatever shows it: for each service and each outcome of a real fetch against
// a stand-in (an answer, a failure, a throw, nothing to run or no credentials, no answer in
// time), the window's card, the check's status and the exporter's health family read the
// same tone.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "cloudflare/fake_api.h"
#include "cloudflare/record.h"
#include "headless/check.h"
#include "headless/metrics.h"
#include "support/raw_server.h"
#include "support/scratch.h"
#include "tailscale/record.h"
#include "umami/fake_umami.h"
#include "umami/record.h"
#include "verdict/alerts.h"

namespace meshdeck::headless {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;

// The values index kOutcomeNames by their integer, so both lists must keep the same order.
enum class Outcome { value, failure, thrown, missing, hung };
constexpr Outcome kOutcomes[] = {Outcome::value, Outcome::failure, Outcome::thrown,
                                 Outcome::missing, Outcome::hung};
// These also name the folders put in PATH. Only value, failure and hung get a script, so a search
// in "missing" finds no tailscale to run.
constexpr const char* kOutcomeNames[] = {"value", "failure", "throw", "missing", "hung"};

// What each service's card should read for each outcome: nothing to run is a failed
// Tailscale card, no credentials an unconfigured (attention) one.
const char* expected(Service service, Outcome outcome) {
    // Failure, throw and hung share the default: failed for every service. Only missing depends on
    // the service.
    switch (outcome) {
        case Outcome::value:
            return "ok";
        case Outcome::missing:
            return service == Service::tailscale ? "failed" : "warning";
        default:
            return "failed";
    }
}

// Stand-ins for the three services, and the fetches that read them with short limits.
class Stand {
  public:
    Stand() {
        const std::string fixture =
            std::string(MESHDECK_TEST_DATA) + "/tailscale/fixtures/status_running.json";
        script("value", "/bin/cat '" + fixture + "'");
        script("failure", "echo 'failed to connect to local tailscaled' >&2; exit 1");
        // exec puts sleep in the shell's own process, so ending that process leaves no sleep
        // behind. Its 30 s far outlast the 300 ms limit.
        script("hung", "exec /bin/sleep 30");
        cf.zonePages = {{200, testing::readFile(std::string(MESHDECK_TEST_DATA) +
                                                "/cloudflare/fixtures/zones_page1.json")}};
    }

    // Besides building the monitors, this sets the answers of the fakes they share, so monitors
    // made for one outcome must be read before the next outcome is made. Two of the fetches hold
    // this, so the monitors must not outlive the Stand.
    monitors make(Outcome o) {
        const std::string tool = dir.file(kOutcomeNames[static_cast<int>(o)]);
        auto ts = [tool, o] {
            if (o == Outcome::thrown) throw std::runtime_error("out of memory");
            // Set inside the fetch, so the changed PATH lasts only as long as the call.
            ScopedEnv path("PATH", tool);
            return fetchStatusWithin(300ms);
        };
        auto cfFetch = [this, o] {
            if (o == Outcome::thrown) throw std::bad_alloc();
            ScopedEnv token("CLOUDFLARE_API_TOKEN",
                            o == Outcome::missing ? std::nullopt : std::optional("t"));
            const std::string api = o == Outcome::hung ? silentURL() : cf.api();
            return fetchCloudflareAt(none, api, cf.statusBase(), 300ms);
        };
        auto umFetch = [this, o] {
            // Not a std::exception: a handler for that type alone would let it through, unlike the
            // throws of the other two fetches.
            if (o == Outcome::thrown) throw 42;
            ScopedEnv base("UMAMI_BASE_URL", o == Outcome::hung ? silentURL() : um.url());
            ScopedEnv token("UMAMI_API_TOKEN",
                            o == Outcome::missing ? std::nullopt : std::optional("t"));
            return fetchUmamiWithLimit(none, 300ms);
        };
        // Cloudflare fails by a refused request (403), Umami by a server error (500) on its stats
        // alone, its active answer staying 200.
        cf.accounts.status = o == Outcome::failure ? 403 : 200;
        um.active.status = 200;
        um.stats = [o](int i) {
            return o == Outcome::failure ? testing::FakeUmami::Answer{500, "{}"}
                                         : testing::FakeUmami::Answer{200, R"({"pageviews":5})"};
            (void)i;
        };
        auto chain = std::make_shared<const credentialChain>();
        return monitors(tailscaleRecord(ts), cloudflareRecord(chain, cfFetch),
                        umamiRecord(chain, umFetch));
    }

  private:
    void script(const char* name, const std::string& body) {
        dir.write(std::string(name) + "/tailscale", "#!/bin/sh\n" + body + "\n");
        chmod(dir.file(std::string(name) + "/tailscale").c_str(), 0755);
    }
    std::string silentURL() const { return silent.url(); }

    testing::TempDir dir;
    testing::FakeCloudflare cf;
    testing::FakeUmami um;
    testing::RawServer silent{testing::RawServer::Mode::Silent};
    // Declared after dir, whose path it needs, and so destroyed before it. The settings folder is
    // an empty place of the test's own.
    ScopedEnv config{"XDG_CONFIG_HOME", dir.file("config")};
    // The other variables' names are cleared too, so credentials in the environment of whoever
    // runs the tests cannot turn "missing" into a real fetch.
    ScopedEnv cfShort{"CF_API_TOKEN", std::nullopt};
    ScopedEnv umKey{"UMAMI_API_KEY", std::nullopt}, umToken{"UMAMI_TOKEN", std::nullopt},
        umUser{"UMAMI_USERNAME", std::nullopt}, umPassword{"UMAMI_PASSWORD", std::nullopt};
    credentialChain none;
};

std::string windowTone(monitor& m) {
    m.refresh();
    return std::string(toneName(statusOf(*m.latest(), now()).tone));
}

std::string checkTone(monitors& services, Service service) {
    ::testing::internal::CaptureStdout();
    // The exit status is the verdict and serves as the index below: 2 reads "failed". The printed
    // text is captured only to keep it out of the test's output.
    const int status = runCheck({std::string(lowerServiceName(service))}, services);
    ::testing::internal::GetCapturedStdout();
    return std::array{"ok", "warning", "failed", "unknown"}[static_cast<std::size_t>(status)];
}

std::string metricsTone(monitors& services, Service service) {
    // Built before the refresh, so the exporter is already in place when the fetch's outcome
    // arrives.
    exporterMetrics m(services, now());
    services.of(service).refresh();
    const std::string text = exposition(m, now());
    for (const char* tone : {"ok", "warning", "failed", "unknown"})
        if (text.find("meshdeck_health{service=\"" + std::string(lowerServiceName(service)) +
                      "\",tone=\"" + tone + "\"} 1") != std::string::npos)
            return tone;
    // Matches no expected tone, so a health family with no tone set to 1 fails the test.
    return "none";
}

TEST(Modes, EachOutcomeOfAFetchReadsAlikeInTheWindowTheCheckAndTheMetrics) {
    Stand stand;
    for (Outcome outcome : kOutcomes) {
        for (Service service : kServices) {
            SCOPED_TRACE(std::string(lowerServiceName(service)) + ", " +
                         kOutcomeNames[static_cast<int>(outcome)]);
            // Each view gets monitors of its own and so makes its own fetch; none can pass by
            // reading a result another left.
            monitors window = stand.make(outcome), check = stand.make(outcome),
                     metrics = stand.make(outcome);
            EXPECT_EQ(windowTone(window.of(service)), expected(service, outcome));
            EXPECT_EQ(checkTone(check, service), expected(service, outcome));
            EXPECT_EQ(metricsTone(metrics, service), expected(service, outcome));
        }
    }
}

}  // namespace
}  // namespace meshdeck::headless

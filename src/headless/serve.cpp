#include "headless/serve.h"

#include <pthread.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>

#include <prometheus/exposer.h>

#include "cloudflare/card.h"
#include "headless/metrics.h"
#include "platform/poller.h"
#include "tailscale/card.h"
#include "umami/card.h"

namespace meshdeck::headless {
namespace {

bool validPort(std::string_view p) {
    int port = 0;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
    return ec == std::errc{} && end == p.data() + p.size() && port >= 1 && port <= 65535;
}

// A fetch timed and recorded; one that throws is recorded as an error of its service.
template <class Snapshot>
std::function<void()> recorded(exporterMetrics& m, std::function<Snapshot()> fetch) {
    return [&m, fetch] {
        const auto started = std::chrono::steady_clock::now();
        Snapshot s;
        try {
            s = fetch();
        } catch (const std::exception& e) {
            s.FetchedAt = now();
            s.Err = std::string("fetch failed: ") + e.what();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        m.record(std::move(s), took.count());
    };
}

}  // namespace

Result<std::string> parseListenAddress(const std::vector<std::string>& args) {
    if (args.size() != 1) return Error{"give one ADDRESS:PORT"};
    const std::string& a = args[0];
    const auto colon = a.rfind(':');
    if (colon == std::string::npos || colon == 0 ||
        !validPort(std::string_view(a).substr(colon + 1)))
        return Error{"\"" + a + "\" is not ADDRESS:PORT with a port from 1 to 65535"};
    const std::string host = a.substr(0, colon);
    if (host.find_first_of("[]:") != std::string::npos)
        return Error{
            "IPv6 addresses cannot be listened on (the HTTP server is built without "
            "them): use 127.0.0.1 or 0.0.0.0"};
    if (host.find_first_of(" ,/") != std::string::npos)
        return Error{"\"" + host + "\" is not an address"};
    return a;
}

int serveMetrics(const std::vector<std::string>& args, const fetchers& f) {
    auto address = parseListenAddress(args);
    if (!address) {
        std::fprintf(stderr, "meshdeck: %s\n%s\n", address.errorText().c_str(), kServeUsage);
        return 2;
    }
    // Every thread started from here on leaves the two signals to sigwait below.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    // Never destroyed: the process ends without waiting for a scrape or a fetch under way.
    auto* metrics = new std::shared_ptr<exporterMetrics>(std::make_shared<exporterMetrics>(now()));
    prometheus::Exposer* exposer = nullptr;
    try {
        exposer = new prometheus::Exposer(*address, 2);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "meshdeck: cannot listen on %s: %s\n", address->c_str(), e.what());
        return 2;
    }
    exposer->RegisterCollectable(*metrics);
    exporterMetrics& m = **metrics;
    auto* pollers = new std::vector<std::unique_ptr<Poller>>;
    pollers->push_back(std::make_unique<Poller>(kTSPeriod, recorded(m, f.tailscale)));
    pollers->push_back(std::make_unique<Poller>(kCFPeriod, recorded(m, f.cloudflare)));
    pollers->push_back(std::make_unique<Poller>(kUmamiPeriod, recorded(m, f.umami)));
    std::fprintf(stderr, "meshdeck: serving metrics on http://%s/metrics\n", address->c_str());

    int signal = 0;
    sigwait(&ending, &signal);
    for (auto& p : *pollers) p->detach();  // a fetch may be blocked: not waited for
    return 0;
}

}  // namespace meshdeck::headless

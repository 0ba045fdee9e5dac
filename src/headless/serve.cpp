#include "headless/serve.h"

#include <arpa/inet.h>
#include <netdb.h>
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

// A reading that failed with `err`, as the window records one.
template <class Snapshot>
Snapshot failedWith(std::string err) {
    Snapshot s;
    s.FetchedAt = now();
    s.Err = std::move(err);
    return s;
}
template <>
statusSnapshot failedWith<statusSnapshot>(std::string err) {
    return failedSnapshot(now(), std::move(err));
}

// A fetch timed and recorded; one that throws is recorded as a failed reading of its
// service.
template <class Snapshot>
void record(exporterMetrics& m, const std::function<Snapshot()>& fetch) {
    const auto started = std::chrono::steady_clock::now();
    Snapshot s;
    try {
        s = fetch();
    } catch (const std::exception& e) {
        s = failedWith<Snapshot>(std::string("fetch failed: ") + e.what());
    } catch (...) {
        s = failedWith<Snapshot>("fetch failed: unknown exception");
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    m.record(std::move(s), took.count());
}

// Idle or slow clients must not hold every worker: a request has a few seconds to arrive
// whole, the workers outnumber the usual scrapers, and connections waiting for one are
// bounded (past that, the kernel's backlog holds them).
const std::vector<std::string> kServerOptions{
    "num_threads",  "8",   "request_timeout_ms", "3000", "enable_keep_alive", "no",
    "connection_queue", "32", "listen_backlog", "32"};

}  // namespace

void recordFetch(exporterMetrics& m, Service service, const fetchers& f) {
    switch (service) {
        case Service::tailscale:
            return record(m, f.tailscale);
        case Service::cloudflare:
            return record(m, f.cloudflare);
        case Service::umami:
            return record(m, f.umami);
    }
}

Result<std::string> parseListenAddress(const std::vector<std::string>& args) {
    if (args.size() != 1) return Error{"give one ADDRESS:PORT"};
    const std::string& a = args[0];
    const auto colon = a.rfind(':');
    if (colon == std::string::npos || colon == 0 ||
        !validPort(std::string_view(a).substr(colon + 1)))
        return Error{"\"" + a + "\" is not ADDRESS:PORT with a port from 1 to 65535"};
    const std::string host = a.substr(0, colon), port = a.substr(colon + 1);
    if (host.find_first_of("[]:") != std::string::npos)
        return Error{
            "IPv6 addresses cannot be listened on (the HTTP server is built without "
            "them): use 127.0.0.1 or 0.0.0.0"};
    // The server reads what it is given leniently ("256.0.0.0" as every address): it gets a
    // dotted IPv4 address that was checked, or the one a host name resolves to.
    in_addr ip{};
    if (inet_pton(AF_INET, host.c_str(), &ip) == 1) return a;
    // Forms the resolver would read as numbers ("127.1", "0x7f.0.0.1") are not names.
    if (host.find_first_not_of("0123456789.") == std::string::npos || inet_aton(host.c_str(), &ip))
        return Error{"\"" + host + "\" is not an IPv4 address in dotted decimal form"};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return Error{"\"" + host + "\" is not an IPv4 address or a host name with one"};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, text,
              sizeof text);
    freeaddrinfo(found);
    return std::string(text) + ":" + port;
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
        std::vector<std::string> options{"listening_ports", *address};
        options.insert(options.end(), kServerOptions.begin(), kServerOptions.end());
        exposer = new prometheus::Exposer(std::move(options));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "meshdeck: cannot listen on %s: %s\n", address->c_str(), e.what());
        return 2;
    }
    exposer->RegisterCollectable(*metrics);
    exporterMetrics& m = **metrics;
    auto* pollers = new std::vector<std::unique_ptr<Poller>>;
    const auto* fetch = new fetchers(f);  // kept, like the pollers that use it
    const std::chrono::seconds periods[] = {kTSPeriod, kCFPeriod, kUmamiPeriod};
    for (Service service : kServices)
        pollers->push_back(
            std::make_unique<Poller>(periods[indexOf(service)],
                                     [&m, fetch, service] { recordFetch(m, service, *fetch); }));
    std::fprintf(stderr, "meshdeck: serving metrics on http://%s/metrics\n", address->c_str());

    int signal = 0;
    sigwait(&ending, &signal);
    for (auto& p : *pollers) p->detach();  // a fetch may be blocked: not waited for
    return 0;
}

}  // namespace meshdeck::headless

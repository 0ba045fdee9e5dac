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

#include "headless/metrics.h"

namespace meshdeck::headless {
namespace {

bool validPort(std::string_view p) {
    int port = 0;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
    return ec == std::errc{} && end == p.data() + p.size() && port >= 1 && port <= 65535;
}

// Idle or slow clients must not hold every worker: a request has a few seconds to arrive
// whole, the workers outnumber the usual scrapers, and connections waiting for one are
// bounded (past that, the kernel's backlog holds them).
const std::vector<std::string> kServerOptions{
    "num_threads",  "8",   "request_timeout_ms", "3000", "enable_keep_alive", "no",
    "connection_queue", "32", "listen_backlog", "32"};

}  // namespace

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

int serveMetrics(const std::vector<std::string>& args, monitors& services,
                 const std::string& watchedPath) {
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
    auto* metrics = new std::shared_ptr<exporterMetrics>(
        std::make_shared<exporterMetrics>(services, now(), watchedPath));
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
    for (monitor* m : services.all()) m->startPolling();
    std::fprintf(stderr, "meshdeck: serving metrics on http://%s/metrics\n", address->c_str());

    int signal = 0;
    sigwait(&ending, &signal);
    for (monitor* m : services.all()) m->detachPoller();  // a fetch may be blocked: not waited for
    return 0;
}

}  // namespace meshdeck::headless

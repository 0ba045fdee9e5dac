#include "headless/serve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include <prometheus/exposer.h>

#include "headless/metrics.h"
#include "headless/usage.h"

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

std::string listenProblem(const std::string& address, std::string_view serverSaid) {
    const std::string said = "cannot listen on " + address + ": " + std::string(serverSaid);
    const auto colon = address.rfind(':');
    sockaddr_in at{};
    at.sin_family = AF_INET;
    std::uint16_t port = 0;
    if (colon == std::string::npos ||
        inet_pton(AF_INET, address.substr(0, colon).c_str(), &at.sin_addr) != 1 ||
        std::from_chars(address.data() + colon + 1, address.data() + address.size(), port).ec !=
            std::errc{})
        return said;
    at.sin_port = htons(port);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return said;
    // Bound as the server binds: an address left in TIME_WAIT is not one in use.
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    const int error = errno;
    close(fd);
    if (bound == 0) return said;
    if (error == EADDRINUSE) return address + " is in use";
    return "cannot listen on " + address + ": " + std::strerror(error);
}

int serveMetrics(const std::vector<std::string>& args, monitors& services,
                 const std::string& watchedPath) {
    auto address = parseListenAddress(args);
    if (!address) {
        std::fprintf(stderr, "meshdeck: %s\n%s\n", address.errorText().c_str(),
                     usageOf("--serve-metrics").c_str());
        return 2;
    }
    // Every thread started from here on leaves the two signals to sigwait below.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ending, &before);

    // Never destroyed: the process ends without waiting for a scrape or a fetch under way.
    prometheus::Exposer* exposer = nullptr;
    try {
        std::vector<std::string> options{"listening_ports", *address};
        options.insert(options.end(), kServerOptions.begin(), kServerOptions.end());
        exposer = new prometheus::Exposer(std::move(options));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "meshdeck: %s\n", listenProblem(*address, e.what()).c_str());
        pthread_sigmask(SIG_SETMASK, &before, nullptr);  // as it was, for a caller that goes on
        return 2;
    }
    auto* metrics = new std::shared_ptr<exporterMetrics>(
        std::make_shared<exporterMetrics>(services, now(), watchedPath));
    exposer->RegisterCollectable(*metrics);
    for (monitor* m : services.all()) m->startPolling();
    std::fprintf(stderr, "meshdeck: serving metrics on http://%s/metrics\n", address->c_str());

    int signal = 0;
    sigwait(&ending, &signal);
    for (monitor* m : services.all()) m->detachPoller();  // a fetch may be blocked: not waited for
    return 0;
}

}  // namespace meshdeck::headless

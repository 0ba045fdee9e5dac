#include "headless/check.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace meshdeck::headless {
namespace {

constexpr std::chrono::seconds kMaxTimeout{3600};

std::optional<Service> serviceNamed(std::string_view name) {
    for (Service s : kServices)
        if (name == std::string(serviceName(s)) || name == lowerServiceName(s)) return s;
    return std::nullopt;
}

// A text from a server or a file as one line of plugin output: a "|" would start the
// performance data, a line break a new line, a NUL would end the output for a reader in C
// and an escape sequence would drive the terminal it is shown on.
std::string oneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '|') c = '/';
        if (u < 0x20 || u == 0x7f) c = ' ';
    }
    return out;
}

int statusOfTones(const std::vector<timedReading>& readings) {
    bool warn = false, ok = false;
    for (const auto& r : readings) {
        if (r.reading.tone == toneBad) return 2;
        warn |= r.reading.tone == toneWarn;
        ok |= r.reading.tone == toneOK;
    }
    return warn ? 1 : ok ? 0 : 3;
}

constexpr const char* kStatusWords[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

}  // namespace

Result<checkOptions> parseCheckArgs(const std::vector<std::string>& args) {
    checkOptions o;
    bool named[3] = {};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--timeout" || a.starts_with("--timeout=")) {
            std::string value = a == "--timeout" ? (i + 1 < args.size() ? args[++i] : "")
                                                 : a.substr(a.find('=') + 1);
            std::size_t used = 0;
            long seconds = 0;
            try {
                seconds = std::stol(value, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != value.size() || seconds < 1 || seconds > kMaxTimeout.count())
                return Error{"--timeout takes a whole number of seconds from 1 to 3600, not \"" +
                             value + "\""};
            o.timeout = std::chrono::seconds{seconds};
        } else if (auto s = serviceNamed(a)) {
            named[indexOf(*s)] = true;
        } else {
            return Error{"unknown argument \"" + a + "\""};
        }
    }
    for (Service s : kServices)
        if (named[indexOf(s)] || (!named[0] && !named[1] && !named[2])) o.services.push_back(s);
    return o;
}

checkReport formatCheck(const std::vector<timedReading>& readings) {
    checkReport report;
    report.status = statusOfTones(readings);
    std::string verdicts, perf, details;
    for (const auto& [r, seconds] : readings) {
        if (!verdicts.empty()) verdicts += "; ";
        verdicts += std::string(serviceName(r.service)) + " " + oneLine(r.label) + " (" +
                    oneLine(r.summary) + ")";
        for (const auto& [name, value] : r.figures)
            perf += name + "=" + std::to_string(value) + ";;;0 ";
        details += std::string(serviceName(r.service)) + ": " +
                   oneLine(r.detail.empty() ? r.summary : r.detail) + "\n";
    }
    for (const auto& [r, seconds] : readings) {
        char figure[64];
        std::snprintf(figure, sizeof figure, "fetch_seconds_%s=%.3fs;;;0 ",
                      std::string(lowerServiceName(r.service)).c_str(), seconds);
        perf += figure;
    }
    if (!perf.empty()) perf.pop_back();
    report.text = std::string("MESHDECK ") + kStatusWords[report.status] + " - " + verdicts + "|" +
                  perf + "\n" + details;
    return report;
}

namespace {

// The fetches' results as they come in; shared with their threads, which may outlive the
// check when the timeout passes first.
struct pending {
    std::mutex mu;
    std::condition_variable done;
    std::vector<std::optional<timedReading>> results;
    std::size_t count = 0;
};

template <class Fetch>
void start(const std::shared_ptr<pending>& p, std::size_t slot, Service service, Fetch fetch) {
    std::thread([p, slot, service, fetch] {
        const auto started = std::chrono::steady_clock::now();
        serviceReading r;
        try {
            r = readingOf(fetch());
        } catch (const std::exception& e) {
            r = noAnswer(service, std::string("fetch failed: ") + e.what());
        } catch (...) {
            r = noAnswer(service, "fetch failed");
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        std::lock_guard lock(p->mu);
        p->results[slot] = timedReading{std::move(r), took.count()};
        ++p->count;
        p->done.notify_all();
    }).detach();
}

std::vector<timedReading> fetchAll(const checkOptions& o, const fetchers& f) {
    auto p = std::make_shared<pending>();
    p->results.resize(o.services.size());
    for (std::size_t i = 0; i < o.services.size(); ++i) {
        switch (o.services[i]) {
            case Service::tailscale:
                start(p, i, Service::tailscale, f.tailscale);
                break;
            case Service::cloudflare:
                start(p, i, Service::cloudflare, f.cloudflare);
                break;
            case Service::umami:
                start(p, i, Service::umami, f.umami);
                break;
        }
    }
    std::unique_lock lock(p->mu);
    p->done.wait_for(lock, o.timeout, [&] { return p->count == o.services.size(); });
    std::vector<timedReading> out;
    for (std::size_t i = 0; i < o.services.size(); ++i)
        out.push_back(p->results[i].value_or(timedReading{
            noAnswer(o.services[i], "no answer in " + std::to_string(o.timeout.count()) + " s"),
            static_cast<double>(o.timeout.count())}));
    return out;
}

}  // namespace

int runCheck(const std::vector<std::string>& args, const fetchers& f) {
    auto options = parseCheckArgs(args);
    if (!options) {
        std::fprintf(stderr, "meshdeck: %s\n%s\n", options.errorText().c_str(), kCheckUsage);
        return 3;
    }
    try {
        const checkReport report = formatCheck(fetchAll(*options, f));
        std::fwrite(report.text.data(), 1, report.text.size(), stdout);
        return report.status;
    } catch (const std::exception& e) {
        std::printf("MESHDECK UNKNOWN - internal error: %s\n", oneLine(e.what()).c_str());
        return 3;
    }
}

}  // namespace meshdeck::headless

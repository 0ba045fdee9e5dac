/*
 * Runs the check mode: arguments become options, each chosen service is refreshed on its own
 * thread, and the verdicts become one monitoring plugin report with a matching exit status.
 * fetchAll waits for the threads up to one shared timeout and fills the gaps with failed verdicts,
 * so formatCheck gets one verdict for each service asked for. With "map", checkWithMap takes the
 * options instead. The calendar mode uses parseCheckArgs and fetchAll as well, so changes to them
 * reach it too.
 */
#include "headless/check.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "headless/map.h"
#include "headless/usage.h"
#include "platform/text.h"

namespace meshdeck::headless {
namespace {

// The error text in parseCheckArgs spells out this limit; change both together.
constexpr std::chrono::seconds kMaxTimeout{3600};

// A text from a server or a file as one line of plugin output: a "|" would start the
// performance data, a line break a new line, a NUL would end the output for a reader in C,
// an escape sequence would drive the terminal it is shown on and a bidi control would run
// the line backwards.
std::string oneLine(std::string_view s) {
    std::string out = singleLineText(s);
    for (char& c : out) {
        // Where char is signed, the bytes of a UTF-8 character are negative and would pass for
        // control characters without the cast.
        const auto u = static_cast<unsigned char>(c);
        if (c == '|') c = '/';
        if (u < 0x20 || u == 0x7f) c = ' ';
    }
    return out;
}

// Within this an expiring item makes the check critical (within 14 days, a warning).
constexpr std::chrono::hours kExpiryCritical{3 * 24};

// The shorter limit is tested first, since what is due within 3 days is also due within 14: 2 days
// left is bad, 10 a warning, 20 OK.
healthTone expiryCheckTone(const expiryItem& e, const Time& now) {
    if (dueWithin(e.at, now, kExpiryCritical)) return toneBad;
    return dueWithin(e.at, now, kExpiryWarning) ? toneWarn : toneOK;
}

// The worst tone's status, the named services' expiring items included: failed is
// critical, attention a warning, healthy OK; with nothing to judge, unknown.
int statusOfTones(const std::vector<verdict>& verdicts, const std::vector<checkPart>& parts,
                  const Time& now) {
    // Starts neutral, so that with no verdicts and no parts the switch falls to its default, 3.
    healthTone worst = toneNeutral;
    for (const checkPart& p : parts) worst = worseTone(worst, p.tone);
    for (const auto& v : verdicts) {
        worst = worseTone(worst, v.tone);
        for (const expiryItem& e : v.expiries) {
            const healthTone tone = expiryCheckTone(e, now);
            // Just the tones isIncident accepts are merged; otherwise an expiry leaves the status
            // to the verdicts and parts.
            if (isIncident(tone)) worst = worseTone(worst, tone);
        }
    }
    switch (worst) {
        case toneBad:
            return 2;
        case toneWarn:
            return 1;
        case toneOK:
            return 0;
        default:
            return 3;
    }
}

// Indexed by the exit status, so the order is fixed: 0 is OK, 3 is UNKNOWN.
constexpr const char* kStatusWords[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

}  // namespace

// Matches either of a module's two spellings exactly; no match is left to the caller to judge.
std::optional<Service> serviceNamed(std::string_view name) {
    for (const serviceModule* m : serviceModules())
        if (name == m->name || name == m->lowerName) return m->id;
    return std::nullopt;
}

// Needs one flag per module, placed by indexOf. The result follows the modules' order, not that of
// the arguments.
std::vector<Service> namedOrAll(const std::vector<bool>& named) {
    const bool any = std::ranges::find(named, true) != named.end();
    std::vector<Service> out;
    for (const serviceModule* m : serviceModules())
        if (!any || named[indexOf(m->id)]) out.push_back(m->id);
    return out;
}

Result<checkOptions> parseCheckArgs(const std::vector<std::string>& args) {
    checkOptions o;
    std::vector<bool> named(serviceModules().size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--timeout" || a.starts_with("--timeout=")) {
            // Takes the next argument along, so the loop does not read it as a service. When none
            // follows, the value is empty and is refused below.
            std::string value = a == "--timeout" ? (i + 1 < args.size() ? args[++i] : "")
                                                 : a.substr(a.find('=') + 1);
            std::size_t used = 0;
            long seconds = 0;
            try {
                seconds = std::stol(value, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // stol stops at the first character it cannot use: "10s" gives 10 with used 2 of 3, so
            // it is refused. No digits or an overflow throws, which leaves used at 0.
            if (used == 0 || used != value.size() || seconds < 1 || seconds > kMaxTimeout.count())
                return Error{"--timeout takes a whole number of seconds from 1 to 3600, not \"" +
                             value + "\""};
            o.timeout = std::chrono::seconds{seconds};
        } else if (auto s = serviceNamed(a)) {
            // A flag, so a service named twice is fetched once.
            named[indexOf(*s)] = true;
        } else if (a == "map") {
            o.map = true;
        } else {
            return Error{"unknown argument \"" + a + "\""};
        }
    }
    // "map" alone reports the map only (it fetches every service all the same).
    if (!o.map || std::ranges::find(named, true) != named.end()) o.services = namedOrAll(named);
    return o;
}

checkReport formatCheck(const std::vector<verdict>& verdicts, const Time& now,
                        const std::vector<checkPart>& parts) {
    checkReport report;
    report.status = statusOfTones(verdicts, parts, now);
    std::string lines, perf, details;
    // Stays empty when nothing expires, which then leaves expiry_days_min out of the report.
    std::optional<std::int64_t> soonest;
    for (const verdict& v : verdicts) {
        if (!lines.empty()) lines += "; ";
        lines += std::string(moduleOf(v.service).name) + " " + oneLine(v.label) + " (" +
                 oneLine(v.summary) + ")";
        // The fields after the value are warning, critical and minimum: no limits here, and a
        // minimum of 0.
        for (const auto& [name, value] : v.figures)
            perf += name + "=" + std::to_string(value) + ";;;0 ";
        for (const expiryItem& e : v.expiries)
            soonest = std::min(soonest.value_or(daysLeft(e.at, now)), daysLeft(e.at, now));
        details += std::string(moduleOf(v.service).name) + ": " +
                   oneLine(v.detail.empty() ? v.summary : v.detail) + "\n";
    }
    for (const checkPart& p : parts) {
        if (!lines.empty()) lines += "; ";
        lines += p.name + " " + oneLine(p.line);
        for (const auto& [name, value] : p.figures)
            perf += name + "=" + std::to_string(value) + ";;;0 ";
        for (const std::string& d : p.details) details += p.name + ": " + oneLine(d) + "\n";
    }
    for (const verdict& v : verdicts) {
        char figure[64];
        // The unit follows the number: 1.5 seconds is written as 1.500s.
        std::snprintf(figure, sizeof figure, "fetch_seconds_%s=%.3fs;;;0 ",
                      std::string(moduleOf(v.service).lowerName).c_str(), v.seconds);
        perf += figure;
    }
    if (soonest)  // alerts below 14 days, critically below 3
        perf += "expiry_days_min=" + std::to_string(*soonest) + ";14:;3: ";
    // Each entry ends in a space and the last one is dropped; pop_back on an empty string would be
    // undefined.
    if (!perf.empty()) perf.pop_back();
    // The first line ends with the performance data after "|", and details follow as further
    // lines. With 9 days left as the soonest expiry, that data ends in "expiry_days_min=9;14:;3:".
    report.text = std::string("MESHDECK ") + kStatusWords[report.status] + " - " + lines + "|" +
                  perf + "\n" + details;
    return report;
}

// The bad tone makes a service that did not answer count as critical in statusOfTones.
verdict noAnswer(Service service, std::string why, double seconds) {
    verdict v;
    v.service = service;
    v.seconds = seconds;
    v.tone = toneBad;
    v.word = "Error";
    v.label = withHealthMark(toneBad, v.word);
    v.summary = "no answer";
    v.err = v.detail = std::move(why);
    return v;
}

namespace {

// The verdicts as they come in; shared with the fetches' threads, which may outlive the
// check when the timeout passes first.
struct pending {
    std::mutex mu;
    std::condition_variable done;
    // Slot i belongs to the i-th service asked for and is null until its fetch ends; mu guards it
    // and count.
    std::vector<std::shared_ptr<const verdict>> results;
    std::size_t count = 0;
};

}  // namespace

std::vector<verdict> fetchAll(const checkOptions& o, monitors& services) {
    auto p = std::make_shared<pending>();
    p->results.resize(o.services.size());
    for (std::size_t i = 0; i < o.services.size(); ++i) {
        // Detached, since joining would wait past the timeout. The copy of p keeps the record
        // alive for a late thread, but m is a reference: the monitors must outlive the fetches.
        std::thread([p, i, &m = services.of(o.services[i])] {
            // Refreshed before taking the lock, so a slow service does not hold up the others'
            // results.
            auto judged = m.refresh();
            std::lock_guard lock(p->mu);
            p->results[i] = std::move(judged);
            ++p->count;
            p->done.notify_all();
        }).detach();
    }
    std::unique_lock lock(p->mu);
    // One time limit for all services together. With no services the condition holds at once and
    // there is no wait.
    p->done.wait_for(lock, o.timeout, [&] { return p->count == o.services.size(); });
    std::vector<verdict> out;
    // The lock is still held, so a late result cannot change a slot while it is read. After a
    // timeout of 30 s an empty slot becomes "no answer in 30 s", with 30 as its fetch time.
    for (std::size_t i = 0; i < o.services.size(); ++i)
        out.push_back(p->results[i] ? *p->results[i]
                                    : noAnswer(o.services[i],
                                               "no answer in " +
                                                   std::to_string(o.timeout.count()) + " s",
                                               static_cast<double>(o.timeout.count())));
    return out;
}

int runCheck(const std::vector<std::string>& args, monitors& services) {
    auto options = parseCheckArgs(args);
    if (!options) {
        std::fprintf(stderr, "meshdeck: %s\n%s\n", options.errorText().c_str(),
                     usageOf("--check").c_str());
        // The plugin status for unknown: bad arguments say nothing about the services' health.
        return 3;
    }
    try {
        const checkReport report = options->map ? checkWithMap(*options, services)
                                                : formatCheck(fetchAll(*options, services));
        std::fwrite(report.text.data(), 1, report.text.size(), stdout);
        return report.status;
    } catch (const std::exception& e) {
        // Keeps the plugin's line format and status even when fetching or formatting throws on
        // this thread.
        std::printf("MESHDECK UNKNOWN - internal error: %s\n", oneLine(e.what()).c_str());
        return 3;
    }
}

}  // namespace meshdeck::headless

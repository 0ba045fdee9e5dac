#include "headless/export.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "headless/check.h"
#include "headless/usage.h"
#include "history/store.h"
#include "platform/clock.h"
#include "platform/json.h"
#include "platform/text.h"

namespace meshdeck::headless {
namespace {

std::optional<Millis> periodNamed(std::string_view s) {
    // Days times kDayMs, so "7d" is seven days of milliseconds; other spellings such as "48h" find
    // nothing.
    for (auto [name, days] : {std::pair<std::string_view, Millis>{"24h", 1}, {"7d", 7}, {"30d", 30},
                              {"90d", 90}, {"400d", 400}})
        if (s == name) return days * kDayMs;
    return std::nullopt;
}

// "2026-12-17T14:03:10.250+08:00": the display zone's offset, milliseconds when there are;
// none outside 1970–9999.
std::optional<std::string> stamp(Millis ms) {
    return checkedRFC3339(inZone(fromUnixMillis(ms), shanghai()));
}

// A run's two times as exported; none when either cannot be printed (the run is then left
// out: the store reads no such run, but a list handed in may hold one).
std::optional<std::pair<std::string, std::string>> stamps(const exportedRun& r) {
    auto start = stamp(r.run.first), end = stamp(r.end);
    if (!start || !end) return std::nullopt;
    return std::pair{std::move(*start), std::move(*end)};
}

std::string seconds(const exportedRun& r) {
    char buf[32];
    // The difference is in milliseconds: 90250 becomes "90.250". JSON takes the same text as a
    // bare number.
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(r.end - r.run.first) / 1000);
    return buf;
}

// A CSV field: made valid UTF-8 as the JSON export makes it, a NUL (which ends the field for
// a reader in C) written as the same U+FFFD; quoted when it holds a comma, a quote or a line
// break; a text that a spreadsheet would take for a formula (a server's words starting with
// "=", "+", "-", "@") is kept a text by a leading apostrophe.
std::string csvField(std::string_view s) {
    std::string v = validUtf8(s);
    for (std::size_t at; (at = v.find('\0')) != std::string::npos;)
        v.replace(at, 1, "\xEF\xBF\xBD");
    if (!v.empty() && std::strchr("=+-@\t\r", v.front())) v.insert(v.begin(), '\'');
    if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
    std::string out = "\"";
    for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

Result<historyOptions> parseHistoryArgs(const std::vector<std::string>& args) {
    historyOptions o;
    std::vector<bool> named(serviceModules().size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i], value;
        const auto eq = a.find('=');
        if (a.starts_with("--") && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
        } else if (a == "--since" || a == "--service" || a == "--format") {
            if (i + 1 >= args.size()) return Error{a + " needs a value"};
            value = args[++i];
        }
        if (a == "--since") {
            auto period = periodNamed(value);
            if (!period) return Error{"--since takes 24h, 7d, 30d, 90d or 400d, not \"" + value + "\""};
            o.since = *period;
        } else if (a == "--service") {
            auto s = serviceNamed(value);
            if (!s || value != moduleOf(*s).lowerName)  // the export's names are lower case only
                return Error{"--service takes tailscale, cloudflare or umami, not \"" + value + "\""};
            named[indexOf(*s)] = true;
        } else if (a == "--format") {
            if (value != "csv" && value != "json")
                return Error{"--format takes csv or json, not \"" + value + "\""};
            o.json = value == "json";
        } else {
            return Error{"unknown argument \"" + a + "\""};
        }
    }
    o.services = namedOrAll(named);
    return o;
}

std::string formatRunsCSV(const std::vector<exportedRun>& runs) {
    std::string out = "service,tone,label,reason,start,end,seconds\r\n";
    for (const exportedRun& r : runs)
        if (const auto times = stamps(r))
            out += std::string(moduleOf(r.service).lowerName) + "," +
                   std::string(toneName(r.run.tone)) + "," + csvField(r.run.label) + "," +
                   csvField(r.run.reason) + "," + times->first + "," + times->second + "," +
                   seconds(r) + "\r\n";
    return out;
}

std::string formatRunsJSON(const std::vector<exportedRun>& runs) {
    std::string out = "[";
    for (const exportedRun& r : runs) {
        const auto times = stamps(r);
        if (!times) continue;
        if (out.size() > 1) out += ",";
        out += "\n  {\"service\":" + json::quote(moduleOf(r.service).lowerName) +
               ",\"tone\":" + json::quote(toneName(r.run.tone)) +
               ",\"label\":" + json::quote(validUtf8(r.run.label)) +
               ",\"reason\":" + json::quote(validUtf8(r.run.reason)) +
               ",\"start\":" + json::quote(times->first) +
               ",\"end\":" + json::quote(times->second) + ",\"seconds\":" + seconds(r) + "}";
    }
    return out + (out.size() == 1 ? "]\n" : "\n]\n");
}

int runHistoryExport(const std::vector<std::string>& args, const std::string& path) {
    auto options = parseHistoryArgs(args);
    if (!options) {
        std::fprintf(stderr, "meshdeck: %s\n%s\n", options.errorText().c_str(),
                     usageOf("--history").c_str());
        return 2;
    }
    struct stat st {};
    if (path.empty() || (::stat(path.c_str(), &st) != 0 && errno == ENOENT)) {
        std::fprintf(stderr, "meshdeck: no history kept yet%s%s\n", path.empty() ? "" : " at ",
                     path.c_str());
        return 1;
    }
    auto opened = HistoryStore::openToRead(path);
    if (!opened.store) {
        std::fprintf(stderr, "meshdeck: cannot read the history: %s\n", opened.notice.c_str());
        return 1;
    }
    const Millis now = unixMillis(meshdeck::now()), from = now - options->since;
    std::vector<exportedRun> runs;
    for (Service service : options->services) {
        // One run held back: where it ends depends on the next. A run that ended shortly
        // before the period may still stand for time in it.
        std::optional<historyRun> held;
        auto hand = [&](const historyRun* next) {
            const Millis end = coverEnd(*held, next);
            if (end >= from) runs.push_back({service, std::move(*held), end});
        };
        sqliteError err;
        const bool read = opened.store->eachRunSince(
            static_cast<int>(indexOf(service)), from - kHistoryJoinMs, now,
            [&](historyRun&& r) {
                if (held) hand(&r);
                held = std::move(r);
            },
            err);
        if (!read) {
            std::fprintf(stderr, "meshdeck: cannot read the history: %s\n", err.text.c_str());
            return 1;
        }
        if (held) hand(nullptr);
    }
    const std::string out = options->json ? formatRunsJSON(runs) : formatRunsCSV(runs);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace meshdeck::headless

/*
 * Renders the map of public hostnames as text, JSON or a dot graph, and lends it to the check's
 * report and the exporter's metrics. A run parses its arguments, fetches the services through the
 * monitors, then takes the joined map and hands it to one formatter. The fetch has to come first,
 * because the map is made from the readings the monitors hold.
 */
#include "headless/map.h"

#include <prometheus/client_metric.h>

#include <cstdio>
#include <exception>
#include <map>
#include <set>

#include "headless/usage.h"
#include "platform/json.h"
#include "platform/text.h"

namespace meshdeck::headless {
namespace {

// Without problems only an OK tone reads as healthy; a row of some other tone is "unknown" rather
// than good. Problems are joined in their order: "a" and "b" give "a; b".
std::string verdictOf(const wayInRow& row) {
    if (row.problems.empty()) return row.tone == toneOK ? "healthy" : "unknown";
    std::string out;
    for (const wayProblem& p : row.problems) out += (out.empty() ? "" : "; ") + p.text;
    return out;
}

// A text for a quoted dot string: its backslashes and quotes escaped.
std::string dotQuoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c == '\n' || c == '\r' ? ' ' : c;
    }
    return out + "\"";
}

// The shape is written without quotes, so it may carry further attributes, as "box, style=dashed"
// does; id and label go through dotQuoted.
struct dotNode {
    std::string id, label, shape;
};

}  // namespace

// An option given twice keeps its last value. The timeout is checked after the loop, so an unknown
// argument or a bad format is reported before a bad timeout.
Result<mapOptions> parseMapArgs(const std::vector<std::string>& args) {
    mapOptions o;
    std::vector<std::string> timeout;  // read as the check reads it
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--format" || a.starts_with("--format=")) {
            const std::string value = a == "--format" ? (i + 1 < args.size() ? args[++i] : "")
                                                      : a.substr(a.find('=') + 1);
            if (value == "text")
                o.format = mapFormat::text;
            else if (value == "json")
                o.format = mapFormat::json;
            else if (value == "dot")
                o.format = mapFormat::dot;
            else
                return Error{"--format takes text, json or dot, not \"" + value + "\""};
        } else if (a == "--timeout") {
            timeout = {a, i + 1 < args.size() ? args[++i] : ""};
        } else if (a.starts_with("--timeout=")) {
            timeout = {a};
        } else {
            return Error{"unknown argument \"" + a + "\""};
        }
    }
    auto check = parseCheckArgs(timeout);
    if (!check) return check.error();
    o.timeout = check->timeout;
    return o;
}

// Never returns null, so callers may dereference the result at once.
std::shared_ptr<const waysIn> currentWaysIn(monitors& services, const Time& at) {
    // The map the last reading made, joined on its thread; joined here only before any.
    if (auto made = services.ways.latest()) return made;
    if (auto made = services.ways.update(at)) return made;
    return std::make_shared<const waysIn>();  // joining no more: the services are going
}

std::string formatMapText(const waysIn& map) {
    std::string out;
    for (const wayInRow& row : map.rows) {
        const std::string chain = wayChainText(row, true);
        out += withHealthMark(row.tone, row.hostname) + ": " + (chain.empty() ? "—" : chain) +
               " — " + verdictOf(row) + "\n";
    }
    return out;
}

std::string formatMapJSON(const waysIn& map) {
    auto q = [](std::string_view s) { return json::quote(validUtf8(s)); };
    std::string out = "{\"hostnames\":" + std::to_string(map.rows.size()) +
                      ",\"broken\":" + std::to_string(map.brokenCount()) +
                      ",\"tone\":" + q(toneName(map.tone())) + ",\"rows\":[";
    for (std::size_t i = 0; i < map.rows.size(); ++i) {
        const wayInRow& row = map.rows[i];
        out += std::string(i ? "," : "") + "\n  {\"hostname\":" + q(row.hostname) +
               ",\"key\":" + q(row.key) + ",\"funnel\":" + (row.funnel ? "true" : "false") +
               ",\"tone\":" + q(toneName(row.tone)) +
               ",\"views_today\":" + (row.viewsToday ? std::to_string(*row.viewsToday) : "null") +
               ",\"week_change\":" + q(row.weekChange) + ",\"problems\":[";
        for (std::size_t p = 0; p < row.problems.size(); ++p)
            out += std::string(p ? "," : "") + "{\"tone\":" + q(toneName(row.problems[p].tone)) +
                   ",\"text\":" + q(row.problems[p].text) + "}";
        out += "],\"links\":[";
        bool first = true;
        for (const wayLink& l : row.links) {
            // Links in state none are left out, so the comma hangs on `first` and not on the loop
            // index: with the first link skipped, an index would put a comma at the list's start.
            if (l.state == wayLinkState::none) continue;
            out += std::string(first ? "" : ",") + "{\"kind\":" + q(wayLinkName(l.kind)) +
                   ",\"state\":" + q(wayLinkStateName(l.state)) +
                   ",\"tone\":" + q(toneName(l.tone)) + ",\"name\":" + q(l.name) +
                   ",\"detail\":" + q(l.detail) + ",\"sentence\":" + q(l.sentence) +
                   ",\"id\":" + q(l.id) + "}";
            first = false;
        }
        out += "]}";
    }
    return out + (map.rows.empty() ? "]}\n" : "\n]}\n");
}

std::string formatMapDot(const waysIn& map) {
    std::string nodes;
    std::set<std::string> drawn;
    // The first use of an id sets its label and shape and later ones add nothing, so a zone shared
    // by two hostnames is one node.
    auto node = [&](const dotNode& n) {
        if (drawn.insert(n.id).second)
            nodes += "  " + dotQuoted(n.id) + " [label=" + dotQuoted(n.label) +
                     ", shape=" + n.shape + "];\n";
    };
    // Hostnames through one zone and tunnel share their edges: each is drawn once, in the
    // order first walked, red when it is broken on any of their ways.
    std::vector<std::pair<std::string, std::string>> edgeOrder;
    std::map<std::pair<std::string, std::string>, bool> edgeBroken;
    auto edge = [&](const std::string& from, const std::string& to, bool broken) {
        auto [at, added] = edgeBroken.try_emplace({from, to}, broken);
        if (added)
            edgeOrder.emplace_back(from, to);
        else
            at->second = at->second || broken;
    };
    for (const wayInRow& row : map.rows) {
        const std::string host = "host:" + row.key;
        node({host, row.hostname, row.funnel ? "box, style=dashed" : "box"});
        // Each node of the chain with the links walked to reach it: an edge is red when
        // one of them is broken.
        std::string at = host;
        bool broken = false;
        auto walk = [&](wayLinkKind k) {
            broken = broken || row.link(k).state == wayLinkState::broken;
        };
        // The prefix keeps a zone and a tunnel of the same id apart. Clearing `broken` lets a
        // break colour just the edge it lies on: with only the record broken, host to zone stays
        // plain, zone to tunnel is red, and tunnel to peer is plain again.
        auto reach = [&](const wayLink& l, std::string prefix, const char* shape) {
            const std::string id = prefix + (l.id.empty() ? l.name : l.id);
            node({id, l.name, shape});
            edge(at, id, broken);
            at = id;
            broken = false;
        };
        // A link that is none, unknown or unnamed gets no node, yet its walk() still counts: a
        // break in it carries over to the next edge drawn.
        auto known = [&](wayLinkKind k) {
            const wayLink& l = row.link(k);
            return l.state != wayLinkState::none && l.state != wayLinkState::unknown &&
                   !l.name.empty();
        };
        walk(wayLinkKind::zone);
        if (known(wayLinkKind::zone)) reach(row.link(wayLinkKind::zone), "zone:", "ellipse");
        walk(wayLinkKind::record);
        walk(wayLinkKind::tunnel);
        if (known(wayLinkKind::tunnel)) reach(row.link(wayLinkKind::tunnel), "tunnel:", "hexagon");
        walk(wayLinkKind::rule);
        walk(wayLinkKind::origin);
        if (known(wayLinkKind::origin)) reach(row.link(wayLinkKind::origin), "peer:", "octagon");
        // With the tunnel drawn, its rule broken and no peer known, `at` is still the tunnel's
        // node, and the red edge runs from there to the first problem's text. The key in the id
        // gives each hostname its own such node.
        if (broken) {  // the break comes after the last node reached: said at the edge's end
            const std::string id = "break:" + row.key;
            node({id, row.problems.empty() ? "broken" : row.problems.front().text, "plaintext"});
            edge(at, id, true);
        }
    }
    std::string edges;
    // Colours are looked up only after the last row, since a later hostname can turn an edge red
    // that an earlier one drew plain.
    for (const auto& e : edgeOrder)
        edges += "  " + dotQuoted(e.first) + " -> " + dotQuoted(e.second) +
                 (edgeBroken[e] ? " [color=red, penwidth=2];\n" : ";\n");
    return "digraph ways_in {\n  rankdir=LR;\n  node [fontname=\"sans-serif\"];\n" + nodes + edges +
           "}\n";
}

// A row with problems gets a detail line, but only a broken one is named on the status line. One
// broken row and one that merely needs attention make two details and one name in the brackets.
checkPart mapCheckPart(const waysIn& map) {
    checkPart part{.name = "Ways in", .tone = map.tone()};
    part.line =
        hostnamesText(map.rows.size()) + " · " + std::to_string(map.brokenCount()) + " broken";
    std::string named;
    for (const wayInRow& row : map.rows) {
        if (row.problems.empty()) continue;
        part.details.push_back(row.hostname + ": " + verdictOf(row));
        if (row.broken())
            named += (named.empty() ? "" : "; ") + row.hostname + ": " + row.problems.front().text;
    }
    if (!named.empty()) part.line += " (" + named + ")";
    part.figures = {{"ways_in", static_cast<std::int64_t>(map.rows.size())},
                    {"ways_in_broken", static_cast<std::int64_t>(map.brokenCount())}};
    return part;
}

checkReport checkWithMap(const checkOptions& o, monitors& services) {
    checkOptions every = o;
    every.services.assign(kServices.begin(), kServices.end());
    const std::vector<verdict> all = fetchAll(every, services);
    std::vector<verdict> named;
    // The services not named were fetched for the map alone, so their verdicts are dropped here
    // and get no line in the report.
    for (const verdict& v : all)
        for (Service s : o.services)
            if (v.service == s) named.push_back(v);
    const Time at = now();
    return formatCheck(named, at, {mapCheckPart(*currentWaysIn(services, at))});
}

std::vector<prometheus::MetricFamily> wayInFamilies(const waysIn& map) {
    if (map.rows.empty()) return {};
    prometheus::MetricFamily f{"meshdeck_way_in_ok",
                               "1 while the public hostname's way in holds (healthy, needing "
                               "attention or not fully read), 0 while a link of it is broken.",
                               prometheus::MetricType::Gauge,
                               {}};
    for (const wayInRow& row : map.rows) {
        prometheus::ClientMetric m;
        m.label = {{"hostname", row.key}};
        m.gauge.value = row.broken() ? 0 : 1;
        f.metric.push_back(std::move(m));
    }
    return {std::move(f)};
}

// A broken hostname does not change the exit status: 0 means the map was printed, 1 that an
// exception stopped it, 2 that the arguments were bad.
int runMap(const std::vector<std::string>& args, monitors& services) {
    auto options = parseMapArgs(args);
    if (!options) {
        std::fprintf(stderr, "meshdeck: %s\n%s\n", options.errorText().c_str(),
                     usageOf("--map").c_str());
        return 2;
    }
    try {
        checkOptions fetch{.services = {kServices.begin(), kServices.end()},
                           .timeout = options->timeout};
        // The verdicts are not looked at: a service without an answer does not stop the map, which
        // is made from the readings there are.
        fetchAll(fetch, services);
        // `map` below refers into the shared object, so `shared` has to live until the output is
        // formatted.
        const auto shared = currentWaysIn(services);
        const waysIn& map = *shared;
        const std::string out = options->format == mapFormat::json  ? formatMapJSON(map)
                                : options->format == mapFormat::dot ? formatMapDot(map)
                                                                    : formatMapText(map);
        // JSON and dot still print a whole document for an empty map. Text would print nothing, so
        // the lack is said on standard error, leaving standard output to the data.
        if (map.rows.empty() && options->format == mapFormat::text)
            std::fputs("meshdeck: no public hostname in the readings\n", stderr);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "meshdeck: internal error: %s\n", e.what());
        return 1;
    }
}

}  // namespace meshdeck::headless

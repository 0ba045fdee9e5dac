#pragma once

// `meshdeck --map`: the ways in, from one fetch of each service as `--check` takes them,
// as text (a line per hostname: its chain and verdict), JSON (the rows and links as data)
// or a Graphviz digraph (hostnames → zones → tunnels → peers, broken edges red); and the
// map's part of `--check map` and of `/metrics`.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <prometheus/metric_family.h>

#include "headless/check.h"
#include "map/ways_in.h"
#include "monitor/registry.h"
#include "platform/result.h"

namespace meshdeck::headless {

enum class mapFormat { text, json, dot };
struct mapOptions {
    mapFormat format = mapFormat::text;
    std::chrono::seconds timeout = kDefaultCheckTimeout;
};
// The arguments after "--map".
Result<mapOptions> parseMapArgs(const std::vector<std::string>& args);

// The map of the monitors' latest readings: the one the last of them made, shared (joined at
// `at` only before any reading was stored).
std::shared_ptr<const waysIn> currentWaysIn(monitors& services, const Time& at = meshdeck::now());

// "× shop.example.org: example.org → CNAME proxied → office → http://localhost:8080 →
// probably build-box, by its public address — tunnel office is down", a line per row.
std::string formatMapText(const waysIn& map);
std::string formatMapJSON(const waysIn& map);
std::string formatMapDot(const waysIn& map);

// The map's part of a check: its tone, "3 hostnames · 1 broken (shop.example.org: tunnel
// office is down)", a line per hostname with something wrong, its figures.
checkPart mapCheckPart(const waysIn& map);
// `--check` with "map" among its arguments: every service fetched (the map needs the
// three), the named ones reported, and the map's part after them.
checkReport checkWithMap(const checkOptions& o, monitors& services);

// meshdeck_way_in_ok{hostname}: 1 healthy or needing attention (or unknown), 0 broken; no
// family with no hostname.
std::vector<prometheus::MetricFamily> wayInFamilies(const waysIn& map);

// Fetches each service once and prints the map; the usage on standard error for bad
// arguments (status 2).
int runMap(const std::vector<std::string>& args, monitors& services);

}  // namespace meshdeck::headless

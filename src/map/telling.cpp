/*
 * Compares a freshly joined map with the hostnames remembered as broken and turns the differences
 * into notices. A review first drops the remembered ones that are broken no more, then takes in
 * the new breaks. `broken_` is all that passes from one review to the next.
 */
#include "map/telling.h"

#include <map>

namespace meshdeck {
namespace {

// The first broken link's sentence: the row's worst problem.
std::string breakOf(const wayInRow& row) {
    // joinRow sorts bad problems to the front, so the first hit is also the first in the chain's
    // order.
    for (const wayProblem& p : row.problems)
        if (p.tone == toneBad) return p.text;
    return "broken";
}

// A hostname no longer broken: how it stands now.
notice recoveryOf(const wayInRow* row, const std::string& hostname) {
    if (!row) return {hostname + ": no longer listed", "no service names it now", false};
    if (row->tone == toneWarn)
        return {hostname + ": " + withHealthMark(toneWarn, "reachable"),
                row->problems.empty() ? wayChainText(*row) : row->problems.front().text, false};
    if (row->tone == toneOK)
        return {hostname + ": " + withHealthMark(toneOK, "reachable again"), wayChainText(*row),
                false};
    return {hostname + ": no longer broken", wayChainText(*row), false};
}

}  // namespace

std::vector<wayNotice> wayTelling::review(const waysIn& map, bool baseline) {
    std::vector<wayNotice> out;
    std::map<std::string, const wayInRow*> now;
    // The pointers reach into `map.rows` and are used only during this call.
    for (const wayInRow& row : map.rows) now.emplace(row.key, &row);
    // Back first: a notice that replaces another is read before new trouble.
    for (auto it = broken_.begin(); it != broken_.end();) {
        auto row = now.find(it->first);
        if (row != now.end() && row->second->broken()) {
            ++it;
            continue;
        }
        const wayInRow* shown = row != now.end() ? row->second : nullptr;
        if (!baseline && it->second.told) {
            const std::string& hostname = it->second.hostname;
            out.push_back({it->first, hostname, recoveryOf(shown, hostname), true});
        }
        // Comes after the notice, which reads the hostname from this entry. erase returns the next
        // entry, so the loop header advances nothing.
        it = broken_.erase(it);
    }
    for (const wayInRow& row : map.rows) {
        // emplace leaves an existing entry alone, so a break first seen in the baseline stays
        // untold in later reviews.
        if (!row.broken() || !broken_.emplace(row.key, held{row.hostname, !baseline}).second)
            continue;  // told once a break
        if (!baseline)
            out.push_back({row.key, row.hostname,
                           notice{row.hostname + ": " + breakOf(row), wayChainText(row), true},
                           false});
    }
    return out;
}

}  // namespace meshdeck

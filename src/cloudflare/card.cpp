#include "cloudflare/card.h"

#include <algorithm>

namespace meshdeck {

bool cfFailed(const cfSnapshot& s) {
    return !s.Err.empty() && s.Zones.empty();
}

int activeZones(const cfSnapshot& s) {
    return static_cast<int>(std::count_if(s.Zones.begin(), s.Zones.end(), [](const cfZone& z) {
        return !z.Paused && z.Status == "active";
    }));
}

healthTone cfHealth(const cfSnapshot& s) {
    if (s.MissingToken) return toneWarn;
    if (!s.Err.empty()) return s.Zones.empty() ? toneBad : toneOK;
    if (!s.Zones.empty() || !s.Accounts.empty()) return toneOK;
    return toneNeutral;
}

std::string cfHealthWord(const cfSnapshot& s) {
    return verdictWord(s.MissingToken, cfFailed(s));
}

std::string cfSummary(const cfSnapshot& s) {
    if (s.MissingToken) return "需要 API Token";
    if (cfFailed(s)) return s.Err;
    return std::to_string(activeZones(s)) + " domains active";
}

std::string cfSub(const cfSnapshot& s) {
    if (s.MissingToken) return "~/.config/meshdeck/cloudflare.env";
    if (s.WorkerCount > 0) return "Workers · " + std::to_string(s.WorkerCount);
    if (!s.Accounts.empty()) return s.Accounts.front().Name;
    return "";
}


}  // namespace meshdeck
